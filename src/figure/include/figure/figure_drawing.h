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
// titles outside them. Curves have their legend in the corner of the frame
// that covers the fewest of their points and lines; a map has a colour bar
// on the right with its legend below it. Several panels share one grid of
// small plots inside the same frame area, with the legend in the grid's
// empty cell or, when there is none, in rows above the grid.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "figure/figure_interface.h"

namespace psk {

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

struct FigureBox {
    double Left = 0, Top = 0, Right = 0, Bottom = 0;
    double Width() const { return Right - Left; }
    double Height() const { return Bottom - Top; }
};

// A linear axis from Low to High with ticks at Ticks, labelled with
// Decimals digits after the point.
struct FigureLinearAxis {
    double Low = 0, High = 1;
    std::vector<double> Ticks;
    int Decimals = 0;
};

// What a legend line shows beside its text.
enum class FigureLegendSample {
    Curve,     // the curve's colour, line and marker (Curve: its index)
    Theory,    // a dashed line: in the curve's colour for a lone curve, else dark grey
    NoErrors,  // the downward arrow of a point without errors
    Blank,     // a map's white cell: nothing decided
    ZeroCell   // a map's cell without errors
};

struct FigureLegendEntry {
    FigureLegendSample Sample;
    std::size_t Curve = 0;
    std::string Text;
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
    std::vector<FigurePanelLayout> Panels;
    // The frame around all panels, where the shared axis titles centre.
    FigureBox Grid;
    FigureLinearAxis XAxis;
    // Curves: the rate axis runs over the decades DecadeLow..DecadeHigh,
    // labelled every YLabelStep-th. Maps: MapYAxis is the vertical axis, and
    // the decades are the colour scale's.
    FigureLinearAxis MapYAxis;
    int DecadeLow = -3, DecadeHigh = 0;
    int YLabelStep = 1;
    std::vector<FigureLegendEntry> Legend;
    FigureBox LegendBox;  // empty (zero width) without entries
    FigureBox ColourBar;  // maps only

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

}  // namespace psk
