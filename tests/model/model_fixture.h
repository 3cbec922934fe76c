// Shared set-up of the model tests: a clean channel with all twelve
// subcarriers, a fresh model state, a draw source that logs its draws, and
// an empty picture to draw a stage's results into.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/model.h"
#include "model/parameters.h"
#include "model/run_tables.h"
#include "scripted_draws.h"

namespace psk::testing {

// PhaseMode 0, no frame modulation, 4 levels, fixed steps, all subcarriers,
// no noise, window from sample 10, echo delay 5 with gain 0.
inline ModelParams CleanChannel() {
    return ModelParams{0, 0, 4, 0, 0, 0, 10, 5, 0, 0};
}

// An empty picture with the layout's plot area and drawing colour set, as
// the drawing code finds it after the static layout, but without its pixels.
inline void FreshPicture(Surface& surface) {
    surface.Reset();
    surface.SetClipRectangle(PlotLeft, PlotTop, PlotRight, PlotBottom);
    surface.SetPenColour(ColourGreen);
}

class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override { FreshPicture(*Picture); }

    // Colour at plot-area coordinates.
    int At(int x, int y) const { return Picture->ClipPixel(x, y); }

    // The tables of the parameters as they stand now.
    std::unique_ptr<RunTables> Tables() const { return std::make_unique<RunTables>(Params); }

    ModelParams Params = CleanChannel();
    ModelState Model{};
    ScriptedDraws Draws;
    std::unique_ptr<Surface> Picture = std::make_unique<Surface>();
};

// Angle of the fundamental at sample s of frame k, from the sample count,
// reduced into 0..2pi: the reference for the angle that runs on by addition.
inline Real StreamAngle(int k, int s) {
    const int n = ((k - 1) * SamplesPerFrame + s - 1) % PeriodSamples;
    return n * SampleStep;
}

}  // namespace psk::testing
