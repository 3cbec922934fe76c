// Text in the figures: the font, its sizes, and the labels that the layout
// measures and the drawing sets, so that both agree on every width.
//
// Metrics are unhinted, so that a text is as wide on a PNG as on a page
// and a layout made once serves every format.
#pragma once

#include <string>

#include <cairo.h>

namespace psk::figure {

// One point in figure units (0.1 mm).
constexpr double PointUnits = 254.0 / 72.0;

constexpr double TitleSize = 10 * PointUnits;
constexpr double AxisTitleSize = 9 * PointUnits;
constexpr double PanelTitleSize = 8.5 * PointUnits;
constexpr double TickLabelSize = 8 * PointUnits;
constexpr double LegendTextSize = 8 * PointUnits;
// A power of ten's exponent against its base, and how far it is raised.
constexpr double ExponentScale = 0.7;
constexpr double ExponentRise = 0.42;
// Half the height of a digit: the baseline of a label centred on a tick.
constexpr double DigitHalfHeight = 0.36;

// Selects the figures' font and unhinted metrics on `cr`.
void UseFigureFont(cairo_t* cr);

// "" when the figures' font is there, with a glyph for every character the
// figures write (printable ASCII and the minus sign); otherwise what is
// missing, in a line. Without it cairo falls back on a built-in face of
// ASCII strokes, and every minus sign and exponent comes out as a box.
std::string CheckFigureFont();

// The advance of `text` at `size`.
double TextWidth(cairo_t* cr, const std::string& text, double size);

// Draws `text` with its baseline at y; `align` 0 puts its start at x, 1
// its end, 0.5 its middle.
void ShowText(cairo_t* cr, const std::string& text, double size, double x, double y, double align);

// The same, turned a quarter to the left (read from bottom to top), its
// baseline the vertical line through x and aligned along it about y.
void ShowTextUpwards(cairo_t* cr, const std::string& text, double size, double x, double y,
                     double align);

// 10 to the power `exponent`, with the exponent raised and smaller.
double PowerOfTenWidth(cairo_t* cr, int exponent, double size);
void ShowPowerOfTen(cairo_t* cr, int exponent, double size, double x, double y, double align);

// Lets go of what cairo and fontconfig keep for the fonts between uses,
// once no cairo object is left: the module owns nothing when a call
// returns, and a leak checker at the program's exit finds nothing.
void ReleaseFontCaches();

// A number with `decimals` digits after the point and a true minus sign.
std::string FormatNumber(double value, int decimals);

}  // namespace psk::figure
