// Transmitter and channel: the 70 samples of a frame's multitone line
// signal through the direct path and one echo.
#pragma once

#include "model/draws.h"
#include "model/model.h"
#include "model/parameters.h"

namespace psk {

// SampleAngle := -SampleStep, so that the first sample of frame 1 has angle 0.
void InitSampleAngle(ModelState& state);

// Samples s = 1..70 of frame k into state.RxSamples and state.TxHistory,
// from the phases in state.CarrierPhase. Draws seventy Below(10) when
// NoiseLevel is not 0.
void SynthesizeFrame(int k, const ModelParams& params, DrawSource& draws, ModelState& state);

}  // namespace psk
