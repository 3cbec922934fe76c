// The picture as a 4-bit palette PNG: 16 palette entries, the VGA palette
// with entry 0 in the background colour, two pixels to a byte, and the
// picture's text entries as uncompressed tEXt chunks.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "display/picture_output.h"
#include "display/surface.h"

namespace psk {

// Writes the whole PNG to `file`. False when libpng failed; the caller
// still owns and closes the file, and checks its own write errors.
bool WritePng(std::FILE* file, const Framebuffer& picture, std::span<const PictureText> text);

// A PNG file at a path of the caller's, written under a temporary name
// beside it and renamed onto it only once complete, so that a failed or
// killed write never leaves a truncated picture and never destroys the one
// that was there.
//
// Open() claims the path: it must be writable now, so that a folder or a
// name we cannot write fails before any work is done; an existing file is
// left as it is until Store() replaces it, and a name that Open() had to
// create is removed again when nothing is stored. Close() (and the
// destructor) abandons whatever was not stored.
class PngFile {
  public:
    PngFile() = default;
    PngFile(const PngFile&) = delete;
    PngFile& operator=(const PngFile&) = delete;
    ~PngFile() { Close(); }

    bool Open(const std::string& path);
    // Writes, flushes, syncs and closes the temporary file, then puts it in
    // place; on any failure removes it. False when it is not in place.
    bool Store(const Framebuffer& picture, std::span<const PictureText> text);
    void Close();

    const std::string& Path() const { return path_; }

  private:
    bool ClaimName();
    void ReleaseName();

    std::string path_;
    std::string tempPath_;
    std::FILE* file_ = nullptr;
    bool createdName_ = false;  // the path was made empty by Open
};

}  // namespace psk
