/*
 * Draws measured error rates with their confidence bars, and the theory's rates if given, over a
 * logarithmic rate axis. ChoosePlotScale first turns the data into whole decades and a value
 * range, and the axes, the theory line and the points then take their pixels from PlotColumn and
 * PlotRow with that one scale, so they agree. Points are drawn after the theory and cover it where
 * they meet. The legend's loss figure comes from the rates themselves, not from pixels: LossAtRate
 * finds where each curve falls below a rate and subtracts the two places.
 */
#include "render/rate_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model/error_rate.h"
#include "render/font8x8.h"
#include "render/screen_layout.h"

namespace psk {

namespace {

// Limits how far tiny theory rates can stretch the axis: a rate of 1e-40 would otherwise squeeze
// the measured points into its top few decades.
constexpr int LowestDecade = -15;
constexpr int TitleRow = 4;
constexpr int LineStep = 10;
constexpr int TextColumns = ScreenWidth / FontGlyphSize - 2;  // a character's margin each side
constexpr int TickLength = 5;
constexpr int MinorTickLength = 2;
constexpr int MaxMinorDecades = 6;
constexpr int MaxValueLabels = 12;
constexpr int CapHalfWidth = 3;
constexpr int LegendRow = 456;
constexpr int TheoryLegendRow = 468;
constexpr int ColourTheory = 14;  // yellow

int TextWidth(const std::string& text) {
    return static_cast<int>(text.size()) * FontGlyphSize;
}

// Positive decades need no case, as ChoosePlotScale caps the top at 0; -3 gives "1e-3".
std::string DecadeLabel(int decade) {
    switch (decade) {
    case 0:
        return "1";
    case -1:
        return "0.1";
    case -2:
        return "0.01";
    default:
        return "1e" + std::to_string(decade);
    }
}

// The title: what is plotted, the runs, and the fixed parameters in as many
// lines as they need.
void DrawTitle(Surface& surface, const RatePlot& plot) {
    std::vector<std::string> lines{plot.Title, plot.RunsLine};
    std::string line;
    for (const std::string& entry : plot.Fixed) {
        // The extra 1 is the joining space: with 78 columns, a line of 70 takes an entry of 7 but
        // not of 8. An entry is not split, so one longer than a line gets a line of its own and
        // runs past the margin.
        if (!line.empty() && static_cast<int>(line.size() + 1 + entry.size()) > TextColumns) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + entry;
    }
    lines.push_back(line);
    surface.SetPenColour(ColourGreen);
    for (std::size_t i = 0; i < lines.size(); ++i)
        surface.DrawTextAt(FontGlyphSize, TitleRow + static_cast<int>(i) * LineStep,
                           lines[i].c_str());
}

void DrawRateAxis(Surface& surface, const PlotScale& scale) {
    surface.SetPenColour(ColourGreen);
    const bool minor = scale.HighDecade - scale.LowDecade <= MaxMinorDecades;
    for (int decade = scale.LowDecade; decade <= scale.HighDecade; ++decade) {
        // The bottom decade lands on the frame's lower edge and the top one on its upper edge,
        // which is why neither gets a dotted line below.
        const int y = PlotRow(scale, std::pow(10.0, decade));
        // Ticks stop short of the frame, which stays white.
        surface.DrawLine(PlotFrameLeft - TickLength, y, PlotFrameLeft - 1, y);
        const std::string label = DecadeLabel(decade);
        surface.DrawTextAt(PlotFrameLeft - TickLength - 2 - TextWidth(label),
                           y - FontGlyphSize / 2, label.c_str());
        // A dotted line across, as the picture's baselines.
        if (decade > scale.LowDecade && decade < scale.HighDecade) {
            for (int x = PlotFrameLeft + 4; x < PlotFrameRight; x += 4)
                surface.PutPixel(x, y, ColourGreen);
        }
        // Multiples of the top decade lie above the frame, where PlotRow would clamp them all onto
        // its upper edge.
        if (!minor || decade == scale.HighDecade) continue;
        for (int m = 2; m <= 9; ++m) {
            // The spacing is logarithmic: the tick for 2 stands 0.30 of a decade up, the one for 5
            // at 0.70.
            const int ym = PlotRow(scale, m * std::pow(10.0, decade));
            surface.DrawLine(PlotFrameLeft - MinorTickLength, ym, PlotFrameLeft - 1, ym);
        }
    }
    surface.DrawTextAt(FontGlyphSize, PlotFrameTop - 12, "error rate");
}

void DrawValueAxis(Surface& surface, const PlotScale& scale, const RatePlot& plot) {
    surface.SetPenColour(ColourGreen);
    // Every value, or every step-th one so that the labels stay apart.
    const int count = static_cast<int>(plot.Points.size());
    int step = 1;
    for (int s : {1, 2, 5, 10, 20, 50}) {
        step = s;
        // The quotient is the number of labels, rounded up: 51 values give 51, 26 and then 11
        // labels, so the step is 5. Beyond 600 values the step stays 50 and there are more than 12
        // labels.
        if ((count + s - 1) / s <= MaxValueLabels) break;
    }
    for (int i = 0; i < count; ++i) {
        const int value = plot.Points[i].Value;
        const int x = PlotColumn(scale, value);
        const bool labelled = i % step == 0;
        surface.DrawLine(x, PlotFrameBottom + 1, x,
                         PlotFrameBottom + (labelled ? TickLength : MinorTickLength));
        if (!labelled) continue;
        const std::string label = std::to_string(value);
        surface.DrawTextAt(x - TextWidth(label) / 2 + 1, PlotFrameBottom + TickLength + 3,
                           label.c_str());
    }
    const int middle = (PlotFrameLeft + PlotFrameRight) / 2;
    surface.DrawTextAt(middle - TextWidth(plot.AxisName) / 2, PlotFrameBottom + 24,
                       plot.AxisName.c_str());
}

void DrawSquare(Surface& surface, int x, int y) {
    for (int dy = -2; dy <= 2; ++dy)
        surface.DrawLine(x - 2, y + dy, x + 2, y + dy);
}

// The tip points down, since y grows downwards: the rate lies somewhere below the mark. Like
// DrawSquare, it uses the pen colour its caller has set.
void DrawTriangle(Surface& surface, int x, int y) {
    surface.DrawLine(x - 4, y - 3, x + 4, y - 3);
    surface.DrawLine(x - 4, y - 3, x, y + 4);
    surface.DrawLine(x + 4, y - 3, x, y + 4);
}

void DrawPoints(Surface& surface, const PlotScale& scale, const RatePlot& plot) {
    surface.SetPenColour(ColourWhite);
    for (const RatePoint& point : plot.Points) {
        // Without decided symbols there is no rate to show; ChoosePlotScale and LossAtRate leave
        // such points out too.
        if (point.Decided == 0) continue;
        const RateInterval interval = WilsonInterval(point.Errors, point.Decided);
        const int x = PlotColumn(scale, point.Value);
        const int high = PlotRow(scale, interval.High);
        // A lower bound of 0 lies below every decade: the bar runs to the edge.
        const int low = interval.Low > 0 ? PlotRow(scale, interval.Low) : PlotFrameBottom;
        surface.DrawLine(x, high, x, low);
        surface.DrawLine(x - CapHalfWidth, high, x + CapHalfWidth, high);
        // The lower cap marks a real bound, so a bar that merely runs to the edge has none.
        if (interval.Low > 0) surface.DrawLine(x - CapHalfWidth, low, x + CapHalfWidth, low);
        if (point.Errors > 0) {
            DrawSquare(surface, x, PlotRow(scale, interval.Rate));
        } else {
            // A rate of 0 has no place on a logarithmic axis, so the mark sits at the upper bound
            // instead.
            DrawTriangle(surface, x, high);
        }
    }
}

// A line from each theory rate to the next one, both within the scale.
void DrawTheory(Surface& surface, const PlotScale& scale, const RatePlot& plot) {
    const double lowest = std::pow(10.0, scale.LowDecade);
    surface.SetPenColour(ColourTheory);
    for (std::size_t i = 1; i < plot.Theory.size() && i < plot.Points.size(); ++i) {
        const std::optional<double>& a = plot.Theory[i - 1];
        const std::optional<double>& b = plot.Theory[i];
        // PlotRow would clamp a rate below the scale to the bottom edge and the line would show a
        // rate that is not there. A missing rate therefore breaks the line on both sides of it.
        if (!a || !b || *a < lowest || *b < lowest) continue;
        surface.DrawLine(PlotColumn(scale, plot.Points[i - 1].Value), PlotRow(scale, *a),
                         PlotColumn(scale, plot.Points[i].Value), PlotRow(scale, *b));
    }
}

std::string LossText(const RatePlot& plot) {
    const std::optional<double> loss = LossAtRate(plot);
    // The level in both texts is fixed, while LossAtRate relies on the default rate of
    // FallsBelowAt: change them together.
    if (!loss) return "loss at 1e-3: not reached";
    char text[48];
    std::snprintf(text, sizeof text, "loss at 1e-3: %.1f dB", *loss);
    return text;
}

void DrawLegend(Surface& surface, const RatePlot& plot) {
    surface.SetPenColour(ColourWhite);
    DrawSquare(surface, 92, LegendRow + 3);
    DrawTriangle(surface, 372, LegendRow + 3);
    surface.SetPenColour(ColourGreen);
    surface.DrawTextAt(104, LegendRow, "errors/decided, 95 % interval");
    surface.DrawTextAt(384, LegendRow, "no error: upper bound");
    // The loss needs a theory curve to compare with, so the whole second row goes when there is
    // none.
    if (plot.Theory.empty()) return;
    surface.SetPenColour(ColourTheory);
    surface.DrawLine(86, TheoryLegendRow + 3, 98, TheoryLegendRow + 3);
    surface.SetPenColour(ColourGreen);
    surface.DrawTextAt(104, TheoryLegendRow, "theory (ideal DPSK detection)");
    surface.DrawTextAt(384, TheoryLegendRow, LossText(plot).c_str());
}

}  // namespace

PlotScale ChoosePlotScale(const RatePlot& plot) {
    // 0 stands for "no rate seen yet", which works because only rates above 0 are meant to be
    // collected.
    double smallest = 0;
    double largest = 0;
    for (const RatePoint& point : plot.Points) {
        if (point.Decided == 0) continue;
        const RateInterval interval = WilsonInterval(point.Errors, point.Decided);
        // A lower bound of 0 has no logarithm, so the upper bound stands in for it.
        const double bottom = interval.Low > 0 ? interval.Low : interval.High;
        smallest = smallest == 0 ? bottom : std::min(smallest, bottom);
        largest = std::max(largest, interval.High);
    }
    // The theory's rates are shown as well, down to the lowest decade.
    for (const std::optional<double>& theory : plot.Theory) {
        // Written as a negated comparison so that a NaN is skipped as well.
        if (!theory || !(*theory > 0)) continue;
        smallest = smallest == 0 ? *theory : std::min(smallest, *theory);
        largest = std::max(largest, *theory);
    }
    PlotScale scale{-3, 0, 0, 0};
    if (largest > 0) {
        // Rounded outwards to whole decades: rates from 0.003 to 0.2 have logarithms -2.52 and
        // -0.70, giving decades -3 to 0.
        scale.HighDecade = std::min(0, static_cast<int>(std::ceil(std::log10(largest))));
        scale.LowDecade =
            std::max(LowestDecade, static_cast<int>(std::floor(std::log10(smallest))));
        // PlotRow divides by the difference of the decades, so there must be at least one. If the
        // only rate is 0.1, both come out as -1 and the low one becomes -2.
        if (scale.LowDecade >= scale.HighDecade) scale.LowDecade = scale.HighDecade - 1;
    }
    if (!plot.Points.empty()) {
        // The ends are taken from the order of the points, not searched for: a value outside the
        // first and last would be drawn beyond the margins.
        scale.FirstValue = plot.Points.front().Value;
        scale.LastValue = plot.Points.back().Value;
    }
    return scale;
}

int PlotColumn(const PlotScale& scale, int value) {
    // A single value goes to the middle, which also avoids dividing by zero.
    if (scale.LastValue == scale.FirstValue) return (PlotFrameLeft + PlotFrameRight) / 2;
    const int width = PlotFrameRight - PlotFrameLeft - 2 * PlotValueMargin;
    const double part =
        static_cast<double>(value - scale.FirstValue) / (scale.LastValue - scale.FirstValue);
    return PlotFrameLeft + PlotValueMargin + static_cast<int>(std::lround(part * width));
}

// On a scale from -3 to 0 a rate of 0.01 stands a third of the way up. Rates off the scale are
// held at the nearer edge, and 0, whose logarithm is minus infinity, at the bottom.
int PlotRow(const PlotScale& scale, double rate) {
    const double part = (std::log10(rate) - scale.LowDecade) / (scale.HighDecade - scale.LowDecade);
    const double clamped = std::clamp(part, 0.0, 1.0);
    return PlotFrameBottom -
           static_cast<int>(std::lround(clamped * (PlotFrameBottom - PlotFrameTop)));
}

// Coordinates here are screen pixels, so the surface must have no clip rectangle set that shifts
// the origin.
void DrawRatePlot(Surface& surface, const RatePlot& plot) {
    const PlotScale scale = ChoosePlotScale(plot);
    surface.SetBackground(ColourBlue);
    DrawTitle(surface, plot);
    surface.SetPenColour(ColourWhite);
    surface.DrawRectangle(PlotFrameLeft, PlotFrameTop, PlotFrameRight, PlotFrameBottom);
    DrawRateAxis(surface, scale);
    DrawValueAxis(surface, scale, plot);
    DrawTheory(surface, scale, plot);
    DrawPoints(surface, scale, plot);
    DrawLegend(surface, plot);
}

std::optional<double> FallsBelowAt(const std::vector<std::pair<double, double>>& curve,
                                   double rate) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto [x0, r0] = curve[i - 1];
        const auto [x1, r1] = curve[i];
        // Only the first fall counts. A drop straight to 0 is passed over, since log10(0) would
        // spoil the interpolation; an empty curve or one that starts below the rate and stays
        // there gives no result.
        if (!(r0 >= rate && r1 < rate && r1 > 0)) continue;
        // Straight line in log10 of the rate: from 1e-2 at 6 to 1e-4 at 8, the rate 1e-3 is half
        // way, at 7.
        const double part = (std::log10(r0) - std::log10(rate)) / (std::log10(r0) - std::log10(r1));
        return x0 + part * (x1 - x0);
    }
    return std::nullopt;
}

std::optional<double> LossAtRate(const RatePlot& plot) {
    std::vector<std::pair<double, double>> measured;
    std::vector<std::pair<double, double>> theory;
    for (std::size_t i = 0; i < plot.Points.size(); ++i) {
        const RatePoint& point = plot.Points[i];
        // An undecided point is dropped from the measured curve only, so its neighbours are joined
        // across the gap.
        if (point.Decided > 0)
            measured.push_back(
                {point.Value, static_cast<double>(point.Errors) / static_cast<double>(point.Decided)});
        if (i < plot.Theory.size() && plot.Theory[i]) theory.push_back({point.Value, *plot.Theory[i]});
    }
    const std::optional<double> at = FallsBelowAt(measured);
    const std::optional<double> ideal = FallsBelowAt(theory);
    if (!at || !ideal) return std::nullopt;
    // Positive when the measurement needs the higher value: 9.5 against 8.0 gives 1.5.
    return *at - *ideal;
}

}  // namespace psk
