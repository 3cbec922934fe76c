// Reading a PNG back in the tests: size, palette, one byte per pixel and
// the text entries.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <png.h>

namespace psk::testing {

struct PngFile {
    png_uint_32 Width = 0, Height = 0;
    int BitDepth = 0, ColourType = 0;
    std::vector<png_color> Palette;
    std::vector<std::vector<png_byte>> Rows;                // one byte per pixel
    std::vector<std::pair<std::string, std::string>> Text;  // tEXt/zTXt/iTXt, key and text
};

// Reads a PNG with libpng, expanding packed palette indices to one byte each.
inline bool ReadPng(const std::string& path, PngFile& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    png_get_IHDR(png, info, &out.Width, &out.Height, &out.BitDepth, &out.ColourType, nullptr,
                 nullptr, nullptr);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
        out.Palette.assign(palette, palette + entries);
    png_set_packing(png);
    png_read_update_info(png, info);
    out.Rows.assign(out.Height, std::vector<png_byte>(png_get_rowbytes(png, info)));
    for (auto& row : out.Rows)
        png_read_row(png, row.data(), nullptr);
    // Entries may come before or after the pixels; both end up in info.
    png_read_end(png, info);
    png_textp text = nullptr;
    const int textCount = png_get_text(png, info, &text, nullptr);
    for (int i = 0; i < textCount; ++i)
        out.Text.emplace_back(text[i].key, std::string(text[i].text, text[i].text_length));
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return true;
}

}  // namespace psk::testing
