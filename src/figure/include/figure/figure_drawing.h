// The sweep's figures drawn with cairo, behind the module's C boundary
// (figure/figure_interface.h): the checks of a figure, its layout, and the
// drawing into PNG, SVG or PDF bytes. The module hands its one function to
// the program; the tests call these directly.
//
// Figure units: every figure is laid out on a page of 1600 x 1200 units of
// 0.1 mm (16 cm x 12 cm). A PNG has one pixel per unit; SVG and PDF pages
// are that page in points (72 / 254 points per unit), so that a figure
// reads the same on screen and on paper.
//
// Layout of one panel: the title at the top; the plot's frame from
// (FigurePlotLeft, FigurePlotTop) to (FigurePlotRight, FigurePlotBottom); the rate's decades
// labelled 10^k on the left, the horizontal axis's ticks below, the axis
// titles outside them. The rate axis reaches past a decade only as far as
// a point near it needs to stay clear of the frame. Curves have their
// legend in the corner of the frame that covers the fewest of their points
// and lines; a map has a colour bar on the right, the colour of its cells
// without errors below the bar, and its legend below that. Several panels
// share one grid of small plots inside the same frame area, with the
// legend in the grid's empty cell or, when there is none, in rows above
// the grid; what a panel alone says of its curves (their notes) stands in
// a box inside that panel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "figure/figure_interface.h"

namespace psk::figure {

constexpr double FigureWidthUnits = 1600;
constexpr double FigureHeightUnits = 1200;
// The frame of a single panel without a colour bar.
constexpr double FigurePlotLeft = 200;
constexpr double FigurePlotTop = 100;
constexpr double FigurePlotRight = 1560;
constexpr double FigurePlotBottom = 1040;
// Each end of the horizontal axis lies this share of the values' span
// beyond the first and last value, so that markers and error bars there
// stay whole.
constexpr double FigureXMargin = 0.04;
// Every marker, cap and arrow tip keeps this much room to the frame above
// and below it: one and a half markers' radius (2.4 points).
constexpr double FigureFrameClearance = 1.5 * 2.4 * 254.0 / 72.0;
// Arrows of several curves at one value stand this far apart: their caps
// (2 points either side) and a gap of 1.5 points.
constexpr double FigureArrowSpacing = (2 * 2 + 1.5) * 254.0 / 72.0;

struct FigureBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

// A linear axis from Low to High with ticks at Ticks, labelled with
// Decimals digits after the point, or with Labels (one per tick) on an
// axis of categories.
struct FigureLinearAxis {
    double Low = 0, High = 1;
    std::vector<double> Ticks;
    int Decimals = 0;
    std::vector<std::string> Labels;

    std::string TickLabel(std::size_t tick) const;
};

// What a legend line shows beside its text.
enum class FigureLegendSample {
    Curve,     // the curve's colour, line and marker (Curve: its index)
    Theory,    // a dashed line in the colours of the curves with a theory (Colours; none: grey)
    NoErrors,  // the downward arrow of a point without errors
    Blank,     // a map's white cell: nothing decided
    Words      // nothing: a note said in words alone, which name what it is of
};

struct FigureLegendEntry {
    FigureLegendSample Sample;
    std::size_t Curve = 0;
    std::string Text;
    std::vector<std::size_t> Colours;  // Theory, NoErrors: the curves they stand for
    // The left end of the sample and the middle of its row, in figure units.
    double Left = 0, Middle = 0;
};

struct FigurePanelLayout {
    FigureBox Plot;        // the frame, in figure units
    bool XLabels = false;  // the horizontal axis's tick labels below this panel
    bool YLabels = false;  // the vertical axis's tick labels left of it
};

struct FigureLayout {
    psk_figure_format Format = PSK_FIGURE_PNG;
    double Scale = 1;  // device units (pixels, or points) per figure unit
    double DeviceWidth = 0, DeviceHeight = 0;
    bool Map = false;
    // Every curve of every panel has the same theory as the others of its
    // panel (tables that differ in the decision alone): one line, in grey.
    bool SharedTheory = false;
    std::vector<FigurePanelLayout> Panels;
    // The frame around all panels, where the shared axis titles centre.
    FigureBox Grid;
    FigureLinearAxis XAxis;
    // Curves: the rate axis runs from 10^RateLow to 10^RateHigh, through
    // the decades DecadeLow..DecadeHigh, labelled every YLabelStep-th; the
    // ends are whole decades unless a point needs room beyond one. Maps:
    // MapYAxis is the vertical axis, and the decades are the colour scale's.
    FigureLinearAxis MapYAxis;
    int DecadeLow = -3, DecadeHigh = 0;
    double RateLow = -3, RateHigh = 0;
    int YLabelStep = 1;
    std::vector<FigureLegendEntry> Legend;
    FigureBox LegendBox;  // empty (zero width) without entries
    // Per panel of a grid: the notes of its curves and their box inside it.
    std::vector<std::vector<FigureLegendEntry>> Notes;
    std::vector<FigureBox> NoteBoxes;
    // Per panel, curve and point: how far the point's arrow (no errors)
    // stands right of its value, so that arrows of curves at one value do
    // not cover each other.
    std::vector<std::vector<std::vector<double>>> ArrowShift;
    FigureBox ColourBar;   // maps only
    FigureBox ZeroSwatch;  // maps with a cell without errors: its colour, below the bar

    // Figure units of a value on the horizontal axis, and of a rate (for
    // curves) or a value of the vertical field (for a map), in a panel.
    double X(std::size_t panel, double x) const;
    double Y(std::size_t panel, double value) const;
    // The same in device units: the pixel of a PNG, the point of a page.
    double DeviceX(std::size_t panel, double x) const { return X(panel, x) * Scale; }
    double DeviceY(std::size_t panel, double value) const { return Y(panel, value) * Scale; }
};

// Empty when the figure can be drawn, otherwise what is wrong with it.
std::string CheckFigure(const psk_figure& figure);

// The layout of a figure that CheckFigure accepts: what RenderFigure draws.
FigureLayout LayOutFigure(const psk_figure& figure);

// The module's drawing function (psk_figure_draw_function): checks, lays
// out and draws the figure, writing its bytes through `write`.
int RenderFigure(const psk_figure* figure, psk_figure_write write, void* context, char* error,
               std::size_t error_size);

}  // namespace psk::figure
