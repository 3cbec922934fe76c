// The fixed frame of the picture: background, viewport, outline, baselines,
// phase-plane glyph and labels. Everything else is drawn in the viewport
// coordinates set here: x 0..580, y 0..420, screen pixel = viewport + (30, 30).
#pragma once

namespace psk {

constexpr int ViewportLeft = 30;  // screen pixels, inclusive
constexpr int ViewportTop = 30;
constexpr int ViewportRight = 610;
constexpr int ViewportBottom = 450;

constexpr int ColourBlack = 0;   // empty pixels; shows the background colour
constexpr int ColourBlue = 1;    // background
constexpr int ColourGreen = 2;   // baselines, glyph, markers, labels
constexpr int ColourWhite = 15;  // outline and every data value

// Band rows and the phase-plane centre, viewport coordinates.
constexpr int SignalRow = 100;
constexpr int SpectrumRow = 210;
constexpr int CosineRow = 250;
constexpr int SineRow = 310;
constexpr int ErrorRow = 390;
constexpr int ErrorMarkRow = 375;
constexpr int PhasePlaneX = 100;
constexpr int PhasePlaneY = 320;
constexpr int PhasePlaneRadius = 22;

// Needs an open surface; leaves the viewport and drawing colour 2 set.
void DrawStaticLayout();

// The eight texts, the exit prompt last.
void DrawLabels();

}  // namespace psk
