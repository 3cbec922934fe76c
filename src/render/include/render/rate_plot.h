// The plot of a sweep: error rate on a logarithmic axis against the
// varied field, drawn with the picture's surface, font and colours.
//
// What is plotted comes in a RatePlot: the title's lines, the fixed
// parameters, the name of the value axis and per point its value and
// counts; whoever ran the sweep fills it.
//
// Layout (screen pixels, 640 x 480, blue background): the title, the runs,
// seed and fixed parameters in green at the top; a white frame from
// (PlotFrameLeft, PlotFrameTop) to (PlotFrameRight, PlotFrameBottom); the
// decades of the error rate as green ticks, labels and dotted lines, the
// field's values as green ticks and labels below; a legend at the bottom.
// Every point with decided symbols is a white bar from the lower to the
// upper bound of its 95 % interval with short caps, and a filled 5 x 5
// square at its rate; a point without errors has no rate to show and gets a
// white triangle pointing down at its upper bound instead. A point with
// nothing decided is left out. With a theory, its rates are a yellow line
// from point to point (broken where it has none), with a second legend
// line that names it and states the loss of the measured rates against it
// at an error rate of 10^-3, where both cross it.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "render/surface.h"

namespace psk {

// One point: the value of the varied field and its counts.
struct RatePoint {
    int Value;
    std::uint64_t Errors;
    std::uint64_t Decided;
};

struct RatePlot {
    std::string Title;               // the first line
    std::string RunsLine;            // the second: runs, seed, share
    std::vector<std::string> Fixed;  // "Name=value" of every fixed parameter, in as many lines as they need
    std::string AxisName;            // below the value axis
    std::vector<RatePoint> Points;   // in the order of their values
    // The theory's rate at each point, or nothing there; empty: no theory.
    std::vector<std::optional<double>> Theory;
};

constexpr double LossRate = 1e-3;

// Where a curve of (value, rate) points, in the order of their values,
// first falls from LossRate or above to below it, interpolated linearly
// in the value and the rate's logarithm between two points with rates
// above 0. Nothing when it does not.
std::optional<double> FallsBelowAt(const std::vector<std::pair<double, double>>& curve,
                                   double rate = LossRate);

// The value at which the measured rates fall below LossRate less the one
// at which the theory does, when both do.
std::optional<double> LossAtRate(const RatePlot& plot);

constexpr int PlotFrameLeft = 80;
constexpr int PlotFrameTop = 60;
constexpr int PlotFrameRight = 610;
constexpr int PlotFrameBottom = 410;
constexpr int PlotValueMargin = 20;  // from the frame to the first and last value

// The rates shown: the decades 10^LowDecade (bottom edge of the frame) to
// 10^HighDecade (top edge), just wide enough for every bound and rate, at
// most 10^0 at the top and at least one decade; and the first and last value
// of the varied field.
struct PlotScale {
    int LowDecade;
    int HighDecade;
    int FirstValue;
    int LastValue;
};
PlotScale ChoosePlotScale(const RatePlot& plot);

// Screen column of a value of the varied field (the middle for one value)
// and screen row of a rate > 0 within the scale.
int PlotColumn(const PlotScale& scale, int value);
int PlotRow(const PlotScale& scale, double rate);

// The whole plot into a new surface.
void DrawRatePlot(Surface& surface, const RatePlot& plot);

}  // namespace psk
