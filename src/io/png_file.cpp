#include "io/png_file.h"

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include <png.h>
#include <zlib.h>

#include "io/console.h"

namespace psk::io {

using model::Expected;
using model::Problem;
using render::Framebuffer;
using render::PictureText;

namespace {

constexpr int BitsPerPixel = 4;
constexpr int PixelsPerByte = 8 / BitsPerPixel;
constexpr int RowBytes = render::ScreenWidth / PixelsPerByte;

// libpng must not return from its error handler; jump back to WritePng.
// Its own messages stay off the console, which gets one line of ours.
[[noreturn]] void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void FillPalette(const Framebuffer& picture, png_color (&palette)[render::ColourCount]) {
    for (int i = 0; i < render::ColourCount; ++i) {
        const render::Rgb& shown = render::PaletteColour(picture, i);
        palette[i] = {shown.r, shown.g, shown.b};
    }
}

// The picture is long runs of one colour, and run-length matching compresses
// it in a fraction of the time of deflate's full search, into a slightly
// larger file (docs/performance.md). It looks back one byte only, so
// neither a large hash table nor a large window helps: with these two the
// picture comes out the same, at the same speed, and zlib needs a small
// part of its usual memory.
constexpr int CompressionStrategy = Z_RLE;
constexpr int CompressionMemoryLevel = 4;  // of 1..9, default 8
constexpr int CompressionWindowBits = 12;  // of 8..15, default 15

// What a tEXt chunk can hold: a key of 1 to 79 printable Latin-1
// characters, without a blank at either end or two in a row, then a zero
// byte, then the text, which therefore holds no zero byte itself.
constexpr std::size_t MaxKeyLength = 79;

bool IsKeyCharacter(unsigned char c) {
    return (c >= ' ' && c <= '~') || c >= 0xA1;
}

bool FitsTextChunk(const PictureText& entry) {
    const std::string& key = entry.Key;
    if (key.empty() || key.size() > MaxKeyLength) return false;
    if (key.front() == ' ' || key.back() == ' ' || key.find("  ") != std::string::npos)
        return false;
    for (const char c : key) {
        if (!IsKeyCharacter(static_cast<unsigned char>(c))) return false;
    }
    return entry.Text.find('\0') == std::string::npos;
}

// One tEXt chunk written from the entry's own strings: png_set_text would
// first copy every entry into memory of its own.
void WriteTextChunk(png_structp png, const PictureText& entry) {
    static constexpr png_byte ChunkName[] = {'t', 'E', 'X', 't', '\0'};
    static constexpr png_byte Separator[] = {0};
    png_write_chunk_start(png, ChunkName,
                          static_cast<png_uint_32>(entry.Key.size() + 1 + entry.Text.size()));
    png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(entry.Key.data()),
                         entry.Key.size());
    png_write_chunk_data(png, Separator, 1);
    png_write_chunk_data(png, reinterpret_cast<png_const_bytep>(entry.Text.data()),
                         entry.Text.size());
    png_write_chunk_end(png);
}

// Two pixels to a byte, the left one in the high nibble.
void PackRow(const std::uint8_t (&pixels)[render::ScreenWidth], png_byte (&row)[RowBytes]) {
    for (int i = 0; i < RowBytes; ++i) {
        row[i] = static_cast<png_byte>(pixels[2 * i] << BitsPerPixel | pixels[2 * i + 1]);
    }
}

// libpng reports errors by longjmp back into this function, so nothing
// here may own a destructor, and nothing changed after setjmp is read
// after the jump. False when libpng failed.
bool EncodePng(std::FILE* file, const Framebuffer& picture, std::span<const PictureText> text) {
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
    png_set_compression_strategy(png, CompressionStrategy);
    png_set_compression_mem_level(png, CompressionMemoryLevel);
    png_set_compression_window_bits(png, CompressionWindowBits);
    png_set_IHDR(png, info, render::ScreenWidth, render::ScreenHeight, BitsPerPixel,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[render::ColourCount];
    FillPalette(picture, palette);
    png_set_PLTE(png, info, palette, render::ColourCount);
    png_write_info(png, info);
    // Between the palette and the image data, where libpng puts text too.
    for (const PictureText& entry : text) {
        if (!FitsTextChunk(entry)) png_error(png, "text entry does not fit a tEXt chunk");
        WriteTextChunk(png, entry);
    }
    png_byte row[RowBytes];
    for (int y = 0; y < render::ScreenHeight; ++y) {
        PackRow(picture.Pixels[y], row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The bytes libpng reads from, in memory.
struct PngSource {
    std::string_view Bytes;
    std::size_t Taken;
};

void ReadPngBytes(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->Bytes.size() - source->Taken) png_error(png, "the file ends early");
    std::memcpy(out, source->Bytes.data() + source->Taken, count);
    source->Taken += count;
}

// Whatever a PNG may declare, what is read beside its text stays small:
// the image, and the text entries, which zTXt and iTXt may hold compressed.
constexpr png_uint_32 MaxReadSide = 2048;
constexpr png_alloc_size_t MaxChunkBytes = 256 * 1024;
constexpr png_uint_32 MaxTextChunks = 100;

// Reads the whole PNG of `source` into `png` and `info`, the text of both
// ends included. The same rule as EncodePng: nothing here owns a
// destructor. False when libpng failed.
bool DecodePng(png_structp png, png_infop info, PngSource& source) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_read_fn(png, &source, ReadPngBytes);
    png_set_user_limits(png, MaxReadSide, MaxReadSide);
    png_set_chunk_malloc_max(png, MaxChunkBytes);
    png_set_chunk_cache_max(png, MaxTextChunks);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    return true;
}

}  // namespace

Expected<std::vector<PictureText>, Problem> ReadPngText(std::string_view bytes) {
    if (bytes.size() < 8 ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
        return model::Fail(model::ProblemKind::BadInput, "not a PNG file");
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    PngSource source{bytes, 0};
    if (!DecodePng(png, info, source)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return model::Fail(model::ProblemKind::BadInput, "a damaged PNG file");
    }
    png_textp text = nullptr;
    const int count = png_get_text(png, info, &text, nullptr);
    std::vector<PictureText> entries;
    try {
        for (int i = 0; i < count; ++i) {
            // An iTXt entry keeps its length apart.
            const std::size_t length = text[i].compression >= PNG_ITXT_COMPRESSION_NONE
                                           ? text[i].itxt_length
                                           : text[i].text_length;
            entries.push_back({text[i].key, text[i].text == nullptr
                                                ? std::string()
                                                : std::string(text[i].text, length)});
        }
    } catch (...) {
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return entries;
}

Expected<void, Problem> WritePng(std::FILE* file, const Framebuffer& picture,
                                 std::span<const PictureText> text) {
    // libpng's failures carry no errno; the stream's own come with the
    // caller's flush and close.
    if (!EncodePng(file, picture, text)) return SystemFailure(EIO);
    return {};
}

Expected<std::string, Problem> PngBytes(const Framebuffer& picture,
                                        std::span<const PictureText> text) {
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&bytes, &size);
    if (memory == nullptr) return SystemFailure(errno);
    const bool encoded = EncodePng(memory, picture, text);
    const bool closed = std::fclose(memory) == 0;
    Expected<std::string, Problem> made = SystemFailure(EIO);
    if (encoded && closed) made = std::string(bytes, size);
    std::free(bytes);
    return made;
}

// In memory first: a write error (a closed pipe, say) then comes from one
// write of the whole file, and libpng never meets a descriptor that is
// full for a while.
Expected<void, Problem> WritePngToDescriptor(int fd, const Framebuffer& picture,
                                             std::span<const PictureText> text) {
    const Expected<std::string, Problem> bytes = PngBytes(picture, text);
    if (!bytes) return model::Unexpected(bytes.error());
    return WriteText(fd, *bytes);
}

}  // namespace psk::io
