// Transmitter and channel: the 70 samples of a frame's multitone line
// signal through the direct path and one echo.
#pragma once

#include <span>

#include "model/draws.h"
#include "model/model.h"
#include "model/run_tables.h"

namespace psk::model {

// Samples s = 1..70 of frame k into state.RxSamples and state.TxHistory,
// from the phases in state.CarrierPhase, the parameters and the angles of
// the frame's samples in `tables`. Frames run in order 1..4 from a state
// whose TxHistory is zero. Draws seventy Below(10) when NoiseLevel is not 0.
// Index into TxHistory of the transmitted sample that sample s echoes: an
// index below s is a sample of this frame, any other one of the frame before.
int EchoSource(int s, const ModelParams& params);

// With `gains` (g(0..279) of model/channel.h), each sample's multitone sum
// is the channel's: Re(g) A_c - Im(g) A_s. The noise term, the echo and
// TxHistory are formed from it as from the sum without a channel, so the
// echo carries the signal as it was d samples earlier; the receiver noise
// comes after, unfaded.
void SynthesizeFrame(int k, const RunTables& tables, DrawSource& draws, ModelState& state,
                     const ChannelGains* gains = nullptr);

// Adds the receiver noise to the frame's received samples:
// state.RxSamples[s] gains tables.ReceiverSigma * normals[s - 1].
void AddReceiverNoise(const RunTables& tables, std::span<const Real, SamplesPerFrame> normals,
                      ModelState& state);

}  // namespace psk::model
