// The checks of a figure and its layout: the axes' ranges and ticks, the
// grid of panels, the legend's entries, size and place, the colour bar.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "figure/figure_drawing.h"
#include "figure_style.h"
#include "figure_text.h"

namespace psk::figure {

namespace {

// Below the figure's title, the band of a panel's title above its frame,
// and the gaps between the panels of a grid.
constexpr double GridTop = 92;
constexpr double PanelTitleBand = 48;
constexpr double PanelGapX = 50;
constexpr double PanelGapY = 45;
// Between a map's colour bar and the legend below it, and the right
// margin of the strip they share.
constexpr double LegendBesideGap = 40;
constexpr double PageMargin = 30;
// A legend in rows above a grid: its top, and its gap to the panels.
constexpr double LegendAboveTop = 84;
constexpr double LegendAboveGap = 4;
// About one tick label per this many units of an axis.
constexpr double TickSpacing = 150;
// A map labels each of at most this many values of an axis; more get
// evenly stepped ticks.
constexpr std::size_t MaxValueTicks = 10;
// Values of a map's axis that differ by less than this are one.
constexpr double ValueTolerance = 1e-9;

std::string CheckCurve(const psk_figure_curve& curve) {
    if (curve.point_count > 0 && curve.points == nullptr) return "a curve has no points";
    for (std::size_t i = 0; i < curve.point_count; ++i) {
        const psk_figure_point& p = curve.points[i];
        if (!std::isfinite(p.x)) return "a point's value is not a finite number";
        if (p.errors > p.decided) return "a point has more errors than decisions";
        if (p.decided > 0) {
            const bool drawable = std::isfinite(p.low) && std::isfinite(p.rate) &&
                                  std::isfinite(p.high) && p.low >= 0 && p.low <= p.rate &&
                                  p.rate <= p.high && p.high > 0 && (p.errors == 0 || p.rate > 0);
            if (!drawable) return "a point's rate and interval are not 0 <= low <= rate <= high";
        }
        if (curve.theory != nullptr && !std::isnan(curve.theory[i]) &&
            !(std::isfinite(curve.theory[i]) && curve.theory[i] >= 0))
            return "a theory value is negative or infinite";
    }
    return {};
}

std::string CheckCategories(const psk_figure_categories& categories) {
    if (categories.count > 0 && categories.labels == nullptr) return "an axis of categories has no labels";
    for (std::size_t i = 0; i < categories.count; ++i)
        if (categories.labels[i] == nullptr) return "a category has no label";
    return {};
}

// On an axis of categories a value is the index of one.
bool IsCategory(const psk_figure_categories& categories, double value) {
    return categories.count == 0 ||
           (value >= 0 && value < static_cast<double>(categories.count) && value == std::round(value));
}

bool StrictlyIncreasing(const double* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
        if (i > 0 && !(values[i] > values[i - 1])) return false;
    }
    return true;
}

std::string CheckMap(const psk_figure_map& map) {
    if (map.x_count == 0 || map.y_count == 0 || map.x == nullptr || map.y == nullptr ||
        map.rates == nullptr)
        return "a map has no cells";
    if (!StrictlyIncreasing(map.x, map.x_count) || !StrictlyIncreasing(map.y, map.y_count))
        return "a map's values are not finite and increasing";
    for (std::size_t i = 0; i < map.x_count * map.y_count; ++i) {
        const double rate = map.rates[i];
        if (!std::isnan(rate) && !(std::isfinite(rate) && rate >= 0))
            return "a map's rate is negative or infinite";
    }
    return {};
}

// The exponents of the decades that hold every value from `low` to `high`
// (positive), at least one decade; -3..0 without values.
void CoverDecades(double low, double high, int& first, int& last) {
    if (!(low <= high)) {
        first = -3;
        last = 0;
        return;
    }
    // A value a rounding away from a power of ten lies on it.
    first = static_cast<int>(std::floor(std::log10(low) + 1e-9));
    last = static_cast<int>(std::ceil(std::log10(high) - 1e-9));
    if (last <= first) last = first + 1;
}

// The fewest digits after the point (up to 3) that show every value.
int DecimalsFor(const std::vector<double>& values) {
    for (int decimals = 0; decimals < 3; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        bool exact = true;
        for (double v : values)
            if (std::fabs(std::round(v * scale) - v * scale) > 1e-6) exact = false;
        if (exact) return decimals;
    }
    return 3;
}

// Ticks at the multiples of 1, 2, 2.5 or 5 times a power of ten, the
// smallest step that gives at most one tick per TickSpacing units of an
// axis `length` long; whole steps only when the values are whole.
void StepTicks(FigureLinearAxis& axis, double length, bool whole) {
    const double target = std::max(3.0, std::floor(length / TickSpacing));
    const double span = axis.High - axis.Low;
    constexpr double Mantissas[] = {1, 2, 2.5, 5};
    for (int e = static_cast<int>(std::floor(std::log10(span / target))) - 1;; ++e) {
        for (double m : Mantissas) {
            if (whole && (e < 0 || (e == 0 && m == 2.5))) continue;
            // Decimal steps are divided by a power of ten, so that 3 x 0.1
            // comes out as 0.3.
            const double power = std::pow(10.0, std::abs(e));
            const double step = e < 0 ? m / power : m * power;
            const double first = std::ceil(axis.Low / step - 1e-9);
            const double last = std::floor(axis.High / step + 1e-9);
            if (last - first + 1 > target) continue;
            axis.Ticks.clear();
            for (double k = first; k <= last; ++k)
                // + 0 turns a tick of -0 into 0.
                axis.Ticks.push_back((e < 0 ? k * m / power : k * m * power) + 0.0);
            axis.Decimals = std::max(0, -e + (m == 2.5 ? 1 : 0));
            return;
        }
    }
}

bool AllWhole(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return v == std::round(v); });
}

// Ticks at every category, each labelled with its name.
void CategoryTicks(FigureLinearAxis& axis, const psk_figure_categories& categories) {
    axis.Ticks.clear();
    axis.Labels.clear();
    for (std::size_t i = 0; i < categories.count; ++i) {
        axis.Ticks.push_back(static_cast<double>(i));
        axis.Labels.push_back(categories.labels[i]);
    }
}

// A curves' horizontal axis: every point's value, with a margin; or every
// category, half a step beyond the first and the last.
FigureLinearAxis CurvesXAxis(const psk_figure& figure, double length) {
    if (figure.x_categories.count > 0) {
        FigureLinearAxis axis;
        axis.Low = -0.5;
        axis.High = static_cast<double>(figure.x_categories.count) - 0.5;
        CategoryTicks(axis, figure.x_categories);
        return axis;
    }
    std::vector<double> values;
    for (std::size_t p = 0; p < figure.panel_count; ++p)
        for (std::size_t c = 0; c < figure.panels[p].curve_count; ++c) {
            const psk_figure_curve& curve = figure.panels[p].curves[c];
            for (std::size_t i = 0; i < curve.point_count; ++i)
                values.push_back(curve.points[i].x);
        }
    FigureLinearAxis axis;
    if (values.empty()) {
        axis.Low = 0;
        axis.High = 1;
    } else {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        const double margin = *high > *low ? FigureXMargin * (*high - *low) : 1;
        axis.Low = *low - margin;
        axis.High = *high + margin;
    }
    StepTicks(axis, length, AllWhole(values));
    return axis;
}

// A map's axis: its cells centre on the values and meet halfway between
// them; the end cells are as wide as their neighbours, a lone one 1 wide.
// Up to MaxValueTicks values are each labelled.
FigureLinearAxis MapAxis(const psk_figure& figure, bool vertical, double length) {
    std::vector<double> values;
    FigureLinearAxis axis;
    axis.Low = std::numeric_limits<double>::infinity();
    axis.High = -axis.Low;
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_map& map = *figure.panels[p].map;
        const double* v = vertical ? map.y : map.x;
        const std::size_t n = vertical ? map.y_count : map.x_count;
        const double below = n > 1 ? (v[1] - v[0]) / 2 : 0.5;
        const double above = n > 1 ? (v[n - 1] - v[n - 2]) / 2 : 0.5;
        axis.Low = std::min(axis.Low, v[0] - below);
        axis.High = std::max(axis.High, v[n - 1] + above);
        for (std::size_t i = 0; i < n; ++i)
            if (std::none_of(values.begin(), values.end(),
                             [&](double seen) { return std::fabs(seen - v[i]) < ValueTolerance; }))
                values.push_back(v[i]);
    }
    const psk_figure_categories& categories = vertical ? figure.y_categories : figure.x_categories;
    if (categories.count > 0) {
        CategoryTicks(axis, categories);
    } else if (values.size() <= MaxValueTicks) {
        std::sort(values.begin(), values.end());
        axis.Ticks = values;
        axis.Decimals = DecimalsFor(values);
    } else {
        StepTicks(axis, length, AllWhole(values));
    }
    return axis;
}

// The decades of a curves' rate axis: every rate, interval and the tip of
// every arrow, and the theory down to one decade below the lowest of
// those (a theory falling further runs out of the frame).
void CurvesDecades(const psk_figure& figure, int& first, int& last) {
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    double low = Infinity, high = -Infinity, theoryLow = Infinity, theoryHigh = -Infinity;
    auto take = [](double v, double& below, double& above) {
        if (v > 0) {
            below = std::min(below, v);
            above = std::max(above, v);
        }
    };
    for (std::size_t p = 0; p < figure.panel_count; ++p)
        for (std::size_t c = 0; c < figure.panels[p].curve_count; ++c) {
            const psk_figure_curve& curve = figure.panels[p].curves[c];
            for (std::size_t i = 0; i < curve.point_count; ++i) {
                const psk_figure_point& point = curve.points[i];
                switch (Shown(point)) {
                case PointShown::Rate:
                    take(point.low, low, high);
                    take(point.rate, low, high);
                    take(point.high, low, high);
                    break;
                case PointShown::NoErrors:
                    take(point.high, low, high);
                    take(point.high * ArrowFactor, low, high);
                    break;
                case PointShown::Nothing:
                    break;
                }
                if (curve.theory != nullptr && std::isfinite(curve.theory[i]))
                    take(curve.theory[i], theoryLow, theoryHigh);
            }
        }
    if (low <= high && theoryLow <= theoryHigh) {
        int measuredFirst = 0, measuredLast = 0;
        CoverDecades(low, high, measuredFirst, measuredLast);
        const double theoryFloor = std::max(theoryLow, std::pow(10.0, measuredFirst - 1));
        CoverDecades(std::min(low, theoryFloor), std::max(high, theoryHigh), first, last);
    } else if (low <= high) {
        CoverDecades(low, high, first, last);
    } else {
        CoverDecades(theoryLow, theoryHigh, first, last);
    }
}

// The rate axis's ends: the decades of CurvesDecades, reaching further
// where a marker, cap or arrow tip would stand closer than FrameClearance
// to the frame. The room is a share of the axis's span, which the room
// itself widens: a few rounds settle it.
void PadRateAxis(const psk_figure& figure, FigureLayout& layout) {
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    double low = Infinity, high = -Infinity;
    auto take = [&](double rate, double reach) {
        if (rate <= 0) return;
        low = std::min(low, std::log10(rate) - reach);
        high = std::max(high, std::log10(rate) + reach);
    };
    const double height = layout.Panels[0].Plot.Height();
    layout.RateLow = layout.DecadeLow;
    layout.RateHigh = layout.DecadeHigh;
    for (int round = 0; round < 8; ++round) {
        // FrameClearance in decades at the axis's present span.
        const double room = FrameClearance / height * (layout.RateHigh - layout.RateLow);
        low = Infinity;
        high = -Infinity;
        for (std::size_t p = 0; p < figure.panel_count; ++p)
            for (std::size_t c = 0; c < figure.panels[p].curve_count; ++c) {
                const psk_figure_curve& curve = figure.panels[p].curves[c];
                for (std::size_t i = 0; i < curve.point_count; ++i) {
                    const psk_figure_point& point = curve.points[i];
                    if (Shown(point) == PointShown::Rate) {
                        take(point.low, room);
                        take(point.rate, room);
                        take(point.high, room);
                    } else if (Shown(point) == PointShown::NoErrors) {
                        take(point.high, room);
                        take(point.high * ArrowFactor, room);
                    }
                }
            }
        if (!(low <= high)) return;
        layout.RateLow = std::min<double>(layout.DecadeLow, low);
        layout.RateHigh = std::max<double>(layout.DecadeHigh, high);
    }
}

// The decades of a map's colour scale: its positive rates.
void MapDecades(const psk_figure& figure, int& first, int& last) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_map& map = *figure.panels[p].map;
        for (std::size_t i = 0; i < map.x_count * map.y_count; ++i)
            if (map.rates[i] > 0) {
                low = std::min(low, map.rates[i]);
                high = std::max(high, map.rates[i]);
            }
    }
    CoverDecades(low, high, first, last);
}

const char* TextOf(const char* text) {
    return text != nullptr ? text : "";
}

// Whether each panel's curves all have one theory, at the same values,
// with more than one curve somewhere.
bool TheoryIsShared(const psk_figure& figure) {
    bool several = false;
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_panel& panel = figure.panels[p];
        several = several || panel.curve_count > 1;
        for (std::size_t c = 0; c < panel.curve_count; ++c) {
            const psk_figure_curve &first = panel.curves[0], &curve = panel.curves[c];
            if (curve.theory == nullptr || curve.point_count != first.point_count) return false;
            for (std::size_t i = 0; i < curve.point_count; ++i) {
                const double a = first.theory[i], b = curve.theory[i];
                if (curve.points[i].x != first.points[i].x ||
                    !(a == b || (std::isnan(a) && std::isnan(b))))
                    return false;
            }
        }
    }
    return several;
}

std::vector<FigureLegendEntry> LegendEntries(const psk_figure& figure, bool map, bool shared) {
    std::vector<FigureLegendEntry> entries;
    bool blank = false;
    std::size_t curves = 0;
    std::vector<std::string> labels;
    std::vector<bool> theories, arrows;
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_panel& panel = figure.panels[p];
        if (map) {
            for (std::size_t i = 0; i < panel.map->x_count * panel.map->y_count; ++i)
                blank = blank || std::isnan(panel.map->rates[i]);
            continue;
        }
        curves = std::max(curves, panel.curve_count);
        for (std::size_t c = 0; c < panel.curve_count; ++c) {
            const psk_figure_curve& curve = panel.curves[c];
            // Curve c is the same in every panel; its first label names it.
            if (labels.size() <= c) {
                labels.resize(c + 1);
                theories.resize(c + 1);
                arrows.resize(c + 1);
            }
            if (labels[c].empty() && curve.label != nullptr) labels[c] = curve.label;
            // In a figure of one panel its notes are said in the legend.
            const std::string note = TextOf(curve.note);
            if (figure.panel_count == 1 && !note.empty())
                labels[c] += (labels[c].empty() ? "" : ", ") + note;
            theories[c] = theories[c] || !TheoryLines(curve).empty();
            for (std::size_t i = 0; i < curve.point_count; ++i)
                arrows[c] = arrows[c] || Shown(curve.points[i]) == PointShown::NoErrors;
        }
    }
    if (map) {
        if (blank) entries.push_back({FigureLegendSample::Blank, 0, "nothing decided", {}});
        return entries;
    }
    std::vector<std::size_t> theoryColours, arrowColours;
    for (std::size_t c = 0; c < curves; ++c) {
        if (theories[c]) theoryColours.push_back(c);
        if (arrows[c]) arrowColours.push_back(c);
    }
    const bool theory = !theoryColours.empty(), arrow = !arrowColours.empty();
    // A lone curve without a name needs no legend of its own, unless the
    // theory or an arrow beside it does.
    const bool lone = curves == 1 && labels[0].empty();
    if (!lone || theory || arrow)
        for (std::size_t c = 0; c < curves; ++c)
            entries.push_back({FigureLegendSample::Curve, c,
                               labels[c].empty() ? std::string("simulation") : labels[c], {}});
    if (shared) theoryColours.clear();
    if (theory)
        entries.push_back({FigureLegendSample::Theory, 0,
                           theoryColours.size() > 1 ? "theory, in each curve's colour" : "theory",
                           theoryColours});
    if (arrow)
        entries.push_back({FigureLegendSample::NoErrors, 0, "no errors: 95 % upper bound", arrowColours});
    // A figure of one panel says its panel's notes in the legend too: last,
    // after the entries with samples, and in words alone, since a curve's
    // line and marker beside one would read as one more curve.
    if (figure.panel_count == 1)
        for (std::size_t n = 0; n < figure.panels[0].note_count; ++n)
            entries.push_back({FigureLegendSample::Words, figure.panels[0].notes[n].curve,
                               TextOf(figure.panels[0].notes[n].text), {}});
    return entries;
}

// The notes of a grid's panel p: one entry per curve that has one.
std::vector<FigureLegendEntry> NoteEntries(const psk_figure& figure, std::size_t p) {
    std::vector<FigureLegendEntry> entries;
    const psk_figure_panel& panel = figure.panels[p];
    for (std::size_t c = 0; c < panel.curve_count; ++c)
        if (const std::string note = TextOf(panel.curves[c].note); !note.empty())
            entries.push_back({FigureLegendSample::Curve, c, note, {}});
    for (std::size_t n = 0; n < panel.note_count; ++n)
        entries.push_back({FigureLegendSample::Words, panel.notes[n].curve,
                           TextOf(panel.notes[n].text), {}});
    return entries;
}

// Breaks each note in words wider than `width` into lines that fit, at its
// spaces, so that a grid's narrow panel holds its notes; each line is an
// entry of its own, one a row.
void WrapWords(cairo_t* cr, std::vector<FigureLegendEntry>& entries, double width) {
    std::vector<FigureLegendEntry> wrapped;
    for (FigureLegendEntry& entry : entries) {
        if (entry.Sample != FigureLegendSample::Words ||
            TextWidth(cr, entry.Text, LegendTextSize) <= width) {
            wrapped.push_back(std::move(entry));
            continue;
        }
        std::string line;
        std::size_t from = 0;
        while (from < entry.Text.size()) {
            const std::size_t space = entry.Text.find(' ', from);
            const std::size_t end = space == std::string::npos ? entry.Text.size() : space;
            const std::string word = entry.Text.substr(from, end - from);
            const std::string longer = line.empty() ? word : line + " " + word;
            if (!line.empty() && TextWidth(cr, longer, LegendTextSize) > width) {
                wrapped.push_back({FigureLegendSample::Words, entry.Curve, line, {}});
                line = word;
            } else {
                line = longer;
            }
            from = end + 1;
        }
        wrapped.push_back({FigureLegendSample::Words, entry.Curve, line, {}});
    }
    entries = std::move(wrapped);
}

// Arranges the legend's entries one a row, or with `width` as many side
// by side as fit in it; their places are relative to the legend's top
// left until it is placed. Returns the legend's width and height.
std::pair<double, double> ArrangeLegend(cairo_t* cr, std::vector<FigureLegendEntry>& entries,
                                        double width = 0) {
    if (entries.empty()) return {0, 0};
    double widest = 0, left = LegendPadding, rows = 1;
    for (FigureLegendEntry& entry : entries) {
        const double entryWidth =
            (entry.Sample == FigureLegendSample::Words ? 0 : LegendSampleWidth + LegendGap) +
            TextWidth(cr, entry.Text, LegendTextSize);
        if (width > 0) {
            if (left > LegendPadding && left + entryWidth + LegendPadding > width) {
                left = LegendPadding;
                ++rows;
            }
        } else if (&entry != &entries.front()) {
            ++rows;
        }
        entry.Left = left;
        entry.Middle = LegendPadding + (rows - 0.5) * LegendRow;
        widest = std::max(widest, left + entryWidth + LegendPadding);
        left = width > 0 ? left + entryWidth + LegendEntryGap : LegendPadding;
    }
    return {widest, 2 * LegendPadding + rows * LegendRow};
}

// The places a panel's curves draw on, in figure units, at most a marker's
// radius apart along their lines.
std::vector<std::pair<double, double>> InkedPlaces(const psk_figure& figure,
                                                   const FigureLayout& layout, std::size_t panel) {
    std::vector<std::pair<double, double>> places;
    auto line = [&](double x0, double y0, double x1, double y1) {
        const double length = std::hypot(x1 - x0, y1 - y0);
        const int steps = 1 + static_cast<int>(length / MarkerRadius);
        for (int s = 0; s <= steps; ++s) {
            const double t = static_cast<double>(s) / steps;
            places.emplace_back(x0 + t * (x1 - x0), y0 + t * (y1 - y0));
        }
    };
    auto polylines = [&](const std::vector<FigurePolyline>& lines) {
        for (const FigurePolyline& run : lines)
            for (std::size_t i = 0; i < run.size(); ++i) {
                const std::size_t j = i + 1 < run.size() ? i + 1 : i;
                line(layout.X(panel, run[i].first), layout.Y(panel, run[i].second),
                     layout.X(panel, run[j].first), layout.Y(panel, run[j].second));
            }
    };
    const psk_figure_panel& p = figure.panels[panel];
    for (std::size_t c = 0; c < p.curve_count; ++c) {
        const psk_figure_curve& curve = p.curves[c];
        polylines(MeasuredLines(curve));
        polylines(TheoryLines(curve));
        for (std::size_t i = 0; i < curve.point_count; ++i) {
            const psk_figure_point& point = curve.points[i];
            const double x = layout.X(panel, point.x);
            const double top = layout.Y(panel, point.high);
            if (Shown(point) == PointShown::Rate) {
                line(x, top, x,
                     point.low > 0 ? layout.Y(panel, point.low) : layout.Panels[panel].Plot.Bottom);
            } else if (Shown(point) == PointShown::NoErrors) {
                const double shifted = x + layout.ArrowShift[panel][c][i];
                line(shifted, top, shifted, layout.Y(panel, point.high * ArrowFactor));
            }
        }
    }
    return places;
}

// A box inside panel p's frame, in the corner where it covers the fewest
// places the curves draw on; the first such corner of upper right, lower
// left, upper left, lower right.
FigureBox BoxInCorner(const psk_figure& figure, const FigureLayout& layout, std::size_t p,
                      double width, double height) {
    const FigureBox& plot = layout.Panels[p].Plot;
    const auto places = InkedPlaces(figure, layout, p);
    const double left = plot.Left + LegendInset, right = plot.Right - LegendInset - width;
    const double top = plot.Top + LegendInset, bottom = plot.Bottom - LegendInset - height;
    const std::pair<double, double> corners[] = {
        {right, top}, {left, bottom}, {left, top}, {right, bottom}};
    FigureBox best;
    std::size_t fewest = std::numeric_limits<std::size_t>::max();
    for (const auto& [x, y] : corners) {
        const FigureBox box{x, y, x + width, y + height};
        const std::size_t covered = static_cast<std::size_t>(
            std::count_if(places.begin(), places.end(), [&](const auto& place) {
                return place.first > box.Left - MarkerRadius &&
                       place.first < box.Right + MarkerRadius &&
                       place.second > box.Top - MarkerRadius &&
                       place.second < box.Bottom + MarkerRadius;
            }));
        if (covered < fewest) {
            fewest = covered;
            best = box;
        }
    }
    return best;
}

// The arrows' shifts of each panel. Error bars keep their places; then,
// curve by curve, an arrow takes the nearest of 0, +1, -1, +2, ... steps of
// ArrowSpacing where it covers no error bar and no arrow placed before it
// over the height they share.
void ShiftArrows(const psk_figure& figure, FigureLayout& layout) {
    struct Mark {
        double X, Top, Bottom;
    };
    layout.ArrowShift.assign(figure.panel_count, {});
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_panel& panel = figure.panels[p];
        layout.ArrowShift[p].resize(panel.curve_count);
        std::vector<Mark> marks;
        for (std::size_t c = 0; c < panel.curve_count; ++c) {
            const psk_figure_curve& curve = panel.curves[c];
            layout.ArrowShift[p][c].assign(curve.point_count, 0.0);
            for (std::size_t i = 0; i < curve.point_count; ++i) {
                const psk_figure_point& point = curve.points[i];
                if (Shown(point) == PointShown::Rate)
                    marks.push_back({layout.X(p, point.x), layout.Y(p, point.high),
                                     point.low > 0 ? layout.Y(p, point.low)
                                                   : layout.Panels[p].Plot.Bottom});
            }
        }
        for (std::size_t c = 0; c < panel.curve_count; ++c) {
            const psk_figure_curve& curve = panel.curves[c];
            for (std::size_t i = 0; i < curve.point_count; ++i) {
                const psk_figure_point& point = curve.points[i];
                if (Shown(point) != PointShown::NoErrors) continue;
                const double x = layout.X(p, point.x), top = layout.Y(p, point.high);
                const double bottom = layout.Y(p, point.high * ArrowFactor);
                // Each mark blocks at most two places, so one of the first
                // 2 * marks + 1 is free, unless the frame cuts it off: then
                // the arrow keeps its value's place.
                const FigureBox& plot = layout.Panels[p].Plot;
                double shift = 0;
                int step = 0;
                for (std::size_t tried = 0; tried <= 2 * marks.size();
                     ++tried, step = step > 0 ? -step : 1 - step) {
                    const double at = x + step * ArrowSpacing;
                    if (at - CapHalfWidth < plot.Left || at + CapHalfWidth > plot.Right) continue;
                    const bool covers = std::any_of(marks.begin(), marks.end(), [&](const Mark& m) {
                        return std::fabs(m.X - at) < ArrowSpacing - 1e-9 && m.Top < bottom &&
                               top < m.Bottom;
                    });
                    if (covers) continue;
                    shift = at - x;
                    break;
                }
                layout.ArrowShift[p][c][i] = shift;
                marks.push_back({x + shift, top, bottom});
            }
        }
    }
}

}  // namespace

std::string FigureLinearAxis::TickLabel(std::size_t tick) const {
    return tick < Labels.size() ? Labels[tick] : FormatNumber(Ticks[tick], Decimals);
}

double FigureLayout::X(std::size_t panel, double x) const {
    const FigureBox& plot = Panels[panel].Plot;
    return plot.Left + (x - XAxis.Low) / (XAxis.High - XAxis.Low) * plot.Width();
}

double FigureLayout::Y(std::size_t panel, double value) const {
    const FigureBox& plot = Panels[panel].Plot;
    if (Map)
        return plot.Top + (MapYAxis.High - value) / (MapYAxis.High - MapYAxis.Low) * plot.Height();
    return plot.Top + (RateHigh - std::log10(value)) / (RateHigh - RateLow) * plot.Height();
}

std::string CheckFigure(const psk_figure& figure) {
    if (figure.format != PSK_FIGURE_PNG && figure.format != PSK_FIGURE_SVG &&
        figure.format != PSK_FIGURE_PDF)
        return "the figure's format is none of PNG, SVG and PDF";
    if (figure.panel_count == 0 || figure.panels == nullptr) return "a figure needs a panel";
    const bool map = figure.panels[0].map != nullptr;
    for (const psk_figure_categories* categories : {&figure.x_categories, &figure.y_categories})
        if (std::string fault = CheckCategories(*categories); !fault.empty()) return fault;
    if (!map && figure.y_categories.count > 0) return "a figure of curves has categories of rates";
    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_panel& panel = figure.panels[p];
        if ((panel.map != nullptr) != map) return "a figure mixes maps with curves";
        std::string fault;
        if (map) {
            if (panel.curve_count > 0) return "a panel holds both a map and curves";
            fault = CheckMap(*panel.map);
            const psk_figure_map& m = *panel.map;
            for (std::size_t i = 0; fault.empty() && i < m.x_count; ++i)
                if (!IsCategory(figure.x_categories, m.x[i])) fault = "a value is no category's index";
            for (std::size_t i = 0; fault.empty() && i < m.y_count; ++i)
                if (!IsCategory(figure.y_categories, m.y[i])) fault = "a value is no category's index";
        } else {
            if (panel.curve_count > PSK_FIGURE_MAX_CURVES)
                return "a panel holds more than " + std::to_string(PSK_FIGURE_MAX_CURVES) + " curves";
            if (panel.curve_count > 0 && panel.curves == nullptr) return "a panel has no curves";
            for (std::size_t c = 0; c < panel.curve_count && fault.empty(); ++c) {
                fault = CheckCurve(panel.curves[c]);
                for (std::size_t i = 0; fault.empty() && i < panel.curves[c].point_count; ++i)
                    if (!IsCategory(figure.x_categories, panel.curves[c].points[i].x))
                        fault = "a value is no category's index";
            }
        }
        if (!fault.empty()) return fault;
    }
    return {};
}

FigureLayout LayOutFigure(const psk_figure& figure) {
    FigureLayout layout;
    layout.Format = figure.format;
    layout.Scale = figure.format == PSK_FIGURE_PNG ? 1.0 : 72.0 / 254.0;
    layout.DeviceWidth = FigureWidthUnits * layout.Scale;
    layout.DeviceHeight = FigureHeightUnits * layout.Scale;
    layout.Map = figure.panels[0].map != nullptr;
    layout.SharedTheory = !layout.Map && TheoryIsShared(figure);
    layout.Legend = LegendEntries(figure, layout.Map, layout.SharedTheory);

    // Text is measured on a surface of its own: the metrics are unhinted,
    // so they hold for every format.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    UseFigureFont(cr);
    // The grid: as many columns as rows or one more, filled row by row. A
    // full grid has its legend in rows above it.
    const std::size_t n = figure.panel_count;
    std::size_t columns = 1;
    while (columns * columns < n)
        ++columns;
    const std::size_t rows = (n + columns - 1) / columns;
    const bool emptyCell = rows * columns > n;
    const bool legendAbove = !layout.Map && n > 1 && !emptyCell;
    const auto [legendWidth, legendHeight] =
        ArrangeLegend(cr, layout.Legend, legendAbove ? FigurePlotRight - FigurePlotLeft : 0);
    std::vector<std::pair<double, double>> noteSizes;
    layout.Notes.resize(n);
    layout.NoteBoxes.resize(n);
    // A grid of curves spans the plots' width, so its panels' width is
    // known here, and their notes are made to fit inside them.
    const double noteWidth =
        (FigurePlotRight - FigurePlotLeft - static_cast<double>(columns - 1) * PanelGapX) /
            static_cast<double>(columns) -
        2 * (LegendInset + LegendPadding);
    for (std::size_t p = 0; p < n && n > 1 && !layout.Map; ++p) {
        layout.Notes[p] = NoteEntries(figure, p);
        WrapWords(cr, layout.Notes[p], noteWidth);
        noteSizes.push_back(ArrangeLegend(cr, layout.Notes[p]));
    }
    bool zeroCells = false;
    for (std::size_t p = 0; p < n && layout.Map; ++p)
        for (std::size_t i = 0; i < figure.panels[p].map->x_count * figure.panels[p].map->y_count; ++i)
            zeroCells = zeroCells || figure.panels[p].map->rates[i] == 0;
    const std::string zeroText = "no errors";
    const double zeroWidth = zeroCells ? ColourBarWidth + MajorTickLength + TickLabelGap +
                                             TextWidth(cr, zeroText, TickLabelSize)
                                       : 0;
    if (layout.Map)
        MapDecades(figure, layout.DecadeLow, layout.DecadeHigh);
    else
        CurvesDecades(figure, layout.DecadeLow, layout.DecadeHigh);
    double colourLabels = 0;
    for (int k = layout.DecadeLow; k <= layout.DecadeHigh; ++k)
        colourLabels = std::max(colourLabels, PowerOfTenWidth(cr, k, TickLabelSize));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    ReleaseFontCaches();

    const bool titled = n > 1 || std::string(TextOf(figure.panels[0].title)).size() > 0;
    layout.Grid = {FigurePlotLeft, titled ? GridTop : FigurePlotTop, FigurePlotRight, FigurePlotBottom};
    if (legendAbove && legendHeight > 0) {
        layout.LegendBox = {(FigurePlotLeft + FigurePlotRight - legendWidth) / 2, LegendAboveTop,
                            (FigurePlotLeft + FigurePlotRight + legendWidth) / 2,
                            LegendAboveTop + legendHeight};
        layout.Grid.Top = layout.LegendBox.Bottom + LegendAboveGap;
    }
    if (layout.Map) {
        const double bar = ColourBarGap + ColourBarWidth + MajorTickLength + TickLabelGap +
                           colourLabels + TickLabelGap + 1.2 * AxisTitleSize;
        layout.Grid.Right = FigureWidthUnits - PageMargin -
                            std::max({bar, ColourBarGap + legendWidth, ColourBarGap + zeroWidth});
    }
    const double cellWidth = (layout.Grid.Width() - static_cast<double>(columns - 1) * PanelGapX) /
                             static_cast<double>(columns);
    const double cellHeight = (layout.Grid.Height() - static_cast<double>(rows - 1) * PanelGapY) /
                              static_cast<double>(rows);
    auto cellPlot = [&](std::size_t cell) {
        const double left =
            layout.Grid.Left + static_cast<double>(cell % columns) * (cellWidth + PanelGapX);
        const double top =
            layout.Grid.Top + static_cast<double>(cell / columns) * (cellHeight + PanelGapY);
        return FigureBox{left, top + (titled ? PanelTitleBand : 0), left + cellWidth,
                         top + cellHeight};
    };
    for (std::size_t p = 0; p < n; ++p) {
        FigurePanelLayout panel;
        panel.Plot = cellPlot(p);
        panel.YLabels = p % columns == 0;
        panel.XLabels = p + columns >= n;  // no panel below
        layout.Panels.push_back(panel);
    }

    const FigureBox& first = layout.Panels[0].Plot;
    if (layout.Map) {
        layout.XAxis = MapAxis(figure, false, first.Width());
        layout.MapYAxis = MapAxis(figure, true, first.Height());
    } else {
        layout.XAxis = CurvesXAxis(figure, first.Width());
    }
    if (layout.Map) {
        layout.RateLow = layout.DecadeLow;
        layout.RateHigh = layout.DecadeHigh;
    } else {
        PadRateAxis(figure, layout);
    }
    ShiftArrows(figure, layout);
    // Decade labels at least twice their height apart.
    const double decadeHeight = first.Height() / (layout.RateHigh - layout.RateLow);
    while (layout.YLabelStep * decadeHeight < 2 * TickLabelSize)
        ++layout.YLabelStep;

    if (layout.Map) {
        const double bottom = layout.Panels[n - 1].Plot.Bottom;
        const double barLeft = layout.Grid.Right + ColourBarGap;
        double barBottom = legendHeight > 0 ? bottom - legendHeight - LegendBesideGap : bottom;
        if (zeroCells) {
            layout.ZeroSwatch = {barLeft, barBottom - ColourBarWidth, barLeft + ColourBarWidth,
                                 barBottom};
            barBottom = layout.ZeroSwatch.Top - ZeroSwatchGap;
        }
        layout.ColourBar = {barLeft, first.Top, barLeft + ColourBarWidth, barBottom};
        if (legendHeight > 0)
            layout.LegendBox = {barLeft, bottom - legendHeight, barLeft + legendWidth, bottom};
    } else if (legendWidth > 0) {
        if (n == 1) {
            layout.LegendBox = BoxInCorner(figure, layout, 0, legendWidth, legendHeight);
        } else if (emptyCell) {
            const FigureBox cell = cellPlot(n);
            const double left = cell.Left + (cell.Width() - legendWidth) / 2;
            const double top = cell.Top + (cell.Height() - legendHeight) / 2;
            layout.LegendBox = {left, top, left + legendWidth, top + legendHeight};
        }
    }
    for (FigureLegendEntry& entry : layout.Legend) {
        entry.Left += layout.LegendBox.Left;
        entry.Middle += layout.LegendBox.Top;
    }
    for (std::size_t p = 0; p < noteSizes.size(); ++p) {
        if (layout.Notes[p].empty()) continue;
        layout.NoteBoxes[p] = BoxInCorner(figure, layout, p, noteSizes[p].first, noteSizes[p].second);
        for (FigureLegendEntry& entry : layout.Notes[p]) {
            entry.Left += layout.NoteBoxes[p].Left;
            entry.Middle += layout.NoteBoxes[p].Top;
        }
    }
    return layout;
}

}  // namespace psk::figure
