// Transmitter and channel: the 70 samples of a frame's multitone line
// signal through the direct path and one echo, and their trace on screen.
#pragma once

namespace psk {

// SampleAngle := -SampleStep, so that the first sample of frame 1 has angle 0.
void InitSampleAngle();

// Samples s = 1..70 of frame k into RxSamples and TxHistory. Draws seventy
// RandomBelow(10) when NoiseLevel is not 0.
void SynthesizeFrame(int k);

// The received signal of frame k in the top band: baseline dots, window
// markers, data points and the end-of-frame tick.
void DrawSignalTrace(int k);

}  // namespace psk
