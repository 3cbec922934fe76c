// Where a figure puts things: the axes' ranges and ticks, a value's place
// on the page, the grid of panels, the legend and the colour bar.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/figure_drawing.h"
#include "figure/figure_fixtures.h"

namespace psk::figure {
namespace {

using testing::CurveData;
using testing::FallingCurve;
using testing::FigureData;
using testing::Point;

// Lays out small figures with LayOutFigure and compares the numbers it returns with ones worked
// out beforehand, without drawing anything. The figures come from shared fixtures or are built
// here from curves and points, and data.Figure turns them into the form the layout takes. X and Y
// give places in figure units, 254 to the inch; DeviceX and DeviceY give them in the device's own,
// pixels for a PNG and points for a PDF. Curves have a logarithmic rate axis whose ends are powers
// of ten, while maps have two linear axes and use the decades for their colours.
TEST(FigureLayoutTest, PlacesValuesWhereTheHandWorkedNumbersPutThem) {
    FigureData data = testing::HandWorkedFigure();
    const FigureLayout png = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(png.DeviceWidth, 1600);
    EXPECT_EQ(png.DeviceHeight, 1200);
    EXPECT_EQ(png.DecadeLow, -4);
    EXPECT_EQ(png.DecadeHigh, 0);
    // The values 0..10 get 4 % of their span as a margin at either end: 0.04 * 10 = 0.4.
    EXPECT_DOUBLE_EQ(png.XAxis.Low, -0.4);
    EXPECT_DOUBLE_EQ(png.XAxis.High, 10.4);
    EXPECT_EQ(png.XAxis.Ticks, (std::vector<double>{0, 2, 4, 6, 8, 10}));
    EXPECT_EQ(png.XAxis.Decimals, 0);
    // The frame spans x 200..1560 and y 100..1040: 1360 units for 10.8
    // along, 940 for four decades up.
    EXPECT_NEAR(png.DeviceX(0, 0), 250.370, 1e-3);
    // 10 lies 10.4 above the axis' low end: 200 + 10.4 * 1360 / 10.8 = 1509.630.
    EXPECT_NEAR(png.DeviceX(0, 10), 1509.630, 1e-3);
    EXPECT_NEAR(png.DeviceY(0, 1e-1), 335, 1e-9);
    EXPECT_NEAR(png.DeviceY(0, 1e-3), 805, 1e-9);
    // Places grow down the page, 940 / 4 = 235 units a decade. 5e-4 is log10(2) = 0.301 decades
    // below 1e-3, so about 70.7 units further down, at 875.7.
    EXPECT_NEAR(png.DeviceY(0, 5e-4), 805 + 235 * std::log10(2.0), 1e-9);
    // A lone curve without a name, theory or arrows has no legend.
    EXPECT_TRUE(png.Legend.empty());

    // A page of 16 cm x 12 cm in points, the same places on it.
    const FigureLayout pdf = LayOutFigure(data.Figure(PSK_FIGURE_PDF));
    // 254 units and 72 points both make an inch: 1600 * 72 / 254 = 453.543.
    EXPECT_NEAR(pdf.DeviceWidth, 453.543, 1e-3);
    EXPECT_NEAR(pdf.DeviceHeight, 340.157, 1e-3);
    EXPECT_NEAR(pdf.DeviceX(0, 0), 250.370 * 72 / 254, 1e-3);
    EXPECT_NEAR(pdf.DeviceY(0, 1e-1), 335.0 * 72 / 254, 1e-9);
}

// One curve and the axes it must get. An empty Theory means that no theory is drawn; the decades
// are exponents of ten, the x limits plain values.
struct RangeCase {
    const char* Name;
    std::vector<psk_figure_point> Points;
    std::vector<double> Theory;
    int DecadeLow, DecadeHigh;
    double XLow, XHigh;
};

class FigureRangeTest : public ::testing::TestWithParam<RangeCase> {};

// The curve is nameless and alone in its panel, so the axes depend on its points and theory only.
// Along x, values 0 and 5 give -0.2..5.2, a margin of 4 % of the span; a single value has no span
// to take a share of and gets one whole unit on both sides.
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

// In DeepTheory the highest bound, 2e-2, rounds up to 10^-1 and the lowest, 5e-3, down to 10^-3;
// the theory's 1e-9 then adds a single decade, down to 10^-4. Points with no decisions have no
// rate to show but still set the x range: in TheoryAlone the theory's 1e-2..1e-5 decides the
// decades unclipped, and in NothingDecided the axis falls back to 10^-3..10^0.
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
    // Gives the x axis for points at these values. Errors, decisions and interval are the same for
    // all points, so the values alone decide the outcome.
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
    // With the margin the axis runs -0.156..1.356: steps of 0.1 would take fifteen ticks, steps of
    // 0.2 take seven. The first is 0, as -0.2 lies outside.
    const FigureLinearAxis tenths = ticks({-0.1, 1.3});
    EXPECT_EQ(tenths.Ticks, (std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1, 1.2}));
    EXPECT_EQ(tenths.Decimals, 1);
    // -0.0 compares equal to 0, so the comparison above would let it pass, yet its label could
    // come out as "-0".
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
    EXPECT_EQ(texts, (std::vector<std::string>{"M = 2", "M = 4", "theory, in each curve's colour",
                                               "no errors: 95 % upper bound"}));
    EXPECT_EQ(layout.Legend[1].Sample, FigureLegendSample::Curve);
    EXPECT_EQ(layout.Legend[1].Curve, 1u);
    // The theory's sample shows the colours its lines are drawn in; the
    // arrow's, the one curve that has arrows.
    EXPECT_EQ(layout.Legend[2].Sample, FigureLegendSample::Theory);
    EXPECT_EQ(layout.Legend[2].Colours, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(layout.Legend[3].Sample, FigureLegendSample::NoErrors);
    EXPECT_EQ(layout.Legend[3].Colours, (std::vector<std::size_t>{0}));

    // Without the first curve's theory, the sample shows the second's colour alone.
    data.Panels[0].Curves[0].Theory.clear();
    const FigureLayout second = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(second.Legend[2].Text, "theory");
    EXPECT_EQ(second.Legend[2].Colours, (std::vector<std::size_t>{1}));
}

TEST(FigureLayoutTest, ATheoryTheCurvesShareIsOneGreyLine) {
    // Two decisions on the same link: one theory, whatever the curves.
    FigureData data;
    data.Panels.push_back(testing::CurvesPanel(
        "", {FallingCurve("quantised", 1, false), FallingCurve("exact", 0, true)}));
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_TRUE(layout.SharedTheory);
    ASSERT_EQ(layout.Legend[2].Sample, FigureLegendSample::Theory);
    EXPECT_EQ(layout.Legend[2].Text, "theory");
    EXPECT_TRUE(layout.Legend[2].Colours.empty());
    // One value apart, and the theories are two lines again.
    data.Panels[0].Curves[1].Theory[3] *= 1.01;
    EXPECT_FALSE(LayOutFigure(data.Figure(PSK_FIGURE_PNG)).SharedTheory);
}

TEST(FigureLayoutTest, LegendSitsInTheCornerTheCurveLeavesFree) {
    // A line from a rate of 0.8 to 1.2e-4 over 0..9, falling or rising: it
    // reaches the corners of the axes' 10^-4..10^0.
    auto legend = [](bool rising) {
        FigureData data;
        CurveData curve{"M = 2", {}, {}};
        for (int x = 0; x <= 9; ++x) {
            // Equal factors from point to point make a straight line on the logarithmic axis.
            // Falling, x = 0 gives 0.8 and x = 9 gives 1.2e-4; rising swaps the two ends.
            const double rate = 0.8 * std::pow(1.2e-4 / 0.8, (rising ? 9 - x : x) / 9.0);
            // The interval must stay inside the four decades or the axis would grow: 0.8 * 1.1 =
            // 0.88 is below 1, and 1.2e-4 / 1.1 = 1.09e-4 is above 1e-4.
            curve.Points.push_back(
                {static_cast<double>(x), 10, 1000, rate, rate / 1.1, rate * 1.1});
        }
        data.Panels.push_back(testing::CurvesPanel("", {curve}));
        const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
        const FigureBox& plot = layout.Panels[0].Plot;
        // First whether the legend's centre is right of the plot's, then whether it is above it;
        // above means a smaller value, since places grow downwards.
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
    // The second panel is in the top row but has the legend below it, not a panel, so it must
    // carry its own x labels.
    EXPECT_TRUE(layout.Panels[1].XLabels);
    EXPECT_TRUE(layout.Panels[2].XLabels);
    for (std::size_t p = 0; p < 3; ++p) {
        const FigureBox& plot = layout.Panels[p].Plot;
        EXPECT_DOUBLE_EQ(plot.Width(), a.Width());
        EXPECT_DOUBLE_EQ(plot.Height(), a.Height());
        // The same value lies equally far from the left edge in each panel, which is what lets
        // inner panels go without labels.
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
    // The blank cell is named in the legend; the cell without errors has
    // its colour in the colour key, below the scale and apart from it.
    ASSERT_EQ(layout.Legend.size(), 1u);
    EXPECT_EQ(layout.Legend[0].Sample, FigureLegendSample::Blank);
    EXPECT_GT(layout.ZeroSwatch.Width(), 0);
    EXPECT_EQ(layout.ZeroSwatch.Left, layout.ColourBar.Left);
    EXPECT_GT(layout.ZeroSwatch.Top, layout.ColourBar.Bottom);
    EXPECT_GT(layout.LegendBox.Top, layout.ZeroSwatch.Bottom);
    EXPECT_LE(layout.LegendBox.Right, FigureWidthUnits);
}

TEST(FigureLayoutTest, RateAxisLeavesRoomAboveAndBelowEveryPoint) {
    // A rate of 1 (every decision wrong) and a lower bound right on
    // 10^-3: without room both would sit on the frame.
    FigureData data;
    data.Panels.push_back(testing::CurvesPanel(
        "", {{"", {Point(0, 1000, 1000, 0.99, 1), Point(5, 2, 1000, 1e-3, 7e-3)}, {}}}));
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(layout.DecadeLow, -3);
    EXPECT_EQ(layout.DecadeHigh, 0);
    EXPECT_LT(layout.RateLow, -3);
    EXPECT_GT(layout.RateHigh, 0);
    // Not more than the room asks: a point at each end stands exactly
    // FigureFrameClearance inside, to a rounding.
    const FigureBox& plot = layout.Panels[0].Plot;
    for (double rate : {1.0, 0.99, 2e-3, 1e-3, 7e-3}) {
        EXPECT_GE(layout.Y(0, rate) - plot.Top, FigureFrameClearance - 1e-6) << rate;
        EXPECT_GE(plot.Bottom - layout.Y(0, rate), FigureFrameClearance - 1e-6) << rate;
    }
    EXPECT_NEAR(layout.Y(0, 1.0) - plot.Top, FigureFrameClearance, 1e-6);
    EXPECT_NEAR(plot.Bottom - layout.Y(0, 1e-3), FigureFrameClearance, 1e-6);
    // Points clear of the decades keep the frame on them.
    FigureData clear = testing::HandWorkedFigure();
    const FigureLayout hand = LayOutFigure(clear.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(hand.RateLow, -4);
    EXPECT_EQ(hand.RateHigh, 0);
}

TEST(FigureLayoutTest, ArrowsOfCurvesAtOneValueStandApart) {
    // At x = 4 three curves saw no errors in as many decisions (one upper
    // bound), and a fourth has an error bar across their height; at x = 8
    // one arrow stands alone, high above the others' error bars.
    FigureData data;
    std::vector<CurveData> curves;
    for (int c = 0; c < 3; ++c)
        curves.push_back({"M = " + std::to_string(2 << c),
                          {Point(0, 50, 1000, 0.04, 0.06), Point(4, 0, 1000, 0, 3.7e-3),
                           c == 0 ? Point(8, 0, 1000, 0, 5e-3) : Point(8, 1, 100000, 1e-6, 5e-5)},
                          {}});
    curves.push_back({"wide", {Point(0, 60, 1000, 0.05, 0.07), Point(4, 2, 1000, 3e-4, 6e-3)}, {}});
    data.Panels.push_back(testing::CurvesPanel("", curves));
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    std::vector<double> shifts;
    for (std::size_t c = 0; c < 3; ++c)
        shifts.push_back(layout.ArrowShift[0][c][1]);
    std::sort(shifts.begin(), shifts.end());
    // None on the error bar's place, and each an arrow's width from the next.
    for (double shift : shifts)
        EXPECT_GE(std::fabs(shift), FigureArrowSpacing - 1e-9) << shift;
    EXPECT_GE(shifts[1] - shifts[0], FigureArrowSpacing - 1e-9);
    EXPECT_GE(shifts[2] - shifts[1], FigureArrowSpacing - 1e-9);
    EXPECT_EQ(layout.ArrowShift[0][0][2], 0.0);
    EXPECT_EQ(layout.ArrowShift[0][3][1], 0.0);  // an error bar stays

    // Eight arrows at the last value make room inside the frame.
    FigureData full;
    std::vector<CurveData> eight;
    for (int c = 0; c < 8; ++c)
        eight.push_back({"c" + std::to_string(c),
                         {Point(0, 5, 1000, 2e-3, 1e-2), Point(10, 0, 1000, 0, 3.7e-3)},
                         {}});
    full.Panels.push_back(testing::CurvesPanel("", eight));
    const FigureLayout crowded = LayOutFigure(full.Figure(PSK_FIGURE_PNG));
    std::vector<double> places;
    for (std::size_t c = 0; c < 8; ++c)
        places.push_back(crowded.X(0, 10) + crowded.ArrowShift[0][c][1]);
    std::sort(places.begin(), places.end());
    EXPECT_GT(places.front(), crowded.Panels[0].Plot.Left);
    EXPECT_LT(places.back(), crowded.Panels[0].Plot.Right);
    for (std::size_t k = 1; k < 8; ++k)
        EXPECT_GE(places[k] - places[k - 1], FigureArrowSpacing - 1e-9) << k;
}

TEST(FigureLayoutTest, NotesOfAPanelStayInItAndOutOfTheSharedLegend) {
    FigureData data = testing::ThreePanelGrid();
    for (std::size_t p = 0; p < 3; ++p)
        data.Panels[p].Curves[1].Note = std::to_string(p) + ".5 dB worse than theory";
    // A panel's own notes of its curves (the losses of its decisions) too,
    // one of them as long as a loss with an interval and a second field's
    // value, wider than half the figure: it is broken into lines that fit.
    data.Panels[2].Notes = {{"a: 0.2 dB worse than b", 0}};
    const std::string longNote =
        "PhaseLevels = 4, quantised: 0.60 dB (0.50 to 0.70) better than exact, far better";
    data.Panels[1].Notes = {{longNote, 0}};
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    for (const FigureLegendEntry& entry : layout.Legend)
        EXPECT_EQ(entry.Text.find("dB"), std::string::npos) << entry.Text;
    ASSERT_EQ(layout.Notes[2].size(), 2u);
    EXPECT_EQ(layout.Notes[2][1].Text, "a: 0.2 dB worse than b");
    EXPECT_EQ(layout.Notes[2][1].Sample, FigureLegendSample::Words);
    for (std::size_t p = 0; p < 3; ++p) {
        ASSERT_GE(layout.Notes[p].size(), 1u);
        EXPECT_EQ(layout.Notes[p][0].Text, std::to_string(p) + ".5 dB worse than theory");
        EXPECT_EQ(layout.Notes[p][0].Curve, 1u);
        const FigureBox& box = layout.NoteBoxes[p];
        const FigureBox& plot = layout.Panels[p].Plot;
        EXPECT_TRUE(box.Left > plot.Left && box.Right < plot.Right && box.Top > plot.Top &&
                    box.Bottom < plot.Bottom)
            << p;
    }
    std::string joined;
    for (std::size_t e = 1; e < layout.Notes[1].size(); ++e) {
        EXPECT_EQ(layout.Notes[1][e].Sample, FigureLegendSample::Words);
        joined += (joined.empty() ? "" : " ") + layout.Notes[1][e].Text;
    }
    EXPECT_GT(layout.Notes[1].size(), 2u);
    EXPECT_EQ(joined, longNote);
    // In a figure of one panel the note follows its curve's name.
    FigureData one = testing::TwoCurvesWithTheory();
    one.Panels[0].Curves[1].Note = "3.0 dB worse than theory";
    // and the panel's notes come last, after the theory's entry, in words
    // alone: a curve's line and marker beside one would make it read as one
    // more curve.
    one.Panels[0].Notes = {{"a: 0.2 dB better than b", 1}};
    const FigureLayout single = LayOutFigure(one.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(single.Legend[1].Text, "M = 4, 3.0 dB worse than theory");
    EXPECT_EQ(single.Legend[1].Sample, FigureLegendSample::Curve);
    ASSERT_GE(single.Legend.size(), 4u);
    EXPECT_EQ(single.Legend[2].Sample, FigureLegendSample::Theory);
    EXPECT_EQ(single.Legend.back().Text, "a: 0.2 dB better than b");
    EXPECT_EQ(single.Legend.back().Sample, FigureLegendSample::Words);
    EXPECT_TRUE(single.Notes[0].empty());
}

TEST(FigureLayoutTest, CategoriesStandEvenlySpacedUnderTheirNames) {
    FigureData data;
    data.XTitle = "PhaseLevels";
    data.XCategories = {"2", "4", "8"};
    data.Panels.push_back(testing::CurvesPanel(
        "", {{"", {Point(0, 1, 100, 0.005, 0.05), Point(1, 3, 100, 0.01, 0.08),
                   Point(2, 9, 100, 0.05, 0.15)},
              {}}}));
    const FigureLayout layout = LayOutFigure(data.Figure(PSK_FIGURE_PNG));
    EXPECT_DOUBLE_EQ(layout.XAxis.Low, -0.5);
    EXPECT_DOUBLE_EQ(layout.XAxis.High, 2.5);
    EXPECT_EQ(layout.XAxis.Ticks, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(layout.XAxis.TickLabel(2), "8");
    EXPECT_DOUBLE_EQ(layout.X(0, 1) - layout.X(0, 0), layout.X(0, 2) - layout.X(0, 1));
    // A value between categories or past them is no category's.
    data.Panels[0].Curves[0].Points[1].x = 1.5;
    EXPECT_EQ(CheckFigure(data.Figure(PSK_FIGURE_PNG)), "a value is no category's index");
    data.Panels[0].Curves[0].Points[1].x = 3;
    EXPECT_EQ(CheckFigure(data.Figure(PSK_FIGURE_PNG)), "a value is no category's index");

    // A map's vertical categories: cells of equal height.
    FigureData map = testing::MapWithBlankCell();
    map.YCategories = {"2", "8"};
    map.Panels[0].MapY = {0, 1};
    const FigureLayout cells = LayOutFigure(map.Figure(PSK_FIGURE_PNG));
    EXPECT_EQ(cells.MapYAxis.Ticks, (std::vector<double>{0, 1}));
    EXPECT_EQ(cells.MapYAxis.TickLabel(1), "8");
    EXPECT_DOUBLE_EQ(cells.MapYAxis.Low, -0.5);
    EXPECT_DOUBLE_EQ(cells.MapYAxis.High, 1.5);
}

}  // namespace
}  // namespace psk::figure
