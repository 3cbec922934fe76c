// Drawing a laid-out figure with cairo, onto an image written as PNG or a
// vector page written as SVG or PDF. The drawing works in figure units;
// one scale turns them into the device's pixels or points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include "figure/figure_drawing.h"
#include "figure_style.h"
#include "figure_text.h"

namespace psk::figure {

namespace {

// Where the shared axis titles sit: the baseline of the horizontal one,
// and the leftmost vertical baseline of the upright one (which otherwise
// keeps a gap to the widest tick label). The page's margin for the title.
constexpr double XTitleBaseline = 1145;
constexpr double YTitleBaseline = 52;
constexpr double TitleMargin = 52;
// Glyphs reach this share of the font's size below the baseline.
constexpr double Descent = 0.24;
constexpr double TitleBaseline = 60;
constexpr double PanelTitleRaise = 14;  // from a panel's frame to its title's baseline
// Ticks of 2..9 of each decade only where a decade is at least this tall.
constexpr double MinorTicksFrom = 40;
// A map's cell reaches this far under its neighbours, so that no seam of
// background shows between them.
constexpr double CellOverlap = 0.6;
// Digits and capitals stand this share of the font's size above the baseline.
constexpr double CapHeight = 0.73;

void SetColour(cairo_t* cr, FigureColour c) {
    cairo_set_source_rgb(cr, c.Red, c.Green, c.Blue);
}
void SetColour(cairo_t* cr, unsigned hex) {
    SetColour(cr, HexColour(hex));
}

// Scales the three channels alike, which darkens without shifting the hue: (1, 0.5, 0) becomes
// (0.6, 0.3, 0).
FigureColour Darker(FigureColour c) {
    return {0.6 * c.Red, 0.6 * c.Green, 0.6 * c.Blue};
}

// Strokes with whatever colour, width, dash and cap the context holds at the time. The stroke also
// empties the path, so the next shape starts afresh.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

// Only adds the outline to the path; filling and stroking are left to the caller. Corners are
// multiples of size around (x, y). There is no cairo_move_to: the first cairo_line_to starts the
// outline because the path is empty, and a point left over from earlier would be joined to the
// shape.
void Polygon(cairo_t* cr, double x, double y, const double (*corners)[2], int count, double size) {
    for (int i = 0; i < count; ++i)
        cairo_line_to(cr, x + size * corners[i][0], y + size * corners[i][1]);
    cairo_close_path(cr);
}

// Marker m of colour c centred at (x, y): the closed shapes filled with a
// darker edge, the open ones stroked.
void DrawMarker(cairo_t* cr, Marker m, FigureColour c, double x, double y) {
    // Device y grows downwards, so -1.2 is the tip above the centre. The corners' heights add up
    // to zero (-1.2 + 0.6 + 0.6), which puts the triangle's centroid, not the middle of its
    // height, on the data point.
    constexpr double TriangleUp[][2] = {{0, -1.2}, {1.04, 0.6}, {-1.04, 0.6}};
    constexpr double TriangleDown[][2] = {{0, 1.2}, {1.04, -0.6}, {-1.04, -0.6}};
    constexpr double Diamond[][2] = {{0, -1.2}, {1.2, 0}, {0, 1.2}, {-1.2, 0}};
    const double r = MarkerRadius;
    // cairo_arc draws a line from the current point to the start of the arc if there is such a
    // point, so any leftover path has to go first.
    cairo_new_path(cr);
    switch (m) {
    case Marker::Circle:
        cairo_arc(cr, x, y, r, 0, 2 * M_PI);
        break;
    case Marker::Square:
        // A side of 1.7 r gives an area of 2.89 r², close to the circle's 3.14 r², so that neither
        // marker looks heavier than the other.
        cairo_rectangle(cr, x - 0.85 * r, y - 0.85 * r, 1.7 * r, 1.7 * r);
        break;
    case Marker::TriangleUp:
        Polygon(cr, x, y, TriangleUp, 3, r);
        break;
    case Marker::Diamond:
        Polygon(cr, x, y, Diamond, 4, r);
        break;
    case Marker::TriangleDown:
        Polygon(cr, x, y, TriangleDown, 3, r);
        break;
    case Marker::Cross:
    case Marker::Plus:
    case Marker::Star: {
        // Each arm is a full line through the centre, so the arms need to be spread over half a
        // turn only: 45 and 135 degrees for Cross, 0 and 90 for Plus, and 90, 150 and 210 for
        // Star.
        const int arms = m == Marker::Star ? 3 : 2;
        const double turn = m == Marker::Plus ? 0 : M_PI / 4;
        SetColour(cr, c);
        cairo_set_line_width(cr, CurveWidth * 1.2);
        for (int a = 0; a < arms; ++a) {
            const double angle = (m == Marker::Star ? M_PI / 2 : turn) + a * M_PI / arms;
            const double dx = 1.1 * r * std::cos(angle), dy = 1.1 * r * std::sin(angle);
            Line(cr, x - dx, y - dy, x + dx, y + dy);
        }
        // The open shapes are finished once their arms are stroked; the fill and edge below are
        // for the closed outlines still waiting in the path.
        return;
    }
    }
    SetColour(cr, c);
    // Keeps the path after filling, so that the same outline can be stroked as the darker edge on
    // top of the fill.
    cairo_fill_preserve(cr);
    SetColour(cr, Darker(c));
    cairo_set_line_width(cr, 0.45 * PointUnits);
    cairo_stroke(cr);
}

// An arrow down from (x, top) to its tip at (x, tip), with a cap at the top.
void DrawArrow(cairo_t* cr, FigureColour c, double x, double top, double tip) {
    // The tip must lie below the top, that is, have the larger y.
    SetColour(cr, c);
    cairo_set_line_width(cr, ErrorBarWidth);
    Line(cr, x - CapHalfWidth, top, x + CapHalfWidth, top);
    // The head takes at most 70 % of the arrow, so that a short one still shows some shaft: with
    // 10 units from top to tip, the head is no longer than 7.
    const double head = std::min(ArrowHeadLength, 0.7 * (tip - top));
    // The shaft ends at the base of the head; drawn on to the tip, its blunt end would stick out
    // beside the point.
    Line(cr, x, top, x, tip - head);
    cairo_move_to(cr, x, tip);
    cairo_line_to(cr, x - ArrowHeadHalfWidth, tip - head);
    cairo_line_to(cr, x + ArrowHeadHalfWidth, tip - head);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// Strokes each run as a line of its own, so that gaps between runs stay open. The path must be
// empty on entry, since the first point of a run starts it by cairo_line_to. A dot for a run of
// one point appears only with round caps; with butt caps cairo draws nothing for a segment of no
// length.
void DrawPolylines(cairo_t* cr, const FigureLayout& layout, std::size_t panel,
                   const std::vector<FigurePolyline>& lines) {
    for (const FigurePolyline& run : lines) {
        for (const auto& [x, y] : run)
            cairo_line_to(cr, layout.X(panel, x), layout.Y(panel, y));
        // A run of one point is a dot of the line's width.
        if (run.size() == 1) cairo_rel_line_to(cr, 0, 0);
        cairo_stroke(cr);
    }
}

FigureColour CurveColour(std::size_t curve) {
    return HexColour(CurvePalette[curve]);
}

// The map's colour of a rate; no errors have one outside the scale.
FigureColour MapColour(const FigureLayout& layout, double rate) {
    if (rate <= 0) return HexColour(ZeroCellColour);
    return Viridis((std::log10(rate) - layout.DecadeLow) / (layout.DecadeHigh - layout.DecadeLow));
}

// Whether 10^exponent lies within the rate axis, its ends included.
bool InsideRateAxis(const FigureLayout& layout, double exponent) {
    return exponent >= layout.RateLow - 1e-12 && exponent <= layout.RateHigh + 1e-12;
}

// Light lines at the decades (and fainter at 2..9 of them) and at the
// horizontal axis's ticks, under everything else.
void DrawGridLines(cairo_t* cr, const FigureLayout& layout, std::size_t panel) {
    const FigureBox& plot = layout.Panels[panel].Plot;
    const double decadeHeight = plot.Height() / (layout.RateHigh - layout.RateLow);
    cairo_set_line_width(cr, GridWidth);
    if (decadeHeight >= MinorTicksFrom) {
        SetColour(cr, MinorGridColour);
        for (int k = layout.DecadeLow - 1; k <= layout.DecadeHigh; ++k)
            for (int m = 2; m <= 9; ++m)
                if (InsideRateAxis(layout, k + std::log10(m))) {
                    const double y = layout.Y(panel, m * std::pow(10.0, k));
                    Line(cr, plot.Left, y, plot.Right, y);
                }
    }
    SetColour(cr, GridColour);
    for (int k = layout.DecadeLow; k <= layout.DecadeHigh; ++k) {
        const double y = layout.Y(panel, std::pow(10.0, k));
        // On the frame, or so near it that it would read as a second frame.
        if (y - plot.Top < FrameClearance || plot.Bottom - y < FrameClearance) continue;
        Line(cr, plot.Left, y, plot.Right, y);
    }
    for (double tick : layout.XAxis.Ticks) {
        const double x = layout.X(panel, tick);
        Line(cr, x, plot.Top, x, plot.Bottom);
    }
}

void DrawCurves(cairo_t* cr, const FigureLayout& layout, const psk_figure_panel& panel,
                std::size_t p) {
    const FigureBox& plot = layout.Panels[p].Plot;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, CurveWidth);
    cairo_set_dash(cr, TheoryDash, 2, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    // A theory may fall below the rate axis (see LayOutFigure).
    cairo_save(cr);
    cairo_rectangle(cr, plot.Left, plot.Top, plot.Width(), plot.Height());
    cairo_clip(cr);
    if (layout.SharedTheory) {
        SetColour(cr, NeutralColour);
        DrawPolylines(cr, layout, p, TheoryLines(panel.curves[0]));
    }
    for (std::size_t c = 0; c < panel.curve_count && !layout.SharedTheory; ++c) {
        SetColour(cr, CurveColour(c));
        DrawPolylines(cr, layout, p, TheoryLines(panel.curves[c]));
    }
    cairo_restore(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (std::size_t c = 0; c < panel.curve_count; ++c) {
        const psk_figure_curve& curve = panel.curves[c];
        for (std::size_t i = 0; i < curve.point_count; ++i) {
            const psk_figure_point& point = curve.points[i];
            const double x = layout.X(p, point.x), top = layout.Y(p, point.high);
            if (Shown(point) == PointShown::NoErrors) {
                DrawArrow(cr, CurveColour(c), x + layout.ArrowShift[p][c][i], top,
                          layout.Y(p, point.high * ArrowFactor));
            } else if (Shown(point) == PointShown::Rate) {
                const double bottom = point.low > 0 ? layout.Y(p, point.low) : plot.Bottom;
                SetColour(cr, CurveColour(c));
                cairo_set_line_width(cr, ErrorBarWidth);
                Line(cr, x, top, x, bottom);
                Line(cr, x - CapHalfWidth, top, x + CapHalfWidth, top);
                if (point.low > 0) Line(cr, x - CapHalfWidth, bottom, x + CapHalfWidth, bottom);
            }
        }
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, CurveWidth);
    for (std::size_t c = 0; c < panel.curve_count; ++c) {
        SetColour(cr, CurveColour(c));
        DrawPolylines(cr, layout, p, MeasuredLines(panel.curves[c]));
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (std::size_t c = 0; c < panel.curve_count; ++c) {
        const psk_figure_curve& curve = panel.curves[c];
        for (std::size_t i = 0; i < curve.point_count; ++i)
            if (Shown(curve.points[i]) == PointShown::Rate)
                DrawMarker(cr, CurveMarkers[c], CurveColour(c), layout.X(p, curve.points[i].x),
                           layout.Y(p, curve.points[i].rate));
    }
}

// The edges of a map's cells along one axis: halfway between values, the
// end cells as wide as their neighbours (see MapAxis).
double CellEdge(const double* v, std::size_t n, std::size_t i) {
    // For n values, i runs from 0 to n, and cell i lies between edges i and i + 1. The values 1,
    // 2, 4 give the edges 0.5, 1.5, 3 and 5. A lone value has no neighbour to measure against and
    // gets a cell one unit wide: 3 reaches from 2.5 to 3.5.
    if (n == 1) return v[0] + (i == 0 ? -0.5 : 0.5);
    if (i == 0) return v[0] - (v[1] - v[0]) / 2;
    if (i == n) return v[n - 1] + (v[n - 1] - v[n - 2]) / 2;
    return (v[i - 1] + v[i]) / 2;
}

void DrawMap(cairo_t* cr, const FigureLayout& layout, const psk_figure_map& map, std::size_t p) {
    for (std::size_t iy = 0; iy < map.y_count; ++iy)
        for (std::size_t ix = 0; ix < map.x_count; ++ix) {
            const double rate = map.rates[iy * map.x_count + ix];
            if (std::isnan(rate)) continue;  // blank: nothing decided
            const double left = layout.X(p, CellEdge(map.x, map.x_count, ix));
            const double right = layout.X(p, CellEdge(map.x, map.x_count, ix + 1));
            const double bottom = layout.Y(p, CellEdge(map.y, map.y_count, iy));
            const double top = layout.Y(p, CellEdge(map.y, map.y_count, iy + 1));
            SetColour(cr, MapColour(layout, rate));
            cairo_rectangle(cr, left, top - CellOverlap, right - left + CellOverlap,
                            bottom - top + CellOverlap);
            cairo_fill(cr);
        }
}

// The frame, its ticks and their labels. Curves tick inwards on all four
// sides, as a box; a map ticks outwards below and on the left, beside its
// cells.
void DrawFrameAndTicks(cairo_t* cr, const FigureLayout& layout, std::size_t p) {
    const FigurePanelLayout& panel = layout.Panels[p];
    const FigureBox& plot = panel.Plot;
    SetColour(cr, InkColour);
    cairo_set_line_width(cr, FrameWidth);
    cairo_rectangle(cr, plot.Left, plot.Top, plot.Width(), plot.Height());
    cairo_stroke(cr);
    const double inward = layout.Map ? -1 : 1;
    const double labelGap = TickLabelGap + (layout.Map ? MajorTickLength : 0);
    for (std::size_t t = 0; t < layout.XAxis.Ticks.size(); ++t) {
        const double x = layout.X(p, layout.XAxis.Ticks[t]);
        Line(cr, x, plot.Bottom, x, plot.Bottom - inward * MajorTickLength);
        if (!layout.Map) Line(cr, x, plot.Top, x, plot.Top + MajorTickLength);
        if (panel.XLabels)
            ShowText(cr, layout.XAxis.TickLabel(t), TickLabelSize, x,
                     plot.Bottom + labelGap + CapHeight * TickLabelSize, 0.5);
    }
    if (layout.Map) {
        for (std::size_t t = 0; t < layout.MapYAxis.Ticks.size(); ++t) {
            const double y = layout.Y(p, layout.MapYAxis.Ticks[t]);
            Line(cr, plot.Left, y, plot.Left - MajorTickLength, y);
            if (panel.YLabels)
                ShowText(cr, layout.MapYAxis.TickLabel(t), TickLabelSize, plot.Left - labelGap,
                         y + DigitHalfHeight * TickLabelSize, 1);
        }
        return;
    }
    const double decadeHeight = plot.Height() / (layout.RateHigh - layout.RateLow);
    for (int k = layout.DecadeLow - 1; k <= layout.DecadeHigh; ++k) {
        const double y = layout.Y(p, std::pow(10.0, k));
        if (k >= layout.DecadeLow) {
            Line(cr, plot.Left, y, plot.Left + MajorTickLength, y);
            Line(cr, plot.Right, y, plot.Right - MajorTickLength, y);
            if (panel.YLabels &&
                (k % layout.YLabelStep + layout.YLabelStep) % layout.YLabelStep == 0)
                ShowPowerOfTen(cr, k, TickLabelSize, plot.Left - labelGap,
                               y + DigitHalfHeight * TickLabelSize, 1);
        }
        if (decadeHeight < MinorTicksFrom) continue;
        for (int m = 2; m <= 9; ++m) {
            if (!InsideRateAxis(layout, k + std::log10(m))) continue;
            const double minor = layout.Y(p, m * std::pow(10.0, k));
            Line(cr, plot.Left, minor, plot.Left + MinorTickLength, minor);
            Line(cr, plot.Right, minor, plot.Right - MinorTickLength, minor);
        }
    }
}

// The colour bar of a map: the scale's decades bottom to top, labelled on
// the right, with the scale's title beside the labels.
void DrawColourBar(cairo_t* cr, const FigureLayout& layout, const char* title) {
    const FigureBox& bar = layout.ColourBar;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, bar.Bottom, 0, bar.Top);
    for (std::size_t i = 0; i < ViridisStopCount; ++i) {
        const FigureColour c = HexColour(ViridisStops[i]);
        cairo_pattern_add_color_stop_rgb(gradient, static_cast<double>(i) / (ViridisStopCount - 1),
                                         c.Red, c.Green, c.Blue);
    }
    cairo_rectangle(cr, bar.Left, bar.Top, bar.Width(), bar.Height());
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    SetColour(cr, InkColour);
    cairo_set_line_width(cr, FrameWidth);
    cairo_rectangle(cr, bar.Left, bar.Top, bar.Width(), bar.Height());
    cairo_stroke(cr);
    const int decades = layout.DecadeHigh - layout.DecadeLow;
    const double decadeHeight = bar.Height() / decades;
    int step = 1;
    while (step * decadeHeight < 2 * TickLabelSize)
        ++step;
    auto at = [&](double exponent) {
        return bar.Bottom - (exponent - layout.DecadeLow) / decades * bar.Height();
    };
    double labels = 0;
    for (int k = layout.DecadeLow; k <= layout.DecadeHigh; ++k) {
        const double y = at(k);
        Line(cr, bar.Right, y, bar.Right + MajorTickLength, y);
        if ((k % step + step) % step == 0)
            ShowPowerOfTen(cr, k, TickLabelSize, bar.Right + MajorTickLength + TickLabelGap,
                           y + DigitHalfHeight * TickLabelSize, 0);
        labels = std::max(labels, PowerOfTenWidth(cr, k, TickLabelSize));
        if (k == layout.DecadeHigh || decadeHeight < MinorTicksFrom) continue;
        for (int m = 2; m <= 9; ++m) {
            const double minor = at(k + std::log10(m));
            Line(cr, bar.Right, minor, bar.Right + MinorTickLength, minor);
        }
    }
    ShowTextUpwards(cr, title, AxisTitleSize,
                    bar.Right + MajorTickLength + 2 * TickLabelGap + labels +
                        CapHeight * AxisTitleSize,
                    (bar.Top + bar.Bottom) / 2, 0.5);
    // Below the scale, apart from it, the colour of the cells without errors.
    const FigureBox& zero = layout.ZeroSwatch;
    if (zero.Width() <= 0) return;
    cairo_rectangle(cr, zero.Left, zero.Top, zero.Width(), zero.Height());
    SetColour(cr, ZeroCellColour);
    cairo_fill_preserve(cr);
    SetColour(cr, InkColour);
    cairo_set_line_width(cr, FrameWidth);
    cairo_stroke(cr);
    const double middle = (zero.Top + zero.Bottom) / 2;
    Line(cr, zero.Right, middle, zero.Right + MajorTickLength, middle);
    ShowText(cr, "no errors", TickLabelSize, zero.Right + MajorTickLength + TickLabelGap,
             middle + DigitHalfHeight * TickLabelSize, 0);
}

// A box of legend entries: the figure's legend, or a panel's notes.
void DrawLegend(cairo_t* cr, const std::vector<FigureLegendEntry>& entries, const FigureBox& box) {
    if (entries.empty()) return;
    cairo_rectangle(cr, box.Left, box.Top, box.Width(), box.Height());
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    SetColour(cr, LegendFrameColour);
    cairo_set_line_width(cr, GridWidth);
    cairo_stroke(cr);
    for (const FigureLegendEntry& entry : entries) {
        const double left = entry.Left, right = left + LegendSampleWidth, y = entry.Middle;
        const double swatch = 0.62 * LegendRow;
        switch (entry.Sample) {
        case FigureLegendSample::Curve:
            SetColour(cr, CurveColour(entry.Curve));
            cairo_set_line_width(cr, CurveWidth);
            Line(cr, left, y, right, y);
            DrawMarker(cr, CurveMarkers[entry.Curve], CurveColour(entry.Curve), (left + right) / 2,
                       y);
            break;
        case FigureLegendSample::Theory: {
            // One dash per curve with a theory, in its colour; a single
            // one's dashes as its line has them.
            cairo_set_line_width(cr, CurveWidth);
            const std::size_t n = entry.Colours.size();
            if (n <= 1) {
                SetColour(cr, n == 1 ? CurveColour(entry.Colours[0]) : HexColour(NeutralColour));
                cairo_set_dash(cr, TheoryDash, 2, 0);
                Line(cr, left, y, right, y);
                cairo_set_dash(cr, nullptr, 0, 0);
                break;
            }
            const double share = LegendSampleWidth / static_cast<double>(n);
            for (std::size_t i = 0; i < n; ++i) {
                SetColour(cr, CurveColour(entry.Colours[i]));
                const double from = left + static_cast<double>(i) * share;
                Line(cr, from, y, from + std::min(TheoryDash[0], 0.7 * share), y);
            }
            break;
        }
        case FigureLegendSample::NoErrors:
            // Arrows are in their curves' colours: one curve's sample has
            // its colour, and a grey one stands for several.
            DrawArrow(cr,
                      entry.Colours.size() == 1 ? CurveColour(entry.Colours[0])
                                                : HexColour(NeutralColour),
                      (left + right) / 2, y - 0.42 * LegendRow, y + 0.42 * LegendRow);
            break;
        case FigureLegendSample::Blank:
            cairo_rectangle(cr, left, y - swatch / 2, LegendSampleWidth, swatch);
            cairo_set_source_rgb(cr, 1, 1, 1);
            cairo_fill_preserve(cr);
            SetColour(cr, LegendFrameColour);
            cairo_set_line_width(cr, GridWidth);
            cairo_stroke(cr);
            break;
        case FigureLegendSample::Words:
            break;
        }
        SetColour(cr, InkColour);
        // Words alone start where a sample would, so that they stand apart
        // from the entries that have one.
        ShowText(cr, entry.Text, LegendTextSize,
                 entry.Sample == FigureLegendSample::Words ? left : right + LegendGap,
                 y + DigitHalfHeight * LegendTextSize, 0);
    }
}

// Titles may be null, and a std::string must not be built from a null pointer; an empty text
// stands in for it.
const char* TextOf(const char* text) {
    return text != nullptr ? text : "";
}

void DrawWholeFigure(cairo_t* cr, const psk_figure& figure, const FigureLayout& layout) {
    cairo_scale(cr, layout.Scale, layout.Scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    UseFigureFont(cr);

    for (std::size_t p = 0; p < figure.panel_count; ++p) {
        const psk_figure_panel& panel = figure.panels[p];
        if (panel.map != nullptr) {
            DrawMap(cr, layout, *panel.map, p);
        } else {
            DrawGridLines(cr, layout, p);
            DrawCurves(cr, layout, panel, p);
        }
        DrawFrameAndTicks(cr, layout, p);
        const FigureBox& plot = layout.Panels[p].Plot;
        const std::string title = TextOf(panel.title);
        if (!title.empty())
            ShowText(cr, title, PanelTitleSize, (plot.Left + plot.Right) / 2,
                     plot.Top - PanelTitleRaise, 0.5);
        DrawLegend(cr, layout.Notes[p], layout.NoteBoxes[p]);
    }
    if (layout.Map) DrawColourBar(cr, layout, TextOf(figure.colour_title));
    DrawLegend(cr, layout.Legend, layout.LegendBox);

    SetColour(cr, InkColour);
    const FigureBox& grid = layout.Grid;
    const double gridMiddle =
        (layout.Panels.front().Plot.Top + layout.Panels.back().Plot.Bottom) / 2;
    ShowText(cr, TextOf(figure.x_title), AxisTitleSize, (grid.Left + grid.Right) / 2,
             XTitleBaseline, 0.5);
    double widestLabel = 0;
    if (layout.Map)
        for (std::size_t t = 0; t < layout.MapYAxis.Ticks.size(); ++t)
            widestLabel =
                std::max(widestLabel, TextWidth(cr, layout.MapYAxis.TickLabel(t), TickLabelSize));
    else
        for (int k = layout.DecadeLow; k <= layout.DecadeHigh; ++k)
            widestLabel = std::max(widestLabel, PowerOfTenWidth(cr, k, TickLabelSize));
    const double labelsLeft =
        grid.Left - TickLabelGap - (layout.Map ? MajorTickLength : 0) - widestLabel;
    ShowTextUpwards(
        cr, TextOf(figure.y_title), AxisTitleSize,
        std::max(YTitleBaseline, labelsLeft - 2 * TickLabelGap - Descent * AxisTitleSize),
        gridMiddle, 0.5);
    // The title centres over the panels as far as the page lets it; one
    // wider than the page shrinks until it fits.
    const std::string title = TextOf(figure.title);
    const double room = FigureWidthUnits - 2 * TitleMargin;
    const double width = TextWidth(cr, title, TitleSize);
    const double size = width > room ? TitleSize * room / width : TitleSize;
    const double half = std::min(width, room) / 2;
    const double middle = std::clamp((grid.Left + grid.Right) / 2, TitleMargin + half,
                                     FigureWidthUnits - TitleMargin - half);
    ShowText(cr, title, size, middle, TitleBaseline, 0.5);
}

// The state of one rendering, handed to cairo as the closure of WriteBytes. It must outlive the
// surface, which may still write while it is being finished. DrawFigure fills it by position, so
// the order of the members matters.
struct Output {
    psk_figure_write Write;
    void* Context;
    bool Failed = false;
    // An SVG is held back until it is whole (see NumberSurfacesInOrder).
    bool Hold = false;
    std::string Held;
};

// The writer reports success with 0. After its first failure it is not called again, and Failed
// stays set for Render to report.
bool Pass(Output& output, const unsigned char* data, std::size_t length) {
    if (output.Failed || output.Write(output.Context, data, length) != 0) output.Failed = true;
    return !output.Failed;
}

cairo_status_t WriteBytes(void* closure, const unsigned char* data, unsigned int length) {
    Output& output = *static_cast<Output*>(closure);
    if (output.Hold)
        output.Held.append(reinterpret_cast<const char*>(data), length);
    else if (!Pass(output, data, length))
        return CAIRO_STATUS_WRITE_ERROR;
    return CAIRO_STATUS_SUCCESS;
}

// cairo names an SVG's surfaces by a count of all the surfaces the process
// has made, so that a figure drawn after others would differ from the same
// figure drawn first. Numbered by first appearance instead, the bytes
// depend on the figure alone.
std::string NumberSurfacesInOrder(const std::string& svg) {
    constexpr std::string_view Name = "surface";
    std::vector<std::string> seen;
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = svg.find(Name, at)) != std::string::npos;) {
        std::size_t end = found + Name.size();
        while (end < svg.size() && svg[end] >= '0' && svg[end] <= '9')
            ++end;
        // Only a name after a quote or a # and followed by digits is renumbered, so the same word
        // in ordinary text stays as it is. If the first name is "surface7" it becomes "surface1",
        // as does a later "#surface7"; a "surface12" after that becomes "surface2".
        const bool named = found > 0 && (svg[found - 1] == '"' || svg[found - 1] == '#') &&
                           end > found + Name.size();
        out.append(svg, at, found - at);
        if (named) {
            const std::string number = svg.substr(found + Name.size(), end - found - Name.size());
            auto place = std::find(seen.begin(), seen.end(), number);
            if (place == seen.end()) place = seen.insert(seen.end(), number);
            out.append(Name).append(std::to_string(place - seen.begin() + 1));
        } else {
            out.append(svg, found, end - found);
        }
        // Searching resumes after the digits, so a name just written is not examined again and
        // each round moves forward.
        at = end;
    }
    return out.append(svg, at, std::string::npos);
}

// Draws the figure onto the surface of its format; empty when every byte
// was written, otherwise what went wrong.
std::string Render(const psk_figure& figure, const FigureLayout& layout, Output& output) {
    cairo_surface_t* surface = nullptr;
    switch (figure.format) {
    case PSK_FIGURE_PNG:
        surface =
            cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(layout.DeviceWidth),
                                       static_cast<int>(layout.DeviceHeight));
        break;
    case PSK_FIGURE_SVG:
        // Set before the surface exists, so that even bytes written at its creation go into the
        // buffer.
        output.Hold = true;
        surface = cairo_svg_surface_create_for_stream(WriteBytes, &output, layout.DeviceWidth,
                                                      layout.DeviceHeight);
        break;
    case PSK_FIGURE_PDF:
        surface = cairo_pdf_surface_create_for_stream(WriteBytes, &output, layout.DeviceWidth,
                                                      layout.DeviceHeight);
        // No creation date: the same figure gives the same bytes.
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, "");
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, TextOf(figure.title));
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "psk1207m");
        break;
    }
    cairo_t* cr = cairo_create(surface);
    DrawWholeFigure(cr, figure, layout);
    // A cairo context keeps its first error and ignores drawing calls after it, so one check
    // covers the whole figure. It has to be read before the context is destroyed.
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    // An image produces no bytes while it is drawn; it is encoded here, once complete. The vector
    // surfaces write through WriteBytes by themselves.
    if (status == CAIRO_STATUS_SUCCESS && figure.format == PSK_FIGURE_PNG)
        status = cairo_surface_write_to_png_stream(surface, WriteBytes, &output);
    // Finishing makes a vector surface write out what remains, so its status is read only
    // afterwards, and Held is complete only from here on.
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_SUCCESS && output.Hold) {
        const std::string svg = NumberSurfacesInOrder(output.Held);
        Pass(output, reinterpret_cast<const unsigned char*>(svg.data()), svg.size());
    }
    // Checked before the status, because a refused write also shows up as a cairo error, whose
    // text would say less about the cause.
    if (output.Failed) return "the figure's bytes could not be written";
    if (status != CAIRO_STATUS_SUCCESS)
        return std::string("the figure could not be drawn: ") + cairo_status_to_string(status);
    return {};
}

}  // namespace

int RenderFigure(const psk_figure* figure, psk_figure_write write, void* context, char* error,
               std::size_t error_size) {
    std::string fault;
    try {
        if (figure == nullptr || write == nullptr)
            fault = "no figure or no writer";
        else
            fault = CheckFigure(*figure);
        if (fault.empty()) {
            fault = CheckFigureFont();
            if (fault.empty()) {
                Output output{write, context, false, false, {}};
                fault = Render(*figure, LayOutFigure(*figure), output);
            }
            ReleaseFontCaches();
        }
    } catch (const std::bad_alloc&) {
        fault = "out of memory while drawing the figure";
    }
    if (fault.empty()) return 0;
    if (error != nullptr && error_size > 0) std::snprintf(error, error_size, "%s", fault.c_str());
    return 1;
}

}  // namespace psk::figure
