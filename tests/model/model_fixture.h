// Shared set-up of the model tests: a clean channel with all twelve
// subcarriers, no draws scripted, an empty in-memory picture.
#pragma once

#include <gtest/gtest.h>

#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/model.h"
#include "model/random.h"
#include "run/parameter_file.h"

namespace psk::testing {

// PhaseMode 0, no frame modulation, 4 levels, fixed steps, all subcarriers,
// no noise, window from sample 10, echo delay 5 with gain 0.
inline ModelParams CleanChannel() {
    return ModelParams{0, 0, 4, 0, 0, 0, 10, 5, 0, 0};
}

// An empty picture with the layout's viewport and drawing colour set, as
// the stages find it after the static layout, but without its pixels.
inline void FreshPicture() {
    InitGraphicsInMemory();
    SetViewport(ViewportLeft, ViewportTop, ViewportRight, ViewportBottom, true);
    SetColor(ColourGreen);
}

// Colour at viewport coordinates.
inline int At(int x, int y) {
    return ViewportPixel(x, y);
}

class ModelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetModelState();
        ClearRandomScript();
        ClearRandomLog();
        Params = CleanChannel();
        FreshPicture();
    }
    void TearDown() override { ClearRandomScript(); }
};

// Angle of the fundamental at sample s of frame k, from the sample count,
// reduced into 0..2pi: the reference for the angle that runs on by addition.
inline Real StreamAngle(int k, int s) {
    const int n = ((k - 1) * SamplesPerFrame + s - 1) % PeriodSamples;
    return n * SampleStep;
}

// Harmonic of subcarrier j.
constexpr int HarmonicOf(int j) {
    return 2 * j + 5;
}

}  // namespace psk::testing
