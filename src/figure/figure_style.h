// The figures' style, shared by the layout and the drawing: colours, line
// widths and sizes in figure units, the legend's metrics, and which points
// and lines a curve shows.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "figure/figure_drawing.h"
#include "figure/figure_interface.h"
#include "figure_text.h"

namespace psk::figure {

struct FigureColour {
    double Red, Green, Blue;
};

constexpr FigureColour HexColour(unsigned hex) {
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0};
}

// Okabe and Ito's palette, told apart with any of the common colour
// vision deficiencies; curve i takes colour i and marker i.
constexpr unsigned CurvePalette[] = {0xE69F00, 0x56B4E9, 0x009E73, 0xF0E442,
                                     0x0072B2, 0xD55E00, 0xCC79A7, 0x000000};
enum class Marker { Circle, Square, TriangleUp, Diamond, TriangleDown, Cross, Plus, Star };
constexpr Marker CurveMarkers[] = {Marker::Circle,  Marker::Square,       Marker::TriangleUp,
                                   Marker::Diamond, Marker::TriangleDown, Marker::Cross,
                                   Marker::Plus,    Marker::Star};

constexpr unsigned InkColour = 0x000000;        // frame, ticks, text
constexpr unsigned GridColour = 0xDCDCDC;       // the decades and the ticks
constexpr unsigned MinorGridColour = 0xF0F0F0;  // 2..9 of each decade
constexpr unsigned NeutralColour = 0x555555;    // a theory that curves share; a family's arrow in the legend
constexpr unsigned LegendFrameColour = 0xB4B4B4;
// A map's cell without errors: a grey that the colour scale never takes,
// so that no such cell reads as the lowest rate.
constexpr unsigned ZeroCellColour = 0xC8C8C8;

constexpr double FrameWidth = 0.75 * PointUnits;
constexpr double GridWidth = 0.5 * PointUnits;
constexpr double CurveWidth = 1.1 * PointUnits;
constexpr double ErrorBarWidth = 0.75 * PointUnits;
constexpr double MajorTickLength = 3.5 * PointUnits;
constexpr double MinorTickLength = 2 * PointUnits;
constexpr double TickLabelGap = 3.5 * PointUnits;  // between a frame and its tick labels
constexpr double MarkerRadius = 2.4 * PointUnits;
constexpr double CapHalfWidth = 2 * PointUnits;
constexpr double ArrowHeadLength = 2.6 * PointUnits;
constexpr double ArrowHeadHalfWidth = 1.5 * PointUnits;
constexpr double TheoryDash[] = {5 * PointUnits, 2.5 * PointUnits};
// The approximation's dots: round caps on dashes of no length.
constexpr double ApproxDash[] = {0, 2.6 * PointUnits};

// A point without errors shows an arrow from its upper bound down by half
// a decade.
constexpr double ArrowFactor = 0.31622776601683794;  // 10^-1/2
constexpr double ArrowSpacing = FigureArrowSpacing;
constexpr double FrameClearance = FigureFrameClearance;

// The legend: a sample of the line or cell, then the text, one entry a row.
constexpr double LegendPadding = 4.5 * PointUnits;
constexpr double LegendSampleWidth = 18 * PointUnits;
constexpr double LegendGap = 4 * PointUnits;
constexpr double LegendRow = 1.45 * LegendTextSize;
constexpr double LegendInset = 5 * PointUnits;     // between the legend and the frame it sits in
constexpr double LegendEntryGap = 8 * PointUnits;  // between entries side by side

// A map's colour bar.
constexpr double ColourBarGap = 14 * PointUnits;  // between the map and the bar
constexpr double ColourBarWidth = 11 * PointUnits;
constexpr double ZeroSwatchGap = 6 * PointUnits;  // between the bar and the swatch below it

enum class PointShown { Nothing, Rate, NoErrors };

inline PointShown Shown(const psk_figure_point& point) {
    if (point.decided == 0) return PointShown::Nothing;
    return point.errors == 0 ? PointShown::NoErrors : PointShown::Rate;
}

using FigurePolyline = std::vector<std::pair<double, double>>;

// The measured line: runs of consecutive points that show a rate, as
// (x, rate); a point without a rate breaks it.
inline std::vector<FigurePolyline> MeasuredLines(const psk_figure_curve& curve) {
    std::vector<FigurePolyline> lines(1);
    for (std::size_t i = 0; i < curve.point_count; ++i) {
        const psk_figure_point& point = curve.points[i];
        if (Shown(point) == PointShown::Rate)
            lines.back().emplace_back(point.x, point.rate);
        else if (!lines.back().empty())
            lines.emplace_back();
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

// A theory's line: runs of consecutive points with a positive value.
inline std::vector<FigurePolyline> ValueLines(const psk_figure_curve& curve, const double* values) {
    std::vector<FigurePolyline> lines(1);
    for (std::size_t i = 0; values != nullptr && i < curve.point_count; ++i) {
        const double value = values[i];
        if (std::isfinite(value) && value > 0)
            lines.back().emplace_back(curve.points[i].x, value);
        else if (!lines.back().empty())
            lines.emplace_back();
    }
    if (lines.back().empty()) lines.pop_back();
    return lines;
}

inline std::vector<FigurePolyline> TheoryLines(const psk_figure_curve& curve) {
    return ValueLines(curve, curve.theory);
}

inline std::vector<FigurePolyline> ApproxLines(const psk_figure_curve& curve) {
    return ValueLines(curve, curve.theory_approx);
}

// A map's colour at t (0 the lowest decade, 1 the highest): viridis, a
// sequential map that stays ordered in lightness and for colour-blind
// eyes, interpolated between nine of its colours.
constexpr unsigned ViridisStops[] = {0x440154, 0x472D7B, 0x3B528B, 0x2C728E, 0x21918C,
                                     0x28AE80, 0x5EC962, 0xADDC30, 0xFDE725};
constexpr std::size_t ViridisStopCount = sizeof ViridisStops / sizeof ViridisStops[0];

inline FigureColour Viridis(double t) {
    t = std::fmin(1.0, std::fmax(0.0, t));
    const double position = t * (ViridisStopCount - 1);
    const std::size_t below =
        std::min<std::size_t>(static_cast<std::size_t>(position), ViridisStopCount - 2);
    const double share = position - static_cast<double>(below);
    const FigureColour a = HexColour(ViridisStops[below]), b = HexColour(ViridisStops[below + 1]);
    return {a.Red + share * (b.Red - a.Red), a.Green + share * (b.Green - a.Green),
            a.Blue + share * (b.Blue - a.Blue)};
}

}  // namespace psk::figure
