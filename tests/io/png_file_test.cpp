// The picture's text entries in the PNG: each one a tEXt chunk of its own,
// and an entry that no tEXt chunk can hold fails the whole picture.
// (The pixels, the palette and the entries of a real run are checked in
// atomic_file_test.cpp.)
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "io/png_file.h"

using namespace psk::model;
using namespace psk::render;

namespace psk::io {
namespace {

// Checks text entries in PNG files in both directions, using temporary files read back as raw
// bytes. Writing is tested by looking for the exact chunk in what WritePng produced, or for a
// refusal. Reading is tested with files that libpng itself writes through PngWithText, so that
// ReadPngText meets chunk forms and positions chosen by the test, and then with WritePng's own
// output. Damaged variants are made by cutting or altering one good file. FileBytes rewinds first,
// because a stream just written stands at its end, and leaves closing to its caller.
std::string FileBytes(std::FILE* file) {
    std::rewind(file);
    std::string bytes;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, n);
    return bytes;
}

TEST(PngFile, WritesAnEntryOnlyWhenATextChunkCanHoldIt) {
    struct Case {
        const char* What;
        PictureText Entry;
        bool Written;
    };
    // Two literals are split on purpose: unsplit, the e would be read as another hex digit of
    // \xDF, and the 2 as part of the octal escape \02. The explicit length 3 keeps the text from
    // ending at its zero byte.
    const Case cases[] = {
        {"a key of 79 characters", {std::string(79, 'K'), "7"}, true},
        {"a blank inside the key, and an empty text", {"Creation Time", ""}, true},
        {"a Latin-1 letter in the key",
         {"Gr\xF6\xDF"
          "e",
          "1"},
         true},
        {"an empty key", {"", "7"}, false},
        {"a key of 80 characters", {std::string(80, 'K'), "7"}, false},
        {"a blank at the start of the key", {" Key", "7"}, false},
        {"two blanks in a row in the key", {"Phase  Mode", "7"}, false},
        {"a line end in the key", {"Key\n", "7"}, false},
        {"a zero byte in the text",
         {"Key", std::string("1\0"
                             "2",
                             3)},
         false},
    };
    const auto picture = std::make_unique<Framebuffer>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A new file for each case, so a chunk found below can't come from an earlier one.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(WritePng(file, *picture, {&c.Entry, 1}).has_value(), c.Written);
        if (c.Written) {
            // Length, name, key, zero byte, text: the chunk as PNG defines it.
            const std::size_t length = c.Entry.Key.size() + 1 + c.Entry.Text.size();
            // The length is four bytes, high byte first, and counts neither the name nor the check
            // sum. Only the last byte is filled in, so key, zero byte and text must stay below 256
            // together: the 79-character key with "7" gives 79 + 1 + 1 = 81.
            const std::string chunk = std::string{'\0', '\0', '\0', static_cast<char>(length)} +
                                      "tEXt" + c.Entry.Key + '\0' + c.Entry.Text;
            EXPECT_NE(FileBytes(file).find(chunk), std::string::npos);
        }
        std::fclose(file);
    }
}

// One text entry as libpng writes it: PNG_TEXT_COMPRESSION_NONE (tEXt),
// PNG_TEXT_COMPRESSION_zTXt or PNG_ITXT_COMPRESSION_NONE (iTXt).
struct Chunk {
    std::string Key;
    std::string Text;
    int Compression = PNG_TEXT_COMPRESSION_NONE;
};

// The entries point into the strings of `chunks`, which must outlive the result and stay unchanged
// while it is used.
std::vector<png_text> TextChunks(std::vector<Chunk>& chunks) {
    std::vector<png_text> text;
    for (Chunk& chunk : chunks) {
        // Zeroed, so the language fields that an iTXt entry also has are null, which libpng takes
        // as empty.
        png_text entry{};
        entry.compression = chunk.Compression;
        entry.key = chunk.Key.data();
        entry.text = chunk.Text.data();
        entry.text_length = chunk.Text.size();
        text.push_back(entry);
    }
    return text;
}

// A PNG written by libpng itself, of `width` x `height` palette pixels,
// with entries before the image data and after it.
std::string PngWithText(png_uint_32 width, png_uint_32 height, std::vector<Chunk> before,
                        std::vector<Chunk> after) {
    std::FILE* file = std::tmpfile();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A second info struct carries the later entries: png_write_info writes those of `info` before
    // the image data, png_write_end those of `end` after it.
    png_infop end = png_create_info_struct(png);
    const std::vector<png_text> first = TextChunks(before);
    const std::vector<png_text> last = TextChunks(after);
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16] = {};
    png_set_PLTE(png, info, palette, 16);
    if (!first.empty()) png_set_text(png, info, first.data(), static_cast<int>(first.size()));
    png_write_info(png, info);
    // Two 4-bit pixels share a byte, rounded up for an odd width: 8 pixels take 4 bytes. 0x12
    // holds the indices 1 and 2, both within the palette of 16.
    std::vector<png_byte> row((width + 1) / 2, 0x12);
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, row.data());
    if (!last.empty()) png_set_text(png, end, last.data(), static_cast<int>(last.size()));
    png_write_end(png, end);
    // Needs `png` still alive, so it goes before the write struct.
    png_destroy_info_struct(png, &end);
    png_destroy_write_struct(&png, &info);
    const std::string bytes = FileBytes(file);
    std::fclose(file);
    return bytes;
}

std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<PictureText>& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const PictureText& entry : text)
        pairs.emplace_back(entry.Key, entry.Text);
    return pairs;
}

TEST(PngFile, ReadsTheTextEntriesWhereverTheyStandAndHoweverTheyAreHeld) {
    const std::string bytes =
        PngWithText(8, 3,
                    {{"PhaseMode", "3"},
                     {"Comment", std::string(3000, 'z'), PNG_TEXT_COMPRESSION_zTXt},
                     {"Title", "Gr\xC3\xBC\xC3\x9F" "e", PNG_ITXT_COMPRESSION_NONE}},
                    {{"Seed", "42"}, {"Empty", ""}});
    const auto text = ReadPngText(bytes);
    ASSERT_TRUE(text) << text.error().Text;
    // In file order, across the image data; the iTXt text is expected as the same UTF-8 bytes.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PhaseMode", "3"}, {"Comment", std::string(3000, 'z')},
        {"Title", "Gr\xC3\xBC\xC3\x9F" "e"}, {"Seed", "42"}, {"Empty", ""}};
    EXPECT_EQ(Pairs(*text), expected);

    // What the program writes comes back as it was written.
    const auto picture = std::make_unique<Framebuffer>();
    const std::vector<PictureText> entries = {{"EchoGain", "8"}, {"Seed", "0"}};
    std::FILE* file = std::tmpfile();
    ASSERT_TRUE(WritePng(file, *picture, entries));
    const auto written = ReadPngText(FileBytes(file));
    std::fclose(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(Pairs(*written), Pairs(entries));
}

TEST(PngFile, ABadPngIsRefusedAsBadInput) {
    const std::string good = PngWithText(8, 3, {{"Seed", "1"}}, {});
    // Shows that the undamaged file is accepted, so the refusals of its variants below come from
    // the damage.
    ASSERT_TRUE(ReadPngText(good));
    std::string flipped = good;
    // Four bytes skip the chunk's name and two more the zlib header, so the change hits the
    // compressed data itself.
    flipped[flipped.find("IDAT") + 6] ^= 0x55;  // the image data's check sum fails
    // The message turns on the signature: without it the input is no PNG file, with it any later
    // failure counts as damage, even the intact file that is too wide.
    const struct {
        const char* What;
        std::string Bytes;
        const char* Says;
    } cases[] = {
        {"no bytes", "", "not a PNG file"},
        {"text", "Seed 1\n", "not a PNG file"},
        {"the signature alone", good.substr(0, 8), "a damaged PNG file"},
        {"cut short in the image data", good.substr(0, good.find("IDAT") + 10),
         "a damaged PNG file"},
        {"image data changed", flipped, "a damaged PNG file"},
        // Larger than any picture: its pixels are not read.
        {"4096 pixels wide", PngWithText(4096, 1, {}, {}), "a damaged PNG file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const auto text = ReadPngText(c.Bytes);
        // Stops here on success, since the error read below exists only after a failure.
        ASSERT_FALSE(text);
        EXPECT_EQ(text.error().Kind, ProblemKind::BadInput);
        EXPECT_EQ(text.error().Text, c.Says);
    }
}

}  // namespace
}  // namespace psk::io
