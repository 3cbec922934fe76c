// Shared set-up of the tests that draw a stage's results: the model tests'
// set-up and an empty picture to draw into.
#pragma once

#include <memory>

#include "model/model_fixture.h"
#include "render/screen_layout.h"
#include "render/surface.h"

namespace psk::testing {

// An empty picture with the layout's plot area and drawing colour set, as
// the drawing code finds it after the static layout, but without its pixels.
inline void FreshPicture(render::Surface& surface) {
    surface.Reset();
    surface.SetClipRectangle(render::PlotLeft, render::PlotTop, render::PlotRight,
                             render::PlotBottom);
    surface.SetPenColour(render::ColourGreen);
}

class PictureTest : public ModelTest {
  protected:
    void SetUp() override { FreshPicture(*Picture); }

    // Colour at plot-area coordinates.
    int At(int x, int y) const { return Picture->ClipPixel(x, y); }

    std::unique_ptr<render::Surface> Picture = std::make_unique<render::Surface>();
};

}  // namespace psk::testing
