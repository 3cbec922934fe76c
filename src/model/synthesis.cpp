#include "model/synthesis.h"

#include <cmath>
#include <cstdint>

namespace psk {

namespace {

constexpr int FrameQuarter = SamplesPerFrame / 4;  // 17
constexpr int FrameHalf = SamplesPerFrame / 2;     // 35

// Multitone sum at angle theta: every subcarrier that sounds adds
// cos(h*theta - phi), written out as cos*cos + sin*sin.
Real MultitoneSum(int singleHarmonic, Real theta, const Real (&cosPhase)[SubcarrierCount + 1],
                  const Real (&sinPhase)[SubcarrierCount + 1]) {
    Real sum = 0;
    int j = 0;
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        if (h % 2 == 0) continue;
        // j counts every odd harmonic, so a lone harmonic keeps its own phase.
        ++j;
        if (singleHarmonic == 0 || singleHarmonic == h)
            sum = sum + (std::cos(h * theta) * cosPhase[j] + std::sin(h * theta) * sinPhase[j]);
    }
    return sum;
}

// Index into TxHistory of the transmitted sample that sample s echoes.
// Entries not yet overwritten still hold the previous frame.
int EchoSource(int s, const ModelParams& params) {
    int d = s - params.EchoDelay;
    if (FrameQuarter < s && s < FrameHalf) d = d - params.EchoExtraDelay;
    if (d <= 0) d = d + SamplesPerFrame;
    return d;
}

// The noise term: Below(10) - 5 taken as an unsigned 16-bit value, so
// draws 0..4 give about 0.131 * NoiseLevel and 5..9 almost nothing.
Real NoiseTerm(int noiseLevel, DrawSource& draws) {
    const std::uint16_t w = static_cast<std::uint16_t>(draws.Below(10) - 5);
    return noiseLevel * (w / Real(5)) * 0.00001;
}

}  // namespace

void InitSampleAngle(ModelState& state) {
    state.SampleAngle = -SampleStep;
}

void SynthesizeFrame(int k, const ModelParams& params, DrawSource& draws, ModelState& state) {
    // The phases stay fixed within a frame, so their cosines and sines are
    // taken once per frame; every sum is still formed in the same order.
    Real cosPhase[SubcarrierCount + 1] = {};
    Real sinPhase[SubcarrierCount + 1] = {};
    for (int j = 1; j <= SubcarrierCount; ++j) {
        cosPhase[j] = std::cos(state.CarrierPhase[j]);
        sinPhase[j] = std::sin(state.CarrierPhase[j]);
    }

    for (int s = 1; s <= SamplesPerFrame; ++s) {
        // Advanced by repeated addition and never reset between frames.
        state.SampleAngle = WrapOnce(state.SampleAngle + SampleStep);
        Real a = MultitoneSum(params.SingleHarmonic, state.SampleAngle, cosPhase, sinPhase);

        // Frame 1 is preceded by silence: no echo for its first samples.
        if (k == 1 && s <= params.EchoDelay) {
            state.RxSamples[s] = a / PeriodSamples;
        } else {
            const int d = EchoSource(s, params);
            state.RxSamples[s] = a / PeriodSamples + params.EchoGain * state.TxHistory[d] / 10;
        }

        // The noise reaches the receiver only through the echo of TxHistory.
        if (params.NoiseLevel != 0) a = a + NoiseTerm(params.NoiseLevel, draws);
        state.TxHistory[s] = a / PeriodSamples;
    }
}

}  // namespace psk
