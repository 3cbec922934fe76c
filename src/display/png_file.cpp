#include "display/png_file.h"

#include <csetjmp>
#include <vector>

#include <png.h>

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

}  // namespace psk
