#include <memory>

#include <gtest/gtest.h>

#include "render/screen_layout.h"
#include "render/rate_plot.h"

namespace psk {
namespace {

// Three points: 10 errors in 1000 (rate 0.01), nothing decided, and no
// error in 1000 (upper bound 0.00383). Wilson's bounds for 10 in 1000 are
// 0.00544 and 0.0183, so the rates span 10^-3 to 10^-1.
RatePlot ThreePoints() {
    RatePlot plot;
    plot.Title = "error rate against PhaseLevels";
    plot.RunsLine = "1000 runs per point, seed 0";
    plot.Fixed = {"PhaseMode=3", "FrameModulation=1"};
    plot.AxisName = "PhaseLevels";
    plot.Points = {{2, 10, 1000}, {4, 0, 0}, {8, 0, 1000}};
    return plot;
}

class RatePlotTest : public ::testing::Test {
  protected:
    void SetUp() override { DrawRatePlot(*Plot, ThreePoints()); }
    int At(int x, int y) const { return Plot->ScreenPixel(x, y); }

    std::unique_ptr<Surface> Plot = std::make_unique<Surface>();
};

TEST_F(RatePlotTest, ScaleCoversEveryBoundInWholeDecades) {
    const PlotScale scale = ChoosePlotScale(ThreePoints());
    EXPECT_EQ(scale.LowDecade, -3);
    EXPECT_EQ(scale.HighDecade, -1);
    // Two decades over the 350 rows of the frame: 175 rows each.
    EXPECT_EQ(PlotRow(scale, 0.01), PlotFrameBottom - 175);
    EXPECT_EQ(PlotRow(scale, 0.1), PlotFrameTop);
    // Values 2..8 over the frame less 20 pixels each side.
    EXPECT_EQ(PlotColumn(scale, 2), 100);
    EXPECT_EQ(PlotColumn(scale, 4), 263);  // 100 + 490 / 3
    EXPECT_EQ(PlotColumn(scale, 8), 590);
}

TEST_F(RatePlotTest, FrameAxesAndPointsStandWhereTheirValuesPutThem) {
    EXPECT_EQ(Plot->Picture().Background, ColourBlue);
    for (const auto& [x, y] : {std::pair{80, 60}, {610, 410}, {345, 60}, {80, 235}, {610, 300}})
        EXPECT_EQ(At(x, y), ColourWhite) << x << "," << y;
    // Decade ticks in green left of the frame, at 10^-3, 10^-2 and 10^-1.
    for (int y : {410, 235, 60})
        for (int x = 75; x < 80; ++x)
            EXPECT_EQ(At(x, y), ColourGreen) << x << "," << y;
    // Rate 0.01 at value 2: a filled white square around (100, 235).
    for (int y = 233; y <= 237; ++y)
        for (int x = 98; x <= 102; ++x)
            EXPECT_EQ(At(x, y), ColourWhite) << x << "," << y;
    EXPECT_EQ(At(103, 235), ColourBlack);
    // Its bar from the upper bound 0.0183 (row 189) to the lower 0.00544
    // (row 281), with caps.
    EXPECT_EQ(At(100, 189), ColourWhite);
    EXPECT_EQ(At(100, 188), ColourBlack);
    EXPECT_EQ(At(103, 189), ColourWhite);
    EXPECT_EQ(At(97, 281), ColourWhite);
    EXPECT_EQ(At(100, 282), ColourBlack);
    // No errors at value 8: a triangle pointing down at the upper bound
    // 0.00383 (row 308), the bar down to the frame's bottom edge.
    for (int x = 586; x <= 594; ++x)
        EXPECT_EQ(At(x, 305), ColourWhite) << x;
    EXPECT_EQ(At(590, 312), ColourWhite);
    EXPECT_EQ(At(590, 409), ColourWhite);
    // Nothing decided at value 4: its column is empty inside the frame,
    // but for the dotted decade line.
    for (int y = 61; y < 410; ++y)
        if (y != 235) {
            EXPECT_NE(At(263, y), ColourWhite) << y;
        }
    EXPECT_EQ(At(263, 412), ColourGreen);  // its tick below the frame
}

TEST(RateLoss, InterpolatesWhereEachCurveFallsBelowTheRate) {
    // From 1e-2 at 4 dB to 1e-4 at 6 dB: 1e-3 halfway in the logarithm.
    EXPECT_DOUBLE_EQ(*FallsBelowAt({{2, 0.1}, {4, 1e-2}, {6, 1e-4}}), 5.0);
    EXPECT_DOUBLE_EQ(*FallsBelowAt({{0, 1e-3}, {1, 1e-5}}), 0.0);  // at the rate counts
    EXPECT_FALSE(FallsBelowAt({{0, 0.5}, {1, 0.01}}));              // never below
    EXPECT_FALSE(FallsBelowAt({{0, 0.01}, {1, 0}}));                 // no rate to interpolate to
    EXPECT_FALSE(FallsBelowAt({{0, 1e-4}, {1, 1e-5}}));             // below from the start

    // Measured 1e-2 at 4 and 1e-4 at 6: 5 dB; the theory 1e-3 at 4 dB.
    RatePlot plot;
    plot.Points = {{4, 100, 10000}, {6, 1, 10000}};
    plot.Theory = {1e-3, 1e-5};
    EXPECT_DOUBLE_EQ(*LossAtRate(plot), 1.0);
    plot.Theory = {std::nullopt, 1e-5};
    EXPECT_FALSE(LossAtRate(plot));
}

TEST(RatePlot, DrawsTheTheoryAsALineWithItsLegend) {
    RatePlot plot = ThreePoints();
    plot.Points = {{0, 100, 1000}, {5, 10, 1000}, {10, 1, 1000}};
    plot.Theory = {0.2, 0.02, std::nullopt};
    const auto surface = std::make_unique<Surface>();
    DrawRatePlot(*surface, plot);
    const PlotScale scale = ChoosePlotScale(plot);
    EXPECT_EQ(scale.HighDecade, 0);  // the theory's 0.2 is shown too
    constexpr int Yellow = 14;
    // The line from the first point's theory to the second's, and none past
    // the second, where the theory has no rate.
    const int x0 = PlotColumn(scale, 0);
    const int x1 = PlotColumn(scale, 5);
    const int x2 = PlotColumn(scale, 10);
    EXPECT_EQ(surface->ScreenPixel(x0, PlotRow(scale, 0.2)), Yellow);
    EXPECT_EQ(surface->ScreenPixel((x0 + x1) / 2, (PlotRow(scale, 0.2) + PlotRow(scale, 0.02)) / 2),
              Yellow);
    int yellowPastTheSecond = 0;
    for (int x = x1 + 6; x <= x2; ++x)
        for (int y = PlotFrameTop + 1; y < PlotFrameBottom; ++y)
            yellowPastTheSecond += surface->ScreenPixel(x, y) == Yellow;
    EXPECT_EQ(yellowPastTheSecond, 0);
    // The legend's second line: its yellow sample.
    EXPECT_EQ(surface->ScreenPixel(90, 471), Yellow);

    // Without a theory, nothing is yellow.
    const auto plain = std::make_unique<Surface>();
    DrawRatePlot(*plain, ThreePoints());
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            ASSERT_NE(plain->ScreenPixel(x, y), Yellow) << x << "," << y;
}

}  // namespace
}  // namespace psk
