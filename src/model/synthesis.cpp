#include "model/synthesis.h"

#include <cmath>
#include <cstdint>

#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/model.h"
#include "model/random.h"
#include "run/parameter_file.h"

namespace psk {

namespace {

constexpr int FrameQuarter = SamplesPerFrame / 4;  // 17
constexpr int FrameHalf = SamplesPerFrame / 2;     // 35
constexpr int FramePitch = 2 * SamplesPerFrame;    // pixels between frames on screen

// Multitone sum at angle theta: every subcarrier that sounds adds
// cos(h*theta - phi), written out as cos*cos + sin*sin.
Real MultitoneSum(Real theta, const Real (&cosPhase)[SubcarrierCount + 1],
                  const Real (&sinPhase)[SubcarrierCount + 1]) {
    Real sum = 0;
    int j = 0;
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        if (h % 2 == 0) continue;
        // j counts every odd harmonic, so a lone harmonic keeps its own phase.
        ++j;
        if (Params.SingleHarmonic == 0 || Params.SingleHarmonic == h)
            sum = sum + (std::cos(h * theta) * cosPhase[j] + std::sin(h * theta) * sinPhase[j]);
    }
    return sum;
}

// Index into TxHistory of the transmitted sample that sample s echoes.
// Entries not yet overwritten still hold the previous frame.
int EchoSource(int s) {
    int d = s - Params.EchoDelay;
    if (FrameQuarter < s && s < FrameHalf) d = d - Params.EchoExtraDelay;
    if (d <= 0) d = d + SamplesPerFrame;
    return d;
}

// The noise term: RandomBelow(10) - 5 taken as an unsigned 16-bit value, so
// draws 0..4 give about 0.131 * NoiseLevel and 5..9 almost nothing.
Real NoiseTerm() {
    const std::uint16_t w = static_cast<std::uint16_t>(RandomBelow(10) - 5);
    return Params.NoiseLevel * (w / Real(5)) * 0.00001;
}

}  // namespace

void InitSampleAngle() {
    Model.SampleAngle = -SampleStep;
}

void SynthesizeFrame(int k) {
    // The phases stay fixed within a frame, so their cosines and sines are
    // taken once per frame; every sum is still formed in the same order.
    Real cosPhase[SubcarrierCount + 1] = {};
    Real sinPhase[SubcarrierCount + 1] = {};
    for (int j = 1; j <= SubcarrierCount; ++j) {
        cosPhase[j] = std::cos(Model.CarrierPhase[j]);
        sinPhase[j] = std::sin(Model.CarrierPhase[j]);
    }

    for (int s = 1; s <= SamplesPerFrame; ++s) {
        // Advanced by repeated addition and never reset between frames.
        Model.SampleAngle = WrapOnce(Model.SampleAngle + SampleStep);
        Real a = MultitoneSum(Model.SampleAngle, cosPhase, sinPhase);

        // Frame 1 is preceded by silence: no echo for its first samples.
        if (k == 1 && s <= Params.EchoDelay) {
            Model.RxSamples[s] = a / PeriodSamples;
        } else {
            const int d = EchoSource(s);
            Model.RxSamples[s] = a / PeriodSamples + Params.EchoGain * Model.TxHistory[d] / 10;
        }

        // The noise reaches the receiver only through the echo of TxHistory.
        if (Params.NoiseLevel != 0) a = a + NoiseTerm();
        Model.TxHistory[s] = a / PeriodSamples;
    }
}

void DrawSignalTrace(int k) {
    const int scale = Params.SingleHarmonic == 0 ? 400 : 1000;
    int x = 0;
    for (int i = 1; i <= SamplesPerFrame; ++i) {
        x = 2 * i + 10 + FramePitch * (k - 1);
        PutPixel(x, SignalRow, ColourGreen);
        if (i == Params.WindowStart || i == Params.WindowStart + WindowLength - 1)
            DrawLine(x, SignalRow - 10, x, SignalRow + 10);
        const int y = SignalRow - RoundHalfAway(Model.RxSamples[i] * scale);
        PutPixel(x, y, ColourWhite);
    }
    DrawLine(x, SignalRow - 2, x, SignalRow + 2);
}

}  // namespace psk
