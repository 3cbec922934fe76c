#include "display/png_file.h"

#include <cerrno>
#include <csetjmp>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace psk {

namespace {

constexpr int BitsPerPixel = 4;
constexpr int PixelsPerByte = 8 / BitsPerPixel;
constexpr int RowBytes = ScreenWidth / PixelsPerByte;

// libpng must not return from its error handler; jump back to WritePng.
// Its own messages stay off the console, which gets one line of ours.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void FillPalette(const Framebuffer& picture, png_color (&palette)[ColourCount]) {
    for (int i = 0; i < ColourCount; ++i) {
        const Rgb& shown = PaletteColour(picture, i);
        palette[i] = {shown.r, shown.g, shown.b};
    }
}

// Two pixels to a byte, the left one in the high nibble.
void PackRow(const std::uint8_t (&pixels)[ScreenWidth], png_byte (&row)[RowBytes]) {
    for (int i = 0; i < RowBytes; ++i) {
        row[i] = static_cast<png_byte>(pixels[2 * i] << BitsPerPixel | pixels[2 * i + 1]);
    }
}

// libpng reports errors by longjmp back into this function, so nothing
// here may own a destructor, and nothing changed after setjmp is read
// after the jump. libpng copies keys and texts; its structure wants them
// writable, though it never writes them.
bool EncodePng(std::FILE* file, const Framebuffer& picture, png_text* entries, int entryCount) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, ScreenWidth, ScreenHeight, BitsPerPixel, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[ColourCount];
    FillPalette(picture, palette);
    png_set_PLTE(png, info, palette, ColourCount);
    if (entryCount > 0) png_set_text(png, info, entries, entryCount);
    png_write_info(png, info);
    png_byte row[RowBytes];
    for (int y = 0; y < ScreenHeight; ++y) {
        PackRow(picture.Pixels[y], row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool WritePng(std::FILE* file, const Framebuffer& picture, std::span<const PictureText> text) {
    std::vector<png_text> entries(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        entries[i].compression = PNG_TEXT_COMPRESSION_NONE;
        entries[i].key = const_cast<png_charp>(text[i].Key.c_str());
        entries[i].text = const_cast<png_charp>(text[i].Text.c_str());
    }
    return EncodePng(file, picture, entries.data(), static_cast<int>(entries.size()));
}

bool PngFile::Open(const std::string& path) {
    Close();
    path_ = path;
    if (!ClaimName()) return false;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    tempPath_ = path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
    const int fd = mkstemp(tempPath_.data());
    if (fd >= 0) {
        // mkstemp makes the file private; the picture gets the usual mode.
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
        file_ = fdopen(fd, "wb");
        if (file_ == nullptr) {
            close(fd);
            std::remove(tempPath_.c_str());
        }
    }
    if (file_ == nullptr) {
        ReleaseName();
        return false;
    }
    return true;
}

bool PngFile::Store(const Framebuffer& picture, std::span<const PictureText> text) {
    if (file_ == nullptr) return false;
    bool stored = WritePng(file_, picture, text);
    stored = std::fflush(file_) == 0 && std::ferror(file_) == 0 && stored;
    stored = fsync(fileno(file_)) == 0 && stored;
    stored = std::fclose(file_) == 0 && stored;
    file_ = nullptr;
    stored = stored && std::rename(tempPath_.c_str(), path_.c_str()) == 0;
    if (!stored) {
        std::remove(tempPath_.c_str());
        ReleaseName();
    }
    createdName_ = false;
    return stored;
}

void PngFile::Close() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(tempPath_.c_str());
    ReleaseName();
}

bool PngFile::ClaimName() {
    createdName_ = false;
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        createdName_ = true;
    } else if (errno == EEXIST) {
        fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) return false;
    close(fd);
    return true;
}

void PngFile::ReleaseName() {
    if (createdName_) std::remove(path_.c_str());
    createdName_ = false;
}

}  // namespace psk
