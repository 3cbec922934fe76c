// The fixed frame of the picture: background, plot area, outline, baselines,
// phase-plane glyph and labels. Everything else is drawn in the plot area
// coordinates set here: x 0..580, y 0..420, screen pixel = plot-area pixel + (30, 30).
#pragma once

#include "render/surface.h"

namespace psk::render {

constexpr int PlotLeft = 30;  // screen pixels, inclusive
constexpr int PlotTop = 30;
constexpr int PlotRight = 610;
constexpr int PlotBottom = 450;

constexpr int ColourBlack = 0;   // empty pixels; shows the background colour
constexpr int ColourBlue = 1;    // background
constexpr int ColourGreen = 2;   // baselines, glyph, markers, labels
constexpr int ColourWhite = 15;  // outline and every data value

// Band rows and the phase-plane centre, plot-area coordinates.
constexpr int SignalRow = 100;
constexpr int SpectrumRow = 210;
constexpr int CosineRow = 250;
constexpr int SineRow = 310;
constexpr int ErrorRow = 390;
constexpr int ErrorMarkRow = 375;
constexpr int PhasePlaneX = 100;
constexpr int PhasePlaneY = 320;
constexpr int PhasePlaneRadius = 22;

// Expects a new surface; leaves the plot area as clip rectangle and pen
// colour 2 set.
void DrawStaticLayout(Surface& surface);

// The eight texts, the exit prompt last.
void DrawLabels(Surface& surface);

}  // namespace psk::render
