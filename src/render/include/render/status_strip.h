// The status strip below the picture in the window while the user explores
// the link: every parameter's value with the selected one marked, the
// seed, the receiver noise, and the keys. Four rows of the 8 x 8 font, in
// the picture's palette.
#pragma once

#include "render/surface.h"
#include "model/exploration.h"

namespace psk {

constexpr int StripRows = 4;
constexpr int StripHeight = StripRows * 8;  // pixels, below the 640 x 480 picture

// Draws the strip of `state` into the top StripHeight rows of a new surface.
void DrawStatusStrip(Surface& surface, const ExplorationState& state);

}  // namespace psk
