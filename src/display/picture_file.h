// A PNG file at a path of the caller's that never shows under its name
// before it is complete: a failed or killed write leaves the folder as it
// found it, and whatever was at the name (another run's picture included)
// stays until the complete picture replaces it. See picture_file.cpp for
// how.
#pragma once

#include <cstdio>
#include <span>
#include <string>

#include "display/picture_output.h"
#include "display/surface.h"

namespace psk {

class PictureFile {
  public:
    explicit PictureFile(PendingFile kind = PendingFile::UnnamedFirst);
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;
    ~PictureFile();

    // Makes the file the picture is written to, so that a folder we cannot
    // write to fails now; refuses a name that is no regular file or that we
    // may not write. False on failure, with nothing left behind.
    bool Open(const std::string& picturePath);
    // Writes the PNG and puts it in place under the name. False when it is
    // not in place; nothing is left behind then.
    bool Store(const Framebuffer& picture, std::span<const PictureText> text);
    // The same, but only where nothing is at the name yet; false (nothing
    // left behind) when something is, or came meanwhile.
    bool StoreNew(const Framebuffer& picture, std::span<const PictureText> text);
    // Abandons whatever was not stored.
    void Close();

    const std::string& Path() const { return PicturePath; }

  private:
    enum class Placement { Replace, New };
    bool Finish(const Framebuffer& picture, std::span<const PictureText> text, Placement placement);
    bool LinkHidden();
    std::string HiddenPath() const;
    void Discard();

    PendingFile Kind;
    std::string Prefix;  // the picture's folder with its slash, or ""
    std::string Name;    // the picture's file name
    std::string PicturePath;
    std::string Linked;  // the hidden name given to the unnamed file
    int Slot = -1;       // of the named file in PendingNames, or -1
    std::FILE* File = nullptr;
};

}  // namespace psk
