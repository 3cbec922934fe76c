// Where a figure puts things: the axes' ranges and ticks, a value's place
// on the page, the grid of panels, the legend and the colour bar.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_drawing.h"
#include "figure/figure_fixtures.h"

namespace psk {
namespace {

using testing::CurveData;
using testing::FigureData;
using testing::Point;

TEST(FigureLayoutTest, PlacesValuesWhereTheHandWorkedNumbersPutThem) {
    FigureData data = testing::HandWorkedFigure();
    const FigureLayout png = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(png.DeviceWidth, 1600);
    EXPECT_EQ(png.DeviceHeight, 1200);
    EXPECT_EQ(png.DecadeLow, -4);
    EXPECT_EQ(png.DecadeHigh, 0);
    EXPECT_DOUBLE_EQ(png.XAxis.Low, -0.4);
    EXPECT_DOUBLE_EQ(png.XAxis.High, 10.4);
    EXPECT_EQ(png.XAxis.Ticks, (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(png.XAxis.Decimals, 0);
    // The frame spans x 200..1560 and y 100..1040: 1360 units for 10.8
    // along, 940 for four decades up.
    EXPECT_NEAR(png.DeviceX(0, 0), 250.370, 1e-3);
    EXPECT_NEAR(png.DeviceX(0, 10), 1509.630, 1e-3);
    EXPECT_NEAR(png.DeviceY(0, 1e-1), 335, 1e-9);
    EXPECT_NEAR(png.DeviceY(0, 1e-3), 805, 1e-9);
    EXPECT_NEAR(png.DeviceY(0, 5e-4), 805 + 235 * std::log10(2.0), 1e-9);
    // A lone curve without a name, theory or arrows has no legend.
    EXPECT_TRUE(png.Legend.empty());

    // A page of 16 cm x 12 cm in points, the same places on it.
    const FigureLayout pdf = LayOutFigure(data.Figure(PSK_FIGURE_PDF));
    EXPECT_NEAR(pdf.DeviceWidth, 453.543, 1e-3);
    EXPECT_NEAR(pdf.DeviceHeight, 340.157, 1e-3);
    EXPECT_NEAR(pdf.DeviceX(0, 0), 250.370 * 72 / 254, 1e-3);
    EXPECT_NEAR(pdf.DeviceY(0, 1e-1), 335.0 * 72 / 254, 1e-9);
}

struct RangeCase {
    const char* Name;
    std::vector<psk_figure_point> Points;
    std::vector<double> Theory;
    int DecadeLow, DecadeHigh;
    double XLow, XHigh;
};

class FigureRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(FigureRangeTest, RateAxisCoversWhatIsDrawn) {
    const RangeCase& c = GetParam();
    FigureData data;
    data.Panels.push_back(testing::CurvesPanel("", {{"", c.Points, c.Theory}}));
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(layout.DecadeLow, c.DecadeLow);
    EXPECT_EQ(layout.DecadeHigh, c.DecadeHigh);
    EXPECT_DOUBLE_EQ(layout.XAxis.Low, c.XLow);
    EXPECT_DOUBLE_EQ(layout.XAxis.High, c.XHigh);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FigureRangeTest,
    ::testing::Values(
        // One point: a decade, and the value +-1 along.
        RangeCase{"OnePoint", {Point(7, 30, 10000, 2e-3, 4e-3)}, {}, -3, -2, 6, 8},
        // The arrow from 3e-3 ends half a decade lower, at 9.5e-4.
        RangeCase{"ArrowTip", {Point(7, 0, 1000, 0, 3e-3)}, {}, -4, -2, 6, 8},
        // A theory reaches one decade below the measured ones, no further.
        RangeCase{"DeepTheory",
                  {Point(0, 10, 1000, 5e-3, 2e-2), Point(5, 10, 1000, 5e-3, 2e-2)},
                  {1e-2, 1e-9},
                  -4,
                  -1,
                  -0.2,
                  5.2},
        RangeCase{"TheoryAlone",
                  {Point(0, 0, 0, 0, 0), Point(5, 0, 0, 0, 0)},
                  {1e-2, 1e-5},
                  -5,
                  -2,
                  -0.2,
                  5.2},
        RangeCase{
            "NothingDecided", {Point(0, 0, 0, 0, 0), Point(5, 0, 0, 0, 0)}, {}, -3, 0, -0.2, 5.2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FigureLayoutTest, TicksStepByNiceNumbersAndWholeValuesByWholeSteps) {
    auto ticks = [](std::vector<double> xs) {
        FigureData data;
        CurveData curve;
        for (double x : xs)
            curve.Points.push_back(Point(x, 1, 100, 0.005, 0.05));
        data.Panels.push_back(testing::CurvesPanel("", {curve}));
        return LayOutFigure(data.Figure(PSK_FIGURE_PNG)).XAxis;
    };
    // Nine ticks fit 1360 units: 0..14 steps by 2, -0.07..1.82 by 0.25
    // (by 0.2 it would take ten).
    EXPECT_EQ(ticks({0, 14}).Ticks, (std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14}));
    const FigureLinearAxis decimal = ticks({0, 0.5, 1.75});
    EXPECT_EQ(decimal.Ticks, (std::vector<double>{0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75}));
    EXPECT_EQ(decimal.Decimals, 2);
    const FigureLinearAxis tenths = ticks({-0.1, 1.3});
    EXPECT_EQ(tenths.Ticks, (std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1, 1.2}));
    EXPECT_EQ(tenths.Decimals, 1);
    EXPECT_FALSE(std::signbit(tenths.Ticks[0]));
    // Whole values never get a tick between them.
    EXPECT_EQ(ticks({3}).Ticks, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(ticks({-2, 3}).Ticks, (std::vector<double>{-2, -1, 0, 1, 2, 3}));
}

TEST(FigureLayoutTest, LegendNamesTheCurvesAndTheirMarks) {
    FigureData data = testing::TwoCurvesWithTheory();
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    std::vector<std::string> texts;
    for (const FigureLegendEntry& entry : layout.Legend)
        texts.push_back(entry.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"M = 2", "M = 4", "theory",
                                               "no errors: 95 % upper bound"}));
    EXPECT_EQ(layout.Legend[1].Sample, FigureLegendSample::Curve);
    EXPECT_EQ(layout.Legend[1].Curve, 1u);
    EXPECT_EQ(layout.Legend[2].Sample, FigureLegendSample::Theory);
    EXPECT_EQ(layout.Legend[3].Sample, FigureLegendSample::NoErrors);
}

TEST(FigureLayoutTest, LegendSitsInTheCornerTheCurveLeavesFree) {
    // A line from a rate of 0.8 to 1.2e-4 over 0..9, falling or rising: it
    // reaches the corners of the axes' 10^-4..10^0.
    auto legend = [](bool rising) {
        FigureData data;
        CurveData curve{"M = 2", {}, {}};
        for (int x = 0; x <= 9; ++x) {
            const double rate = 0.8 * std::pow(1.2e-4 / 0.8, (rising ? 9 - x : x) / 9.0);
            curve.Points.push_back(
                {static_cast<double>(x), 10, 1000, rate, rate / 1.1, rate * 1.1});
        }
        data.Panels.push_back(testing::CurvesPanel("", {curve}));
        const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
        const FigureBox& plot = layout.Panels[0].Plot;
        return std::pair<bool, bool>(
            (layout.LegendBox.Left + layout.LegendBox.Right) / 2 > (plot.Left + plot.Right) / 2,
            (layout.LegendBox.Top + layout.LegendBox.Bottom) / 2 < (plot.Top + plot.Bottom) / 2);
    };
    // Falling, the upper right (the first choice) is free; rising, the
    // upper left is.
    EXPECT_EQ(legend(false), std::make_pair(true, true));
    EXPECT_EQ(legend(true), std::make_pair(false, true));
}

TEST(FigureLayoutTest, PanelsShareTheirScalesInAGridWithTheLegendInTheEmptyCell) {
    FigureData data = testing::ThreePanelGrid();
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    ASSERT_EQ(layout.Panels.size(), 3u);
    const FigureBox &a = layout.Panels[0].Plot, &b = layout.Panels[1].Plot,
                    &c = layout.Panels[2].Plot;
    // Two across, two down: the fourth cell holds the legend.
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_LT(a.Right, b.Left);
    EXPECT_EQ(c.Left, a.Left);
    EXPECT_LT(a.Bottom, c.Top);
    EXPECT_GE(layout.LegendBox.Left, b.Left);
    EXPECT_GE(layout.LegendBox.Top, b.Bottom);
    // Labels on the left column and below the lowest panel of each column.
    EXPECT_TRUE(layout.Panels[0].YLabels);
    EXPECT_FALSE(layout.Panels[1].YLabels);
    EXPECT_TRUE(layout.Panels[2].YLabels);
    EXPECT_FALSE(layout.Panels[0].XLabels);
    EXPECT_TRUE(layout.Panels[1].XLabels);
    EXPECT_TRUE(layout.Panels[2].XLabels);
    for (std::size_t p = 0; p < 3; ++p) {
        const FigureBox& plot = layout.Panels[p].Plot;
        EXPECT_DOUBLE_EQ(plot.Width(), a.Width());
        EXPECT_DOUBLE_EQ(plot.Height(), a.Height());
        EXPECT_DOUBLE_EQ(layout.X(p, 4) - plot.Left, layout.X(0, 4) - a.Left);
        EXPECT_DOUBLE_EQ(layout.Y(p, 1e-2) - plot.Top, layout.Y(0, 1e-2) - a.Top);
    }
}

TEST(FigureLayoutTest, AFullGridHasItsLegendInARowAbove) {
    FigureData data = testing::ThreePanelGrid();
    data.Panels.push_back(data.Panels[0]);
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    ASSERT_EQ(layout.Panels.size(), 4u);
    EXPECT_EQ(layout.Panels[1].Plot.Right, FigurePlotRight);
    EXPECT_LT(layout.LegendBox.Bottom, layout.Panels[0].Plot.Top);
    ASSERT_EQ(layout.Legend.size(), 3u);
    for (const FigureLegendEntry& entry : layout.Legend) {
        EXPECT_EQ(entry.Middle, layout.Legend[0].Middle);
        EXPECT_GT(entry.Left, layout.LegendBox.Left);
        EXPECT_LT(entry.Left, layout.LegendBox.Right);
    }
    EXPECT_LT(layout.Legend[0].Left, layout.Legend[1].Left);
    EXPECT_LT(layout.Legend[1].Left, layout.Legend[2].Left);
}

TEST(FigureLayoutTest, MapCellsCentreOnTheirValuesBesideAColourBar) {
    FigureData data = testing::MapWithBlankCell();
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    ASSERT_TRUE(layout.Map);
    EXPECT_DOUBLE_EQ(layout.XAxis.Low, -0.5);
    EXPECT_DOUBLE_EQ(layout.XAxis.High, 2.5);
    EXPECT_EQ(layout.XAxis.Ticks, (std::vector<double>{0, 1, 2}));
    EXPECT_DOUBLE_EQ(layout.MapYAxis.Low, 5);
    EXPECT_DOUBLE_EQ(layout.MapYAxis.High, 25);
    EXPECT_EQ(layout.MapYAxis.Ticks, (std::vector<double>{10, 20}));
    EXPECT_EQ(layout.DecadeLow, -4);
    EXPECT_EQ(layout.DecadeHigh, 0);
    const FigureBox& plot = layout.Panels[0].Plot;
    EXPECT_DOUBLE_EQ(layout.Y(0, 15), (plot.Top + plot.Bottom) / 2);
    EXPECT_GT(layout.ColourBar.Left, plot.Right);
    EXPECT_EQ(layout.ColourBar.Top, plot.Top);
    ASSERT_EQ(layout.Legend.size(), 2u);
    EXPECT_EQ(layout.Legend[0].Sample, FigureLegendSample::Blank);
    EXPECT_EQ(layout.Legend[1].Sample, FigureLegendSample::ZeroCell);
    EXPECT_GT(layout.LegendBox.Top, layout.ColourBar.Bottom);
    EXPECT_LE(layout.LegendBox.Right, FigureWidthUnits);
}

}  // namespace
}  // namespace psk
