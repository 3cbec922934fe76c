// Transmitter and channel: the 70 samples of a frame's multitone line
// signal through the direct path and one echo.
#pragma once

#include <span>

#include "model/draws.h"
#include "model/model.h"
#include "model/run_tables.h"

namespace psk {

// Samples s = 1..70 of frame k into state.RxSamples and state.TxHistory,
// from the phases in state.CarrierPhase, the parameters and the angles of
// the frame's samples in `tables`. Frames run in order 1..4 from a state
// whose TxHistory is zero. Draws seventy Below(10) when NoiseLevel is not 0.
// Index into TxHistory of the transmitted sample that sample s echoes: an
// index below s is a sample of this frame, any other one of the frame before.
int EchoSource(int s, const ModelParams& params);

void SynthesizeFrame(int k, const RunTables& tables, DrawSource& draws, ModelState& state);

// Adds the receiver noise to the frame's received samples:
// state.RxSamples[s] gains tables.ReceiverSigma * normals[s - 1].
void AddReceiverNoise(const RunTables& tables, std::span<const Real, SamplesPerFrame> normals,
                      ModelState& state);

}  // namespace psk
