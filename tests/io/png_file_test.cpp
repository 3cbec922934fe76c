// The picture's text entries in the PNG: each one a tEXt chunk of its own,
// and an entry that no tEXt chunk can hold fails the whole picture.
// (The pixels, the palette and the entries of a real run are checked in
// atomic_file_test.cpp.)
#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "io/png_file.h"

namespace psk {
namespace {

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
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(WritePng(file, *picture, {&c.Entry, 1}).has_value(), c.Written);
        if (c.Written) {
            // Length, name, key, zero byte, text: the chunk as PNG defines it.
            const std::size_t length = c.Entry.Key.size() + 1 + c.Entry.Text.size();
            const std::string chunk = std::string{'\0', '\0', '\0', static_cast<char>(length)} +
                                      "tEXt" + c.Entry.Key + '\0' + c.Entry.Text;
            EXPECT_NE(FileBytes(file).find(chunk), std::string::npos);
        }
        std::fclose(file);
    }
}

}  // namespace
}  // namespace psk
