#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "render/font8x8.h"
#include "render/surface.h"

namespace psk::render {
namespace {

// Screen pixel (x, y) -> colour, for every pixel that is not 0.
using Drawn = std::map<std::pair<int, int>, int>;

Drawn DrawnPixels(const Surface& surface) {
    Drawn drawn;
    for (int y = 0; y < ScreenHeight; ++y) {
        for (int x = 0; x < ScreenWidth; ++x) {
            if (surface.ScreenPixel(x, y) != 0) drawn[{x, y}] = surface.ScreenPixel(x, y);
        }
    }
    return drawn;
}

class SurfaceTest : public ::testing::Test {
  protected:
    Drawn DrawnPixels() const { return render::DrawnPixels(*surface_); }

    const std::unique_ptr<Surface> surface_ = std::make_unique<Surface>();
};

// A new surface, and a used one after Reset: no pixels, background 0, pen
// colour 15, position (0, 0), and the clip rectangle the whole screen
// starting at its corner, so both opposite screen corners take a pixel.
void ExpectNewState(Surface& surface) {
    EXPECT_TRUE(DrawnPixels(surface).empty());
    EXPECT_EQ(surface.Picture().Background, 0);
    EXPECT_EQ(surface.PenColour(), 15);
    EXPECT_EQ(surface.PositionX(), 0);
    EXPECT_EQ(surface.PositionY(), 0);
    surface.PutPixel(0, 0, 9);
    surface.PutPixel(ScreenWidth - 1, ScreenHeight - 1, 10);
    EXPECT_EQ(DrawnPixels(surface),
              (Drawn{{{0, 0}, 9}, {{ScreenWidth - 1, ScreenHeight - 1}, 10}}));
    EXPECT_EQ(surface.ClipPixel(ScreenWidth - 1, ScreenHeight - 1), 10);
}

TEST_F(SurfaceTest, NewAndResetSurfacesStartFromTheSameState) {
    {
        SCOPED_TRACE("new");
        ExpectNewState(*surface_);
    }
    surface_->SetBackground(5);
    surface_->SetClipRectangle(10, 10, 20, 20);
    surface_->SetPenColour(3);
    surface_->PutPixel(0, 0, 9);
    surface_->SetPosition(4, 4);
    surface_->Reset();
    {
        SCOPED_TRACE("reset");
        ExpectNewState(*surface_);
    }
}

TEST_F(SurfaceTest, PutPixelKeepsTheClipEdgesAndDropsOnePast) {
    surface_->SetClipRectangle(30, 30, 610, 450);
    struct Case {
        int X, Y;
        bool Inside;
    };
    const Case cases[] = {
        {0, 200, true},   {-1, 200, false},   // left edge
        {580, 200, true}, {581, 200, false},  // right edge
        {300, 0, true},   {300, -1, false},   // top edge
        {300, 420, true}, {300, 421, false},  // bottom edge
        {0, 0, true},     {580, 420, true},  {581, 421, false}, {-1, -1, false},
    };
    Drawn expected;
    int colour = 1;
    for (const Case& c : cases) {
        surface_->PutPixel(c.X, c.Y, colour);
        if (c.Inside) expected[{c.X + 30, c.Y + 30}] = colour;
        colour = colour % 15 + 1;
    }
    EXPECT_EQ(DrawnPixels(), expected);
}

TEST_F(SurfaceTest, WithoutClippingOnlyTheScreenEdgeDropsAndPutPixelKeepsTheColour) {
    surface_->SetPenColour(3);
    surface_->PutPixel(90, 45, 9);
    surface_->PutPixel(639, 479, 10);  // the screen's last pixel
    surface_->PutPixel(640, 479, 11);  // one past the screen's right edge
    surface_->PutPixel(639, 480, 12);  // one past its bottom edge
    surface_->PutPixel(-1, 50, 13);    // one past its left edge
    surface_->PutPixel(90, -1, 14);    // one past its top edge
    EXPECT_EQ(surface_->PenColour(), 3);
    surface_->DrawLine(101, 51, 101, 51);
    EXPECT_EQ(DrawnPixels(), (Drawn{{{90, 45}, 9}, {{639, 479}, 10}, {{101, 51}, 3}}));
}

TEST_F(SurfaceTest, AClipRectangleReachingPastTheScreenStillStopsAtTheScreenEdge) {
    surface_->SetClipRectangle(100, 50, 700, 500);
    surface_->SetPenColour(3);
    surface_->PutPixel(-10, -5, 9);    // outside the clip rectangle
    surface_->PutPixel(539, 429, 10);  // the screen's last pixel
    surface_->PutPixel(540, 429,
                       11);  // inside the clip rectangle, one past the screen's right edge
    surface_->PutPixel(539, 430, 12);  // inside the clip rectangle, one past its bottom edge
    EXPECT_EQ(surface_->PenColour(), 3);
    surface_->DrawLine(1, 1, 1, 1);
    EXPECT_EQ(DrawnPixels(), (Drawn{{{639, 479}, 10}, {{101, 51}, 3}}));
    EXPECT_EQ(surface_->Picture().Background, 0);
}

TEST_F(SurfaceTest, LinesAndCirclesAreClippedPixelByPixel) {
    surface_->SetClipRectangle(10, 10, 20, 20);
    surface_->SetPenColour(7);
    surface_->DrawLine(-5, 3, 15, 3);    // crosses the left and the right edge
    surface_->DrawLine(4, -3, 4, 30);    // crosses the top and the bottom edge
    surface_->DrawLine(-3, -3, 14, 14);  // enters and leaves through the corners
    Drawn expected;
    for (int i = 0; i <= 10; ++i) {
        expected[{10 + i, 13}] = 7;
        expected[{14, 10 + i}] = 7;
        expected[{10 + i, 10 + i}] = 7;
    }
    EXPECT_EQ(DrawnPixels(), expected);

    // A circle of radius 5 on the plot area's top-left corner keeps only the
    // quarter inside; its octant from the top is (0,5) (1,5) (2,5) (3,4).
    surface_->Reset();
    surface_->SetClipRectangle(10, 10, 20, 20);
    surface_->DrawCircle(0, 0, 5);
    Drawn quarter;
    for (auto [x, y] : {std::pair{0, 5}, {1, 5}, {2, 5}, {3, 4}}) {
        quarter[{10 + x, 10 + y}] = 15;
        quarter[{10 + y, 10 + x}] = 15;
    }
    EXPECT_EQ(DrawnPixels(), quarter);
}

// The ideal line: one pixel per step along the major axis, across it the
// pixel nearest to the exact line; an exact midpoint goes to the side of
// the end with the smaller major coordinate, whichever way the line runs.
Drawn IdealLine(int x1, int y1, int x2, int y2, int colour) {
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    if (steep ? y1 > y2 : x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int major = steep ? y2 - y1 : x2 - x1;
    const int minor = steep ? x2 - x1 : y2 - y1;
    Drawn line;
    for (int t = 0; t <= major; ++t) {
        // round(t * |minor| / major) with halves rounded down
        const int offset = major == 0 ? 0 : (2 * t * std::abs(minor) + major - 1) / (2 * major);
        const int across = minor < 0 ? -offset : offset;
        if (steep) {
            line[{x1 + across, y1 + t}] = colour;
        } else {
            line[{x1 + t, y1 + across}] = colour;
        }
    }
    return line;
}

TEST_F(SurfaceTest, LinesInEveryOctantAreIdealAndTheSameInBothDirections) {
    struct Segment {
        int X1, Y1, X2, Y2;
    };
    const Segment segments[] = {
        {320, 240, 327, 243}, {320, 240, 323, 247}, {320, 240, 317, 247}, {320, 240, 313, 243},
        {320, 240, 313, 237}, {320, 240, 317, 233}, {320, 240, 323, 233}, {320, 240, 327, 237},
        {320, 240, 326, 243}, {320, 240, 317, 246},  // every second step an exact midpoint
        {320, 240, 325, 245}, {320, 240, 315, 245},  // diagonals
        {320, 240, 311, 240}, {320, 240, 320, 249}, {320, 240, 320, 240}, {5, 7, 634, 470},
        {600, 3, 20, 477},
    };
    for (const Segment& s : segments) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << s.X1 << "," << s.Y1 << ")-(" << s.X2 << "," << s.Y2 << ")");
        surface_->Reset();
        surface_->DrawLine(s.X1, s.Y1, s.X2, s.Y2);
        const Drawn forward = DrawnPixels();
        EXPECT_EQ(forward, IdealLine(s.X1, s.Y1, s.X2, s.Y2, 15));
        EXPECT_EQ(forward.count({s.X1, s.Y1}), 1u);
        EXPECT_EQ(forward.count({s.X2, s.Y2}), 1u);

        surface_->Reset();
        surface_->DrawLine(s.X2, s.Y2, s.X1, s.Y1);
        EXPECT_EQ(DrawnPixels(), forward);
    }
}

TEST_F(SurfaceTest, LinePixelsWorkedOutByHand) {
    surface_->DrawLine(0, 0, 5, 2);
    EXPECT_EQ(
        DrawnPixels(),
        (Drawn{
            {{0, 0}, 15}, {{1, 0}, 15}, {{2, 1}, 15}, {{3, 1}, 15}, {{4, 2}, 15}, {{5, 2}, 15}}));

    // The diagonals of the phase-plane glyph meet in exactly one pixel, (100, 321).
    surface_->Reset();
    surface_->DrawLine(86, 336, 114, 306);
    const Drawn first = DrawnPixels();
    surface_->Reset();
    surface_->DrawLine(114, 336, 86, 306);
    const Drawn second = DrawnPixels();
    std::vector<std::pair<int, int>> common;
    for (const auto& [pixel, colour] : first) {
        if (second.count(pixel)) common.push_back(pixel);
    }
    EXPECT_EQ(common, (std::vector<std::pair<int, int>>{{100, 321}}));
}

TEST_F(SurfaceTest, RectangleIsItsOutline) {
    surface_->SetPenColour(4);
    surface_->DrawRectangle(6, 5, 2, 3);
    Drawn expected;
    for (int x = 2; x <= 6; ++x) {
        expected[{x, 3}] = 4;
        expected[{x, 5}] = 4;
    }
    expected[{2, 4}] = 4;
    expected[{6, 4}] = 4;
    EXPECT_EQ(DrawnPixels(), expected);
}

TEST_F(SurfaceTest, CircleOfRadius22) {
    // The octant from the top going right, traced by hand through the
    // midpoint steps for r = 22; no point lies on the diagonal.
    const std::pair<int, int> octant[] = {{0, 22},  {1, 22},  {2, 22},  {3, 22}, {4, 22},  {5, 21},
                                          {6, 21},  {7, 21},  {8, 20},  {9, 20}, {10, 20}, {11, 19},
                                          {12, 18}, {13, 18}, {14, 17}, {15, 16}};
    const int cx = 100 + 30;
    const int cy = 320 + 30;
    Drawn expected;
    for (auto [a, b] : octant) {
        for (auto [x, y] : {std::pair{a, b}, {b, a}}) {
            expected[{cx + x, cy + y}] = 2;
            expected[{cx - x, cy + y}] = 2;
            expected[{cx + x, cy - y}] = 2;
            expected[{cx - x, cy - y}] = 2;
        }
    }
    surface_->SetClipRectangle(30, 30, 610, 450);
    surface_->SetPenColour(2);
    surface_->DrawCircle(100, 320, 22);
    const Drawn drawn = DrawnPixels();

    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(drawn.size(), 124u);  // 15 points times 8, plus the 4 on the axes
    for (auto [x, y] : {std::pair{22, 0}, {-22, 0}, {0, 22}, {0, -22}}) {
        EXPECT_EQ(surface_->ScreenPixel(cx + x, cy + y), 2) << x << "," << y;
    }
    for (const auto& [pixel, colour] : drawn) {
        const int x = pixel.first - cx;
        const int y = pixel.second - cy;
        EXPECT_NEAR(std::hypot(x, y), 22.0, 0.5) << x << "," << y;
        for (auto [mx, my] : {std::pair{-x, y}, {x, -y}, {y, x}}) {
            EXPECT_EQ(drawn.count({cx + mx, cy + my}), 1u) << x << "," << y;
        }
    }
}

// 'F' is asymmetric both ways, so a mirrored or flipped glyph shows.
const char* const GlyphF[8] = {
    "#######.", ".##...#.", ".##.#...", ".####...", ".##.#...", ".##.....", "####....", "........",
};

bool FontBit(char c, int column, int row) {
    return Font8x8[c - FontFirstChar][row] & (0x80 >> column);
}

TEST_F(SurfaceTest, TextDrawsOnlyTheSetBitsOfTheGlyphAtTheCurrentPosition) {
    surface_->SetClipRectangle(30, 30, 610, 450);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column)
            surface_->PutPixel(13 + column, 7 + row, 4);
    }
    surface_->SetPenColour(14);
    surface_->SetPosition(13, 7);
    surface_->DrawText("F");

    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const bool set = GlyphF[row][column] == '#';
            EXPECT_EQ(set, FontBit('F', column, row)) << column << "," << row;
            EXPECT_EQ(surface_->ClipPixel(13 + column, 7 + row), set ? 14 : 4)
                << column << "," << row;
        }
    }
    EXPECT_EQ(surface_->PositionX(), 21);
    EXPECT_EQ(surface_->PositionY(), 7);
}

TEST_F(SurfaceTest, TextAdvancesEightPixelsPerCharacterWithOrWithoutAGlyph) {
    surface_->SetClipRectangle(30, 30, 610, 450);
    surface_->SetPosition(100, 50);
    surface_->DrawText("L\x01");
    surface_->DrawText("\x7f\x1f\xe9L");  // no glyphs outside 32..126, but each takes a place
    EXPECT_EQ(surface_->PositionX(), 100 + 6 * 8);
    EXPECT_EQ(surface_->PositionY(), 50);

    Drawn expected;
    for (int left : {100, 140}) {
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (FontBit('L', column, row)) expected[{30 + left + column, 80 + row}] = 15;
            }
        }
    }
    EXPECT_EQ(DrawnPixels(), expected);
}

TEST_F(SurfaceTest, TextIsClippedAtTheClipRectangleCorner) {
    surface_->SetClipRectangle(30, 30, 610, 450);
    surface_->SetPosition(577, 416);  // columns 0..3 and rows 0..4 of the cell lie inside
    surface_->DrawText("F");
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const bool shown = column <= 3 && row <= 4 && GlyphF[row][column] == '#';
            EXPECT_EQ(surface_->ScreenPixel(607 + column, 446 + row), shown ? 15 : 0)
                << column << "," << row;
        }
    }
}

// Only the part of the rectangle that is on the screen is cleared; a
// rectangle off the screen, or with its corners swapped, clears nothing.
TEST_F(SurfaceTest, ClearClipRectangleClearsOnlyItsPartOnTheScreen) {
    struct Case {
        int X1, Y1, X2, Y2;
    };
    const Case cases[] = {
        {-5, -3, 4, 2},                                           // over the top-left corner
        {630, 470, 700, 500},                                     // over the bottom-right corner
        {-1, 200, ScreenWidth, 201},                              // wider than the screen
        {ScreenWidth - 1, 0, ScreenWidth - 1, ScreenHeight - 1},  // the last column
        {-10, -10, -1, -1},                                       // off the screen
        {ScreenWidth, 10, ScreenWidth + 50, 20},                  // off the right edge
        {20, 10, 10, 30},                                         // corners swapped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.X1 << "," << c.Y1 << " .. " << c.X2 << "," << c.Y2);
        surface_->Reset();
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x)
                surface_->PutPixel(x, y, 5);
        }
        surface_->SetClipRectangle(c.X1, c.Y1, c.X2, c.Y2);
        surface_->ClearClipRectangle();
        int wrong = 0;
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x) {
                const bool inside = x >= c.X1 && x <= c.X2 && y >= c.Y1 && y <= c.Y2;
                if (surface_->ScreenPixel(x, y) != (inside ? 0 : 5)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SurfaceTest, ClearClipRectangleClearsOnlyItAndHomesThePosition) {
    const std::pair<int, int> inside[] = {{10, 10}, {20, 20}, {15, 12}};
    const std::pair<int, int> outside[] = {{9, 10}, {21, 20}, {15, 9}, {15, 21}};
    for (auto [x, y] : inside)
        surface_->PutPixel(x, y, 5);
    for (auto [x, y] : outside)
        surface_->PutPixel(x, y, 6);
    surface_->SetBackground(9);
    surface_->SetClipRectangle(10, 10, 20, 20);
    surface_->SetPosition(3, 4);
    surface_->ClearClipRectangle();

    Drawn expected;
    for (auto [x, y] : outside)
        expected[{x, y}] = 6;
    EXPECT_EQ(DrawnPixels(), expected);
    EXPECT_EQ(surface_->PositionX(), 0);
    EXPECT_EQ(surface_->PositionY(), 0);
    // The background colour only changes what index 0 shows.
    EXPECT_EQ(surface_->Picture().Background, 9);
    EXPECT_EQ(surface_->ScreenPixel(0, 0), 0);
}

}  // namespace
}  // namespace psk::render
