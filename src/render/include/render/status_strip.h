// The status strip below the picture in the window while the user explores
// the link: every parameter's value with the selected one marked, the
// seed, the receiver noise, the values the selected row accepts with the
// decision rule the error marks follow, and the keys. Six rows of the 8 x 8 font with a pixel row between them, in the
// picture's palette, light on blue so that it reads at scale 1.
#pragma once

#include <string_view>

#include "render/surface.h"
#include "model/exploration.h"

namespace psk::render {

constexpr int StripRows = 6;
constexpr int StripRowPitch = 9;  // pixels from one text row to the next
// Pixels below the 640 x 480 picture; no pixel row after the last text row.
constexpr int StripHeight = StripRows * StripRowPitch - 1;

// Draws the strip of `state` into the top StripHeight rows of a new surface.
// With `pointed` (printable ASCII) not empty, its last two rows show that
// text instead of the accepted values and the keys: what the picture has
// where the mouse rests, wrapped at spaces; a text longer than two rows
// takes the row above them too, in place of the fields beyond the
// parameter file, and is cut at the end of the third.
void DrawStatusStrip(Surface& surface, const model::ExplorationState& state,
                     std::string_view pointed = {});

}  // namespace psk::render
