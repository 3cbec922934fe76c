/*
 * Draws the fixed part of the screen on a fresh surface and reads single pixels back to pin down
 * the margin, the white outline, the green baselines and the phase-plane glyph. The fixture draws
 * before every test, and the tests then read either in screen coordinates or relative to the plot
 * area, which starts 30 pixels in from the left and the top. The label test draws on its own
 * surface, so no layout lines mix with the text.
 */
#include <memory>

#include <gtest/gtest.h>

#include "render/label_pixels.h"
#include "render/screen_layout.h"
#include "render/surface.h"

namespace psk::render {
namespace {

class StaticLayoutTest : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so pixels one test puts on the surface never
    // reach another.
    void SetUp() override { DrawStaticLayout(*surface_); }

    // Colour index at plot-area coordinates.
    int At(int x, int y) const { return surface_->ClipPixel(x, y); }
    int ScreenPixel(int x, int y) const { return surface_->ScreenPixel(x, y); }

    const std::unique_ptr<Surface> surface_ = std::make_unique<Surface>();
};

TEST_F(StaticLayoutTest, MarginShowsBlueAndStaysEmpty) {
    EXPECT_EQ(surface_->Picture().Background, ColourBlue);
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            // Both edges belong to the plot area, so it is 581 by 421 pixels and its last point,
            // (580, 420), is screen (610, 450).
            const bool inside = x >= 30 && x <= 610 && y >= 30 && y <= 450;
            if (!inside) {
                // ASSERT stops at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(ScreenPixel(x, y), ColourBlack) << x << "," << y;
            }
        }
    // The plot area starts at screen (30, 30) and clips from then on.
    EXPECT_EQ(ScreenPixel(30, 30), ColourWhite);
    EXPECT_EQ(ScreenPixel(610, 450), ColourWhite);
    EXPECT_EQ(surface_->PenColour(), ColourGreen);
    surface_->PutPixel(1, 1, 5);
    EXPECT_EQ(ScreenPixel(31, 31), 5);
    // One past each edge of the plot area, in the margin.
    surface_->PutPixel(-1, 1, 6);
    surface_->PutPixel(1, -1, 6);
    surface_->PutPixel(581, 419, 6);
    surface_->PutPixel(579, 421, 6);
    EXPECT_EQ(ScreenPixel(29, 31), ColourBlack);
    EXPECT_EQ(ScreenPixel(31, 29), ColourBlack);
    EXPECT_EQ(ScreenPixel(611, 449), ColourBlack);
    EXPECT_EQ(ScreenPixel(609, 451), ColourBlack);
}

TEST_F(StaticLayoutTest, WhiteOutlineWithTwoGreenPixels) {
    for (int x = 0; x <= 580; ++x) {
        EXPECT_EQ(At(x, 0), ColourWhite) << x;
        EXPECT_EQ(At(x, 420), ColourWhite) << x;
    }
    for (int y = 0; y <= 420; ++y) {
        EXPECT_EQ(At(0, y), ColourWhite) << y;
        // The baselines in rows 250 and 310 run to x = 580 and replace the outline's white there;
        // those in rows 210 and 390 end at 550.
        const bool green = y == 250 || y == 310;
        EXPECT_EQ(At(580, y), green ? ColourGreen : ColourWhite) << y;
    }
    EXPECT_EQ(At(1, 1), ColourBlack);
    EXPECT_EQ(At(579, 419), ColourBlack);
}

TEST_F(StaticLayoutTest, BaselinesKeepTheirExtents) {
    struct Row {
        int Y;
        int First;
        int Last;
    };
    const Row rows[] = {{210, 50, 550}, {390, 50, 550}, {250, 150, 580}, {310, 150, 580}};
    for (const Row& row : rows) {
        // Columns 0 and 580 belong to the outline and are left out.
        for (int x = 1; x < 580; ++x) {
            // Row 310 lies 10 above the glyph's centre, inside its radius of 22. Skipping x 78 to
            // 122 hides no baseline pixel, since that baseline starts at 150.
            const bool inGlyph = x >= 100 - 22 && x <= 100 + 22 && row.Y == 310;
            if (inGlyph) continue;  // the phase-plane glyph crosses row 310
            const bool on = x >= row.First && x <= row.Last;
            EXPECT_EQ(At(x, row.Y), on ? ColourGreen : ColourBlack) << row.Y << " x " << x;
        }
        EXPECT_EQ(At(row.First, row.Y - 1), ColourBlack);
        EXPECT_EQ(At(row.First, row.Y + 1), ColourBlack);
    }
}

TEST_F(StaticLayoutTest, PhasePlaneGlyph) {
    // Circle of radius 22 around (100, 320).
    for (int d : {-22, 22}) {
        EXPECT_EQ(At(100 + d, 320), ColourGreen);
        EXPECT_EQ(At(100, 320 + d), ColourGreen);
    }
    EXPECT_EQ(At(100 + 23, 320), ColourBlack);
    EXPECT_EQ(At(100, 320 - 23), ColourBlack);
    // Vertical and horizontal lines reach 20 from the centre, no further.
    for (int d = -20; d <= 20; ++d) {
        EXPECT_EQ(At(100, 320 + d), ColourGreen) << d;
        EXPECT_EQ(At(100 + d, 320), ColourGreen) << d;
    }
    // 21 from the centre is the free pixel between the line's end at 20 and the circle at 22.
    EXPECT_EQ(At(100, 299), ColourBlack);
    EXPECT_EQ(At(79, 320), ColourBlack);
    // Diagonals: from 14 to one side and 16 below to 14 to the other side
    // and 14 above; they cross one pixel below the centre.
    for (int x : {86, 114}) {
        EXPECT_EQ(At(x, 336), ColourGreen);
        EXPECT_EQ(At(x, 306), ColourGreen);
    }
    EXPECT_EQ(At(100, 321), ColourGreen);
    // The vertical line also colours (100, 321), so only black neighbours on both sides show that
    // the diagonals meet there.
    EXPECT_EQ(At(99, 321), ColourBlack);
    EXPECT_EQ(At(101, 321), ColourBlack);
    EXPECT_EQ(At(85, 337), ColourBlack);
    EXPECT_EQ(At(115, 305), ColourBlack);
}

TEST(Labels, EightTextsAtTheirPoints) {
    const auto surface = std::make_unique<Surface>();
    // A new surface clips to the whole screen and has another pen colour, so both are set before
    // the labels are drawn.
    surface->SetClipRectangle(PlotLeft, PlotTop, PlotRight, PlotBottom);
    surface->SetPenColour(ColourGreen);
    DrawLabels(*surface);
    psk::testing::ExpectLabels(*surface, true);
    // Both phase-difference labels end with their cells at x = 176.
    for (int y = 223; y < 274 + 8; ++y) {
        EXPECT_EQ(surface->ClipPixel(177, y), ColourBlack) << y;
    }
}

}  // namespace
}  // namespace psk::render
