// Checks that a text's glyph bits stand in green at a point of a surface's
// clip rectangle (the plot area, once the static layout is drawn).
#pragma once

#include <cstdint>

#include <gtest/gtest.h>

#include "render/font8x8.h"
#include "render/screen_layout.h"
#include "render/surface.h"

namespace psk::testing {

// Every set bit of every glyph is green (or `colour`). With `emptyAround`,
// every unset bit of the text's cells is black as well (an otherwise empty
// picture).
inline void ExpectText(const render::Surface& surface, int x0, int y0, const char* text,
                       bool emptyAround, int colour = render::ColourGreen) {
    for (int i = 0; text[i] != '\0'; ++i) {
        const std::uint8_t* glyph = render::Font8x8[text[i] - render::FontFirstChar];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col) {
                const bool set = glyph[row] & (0x80 >> col);
                if (!set && !emptyAround) continue;
                EXPECT_EQ(surface.ClipPixel(x0 + 8 * i + col, y0 + row),
                          set ? colour : render::ColourBlack)
                    << '"' << text << "\" char " << i << " row " << row << " col " << col;
            }
    }
}

// The eight labels of the picture, at their points.
inline void ExpectLabels(const render::Surface& surface, bool emptyAround) {
    ExpectText(surface, 1, 30, "Signal", emptyAround);
    ExpectText(surface, 1, 170, "Specrum", emptyAround);
    ExpectText(surface, 1, 223, "cosinus of phase diff.", emptyAround);
    ExpectText(surface, 1, 274, "  sinus of phase diff.", emptyAround);
    ExpectText(surface, 10, 310, "Phase", emptyAround);
    ExpectText(surface, 10, 320, "plane", emptyAround);
    ExpectText(surface, 130, 370, "ERRORS", emptyAround);
    ExpectText(surface, 1, 2, "for exit press ENTER", emptyAround);
}

}  // namespace psk::testing
