// A picture's indices as colours: every pixel in its palette colour, entry
// 0 in the background colour, only the rows asked for, in the byte order
// of each output.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "session/picture_colours.h"

using namespace psk::render;

namespace psk::session {
namespace {

// Asymmetric: index 0 shows red, not black, and the first row differs from
// the second and the columns from each other.
std::unique_ptr<Framebuffer> Fixture() {
    auto picture = std::make_unique<Framebuffer>();
    *picture = {};
    picture->Background = 4;  // red, 0xAA0000
    picture->Pixels[0][0] = 0;
    picture->Pixels[0][1] = 1;   // blue
    picture->Pixels[0][639] = 15;
    picture->Pixels[1][0] = 14;  // yellow
    picture->Pixels[2][5] = 9;   // beyond the rows asked for
    return picture;
}

TEST(PictureColours, RgbaBytesFollowThePaletteWithTheBackgroundForIndexZero) {
    const auto picture = Fixture();
    // Two rows, and a guard that must stay as it is.
    std::vector<std::uint8_t> out(2 * ScreenWidth * 4 + 4, 7);
    PictureToRgba(*picture, 2, out.data());
    const auto pixel = [&](int y, int x) {
        const std::uint8_t* p = &out[(y * ScreenWidth + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{0xAA, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{0, 0, 0xAA, 255}));
    EXPECT_EQ(pixel(0, 2), (std::vector<int>{0xAA, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 639), (std::vector<int>{0xFF, 0xFF, 0xFF, 255}));
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{0xFF, 0xFF, 0x55, 255}));
    EXPECT_EQ(std::vector<int>(out.end() - 4, out.end()), (std::vector<int>{7, 7, 7, 7}));
}

TEST(PictureColours, ArgbWordsAreTheSameColours) {
    EXPECT_EQ(Argb({0xAA, 0x12, 0x55}), 0xFFAA1255u);
    const auto picture = Fixture();
    std::vector<std::uint32_t> out(3 * ScreenWidth + 1, 7);
    PictureToArgb(*picture, 3, out.data());
    EXPECT_EQ(out[0], 0xFFAA0000u);
    EXPECT_EQ(out[1], 0xFF0000AAu);
    EXPECT_EQ(out[639], 0xFFFFFFFFu);
    EXPECT_EQ(out[ScreenWidth], 0xFFFFFF55u);
    EXPECT_EQ(out[2 * ScreenWidth + 5], 0xFF5555FFu);  // light blue
    EXPECT_EQ(out.back(), 7u);
    const auto palette = ShownPalette(*picture);
    EXPECT_EQ(palette[0], VgaPalette[4]);
    EXPECT_EQ(palette[4], VgaPalette[4]);
    EXPECT_EQ(palette[15], VgaPalette[15]);
}

}  // namespace
}  // namespace psk::session
