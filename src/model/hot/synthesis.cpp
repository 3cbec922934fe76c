#include "model/synthesis.h"

namespace psk::model {

namespace {

constexpr int FrameQuarter = SamplesPerFrame / 4;  // 17
constexpr int FrameHalf = SamplesPerFrame / 2;     // 35

using FrameSamples = Real[SamplesPerFrame + 1];  // s = 1..70

// The multitone sums of the frame's samples: every subcarrier that sounds
// adds cos(h*theta - phi), written out as cos*cos + sin*sin. A block of
// samples is summed side by side, subcarrier after subcarrier, so that each
// sample still adds its subcarriers in ascending order.
//
// Under a channel gain g(n) the sample carries the sum of
// Re(g) cos(h theta - phi) - Im(g) sin(h theta - phi): beside that sum A_c
// the sum A_s of sin(h theta - phi) = sin h theta cos phi - cos h theta sin
// phi is formed in the same order, and the sample is Re(g) A_c - Im(g) A_s.
void MultitoneSums(int k, const RunTables& tables, const ModelState& state,
                   const ChannelGains* gains, FrameSamples& sum) {
    const int singleHarmonic = tables.Params.SingleHarmonic;
    // The phases stay fixed within a frame.
    int sounding[SubcarrierCount];
    Real cosPhase[SubcarrierCount];
    Real sinPhase[SubcarrierCount];
    int count = 0;
    for (int j = 1; j <= SubcarrierCount; ++j) {
        // j counts every odd harmonic, so a lone harmonic keeps its own phase.
        if (singleHarmonic != 0 && singleHarmonic != HarmonicOf(j)) continue;
        const CosSin phase = tables.Angles.Of(state.CarrierPhase[j]);
        sounding[count] = j;
        cosPhase[count] = phase.Cos;
        sinPhase[count] = phase.Sin;
        ++count;
    }
    if (gains != nullptr) {
        // Sample by sample: the channel's runs go on the scalar path, and
        // the page pays for every loop written out.
        for (int s = 1; s <= SamplesPerFrame; ++s) {
            const int b = (s - 1) / SampleBlock;
            const int n = (s - 1) % SampleBlock;
            Real inPhase = 0;
            Real quadrature = 0;
            for (int i = 0; i < count; ++i) {
                const HarmonicBlock& harmonic = tables.Harmonics[k][b][sounding[i]];
                inPhase = inPhase + (harmonic.Cos[n] * cosPhase[i] + harmonic.Sin[n] * sinPhase[i]);
                quadrature =
                    quadrature + (harmonic.Sin[n] * cosPhase[i] - harmonic.Cos[n] * sinPhase[i]);
            }
            // g(n) counts the samples from the first of frame 1 on.
            const int at = (k - 1) * SamplesPerFrame + s - 1;
            sum[s] = gains->Re[at] * inPhase - gains->Im[at] * quadrature;
        }
        return;
    }
    for (int b = 0; b < SampleBlocks; ++b) {
        Real block[SampleBlock] = {};
        for (int i = 0; i < count; ++i) {
            const HarmonicBlock& harmonic = tables.Harmonics[k][b][sounding[i]];
            for (int n = 0; n < SampleBlock; ++n)
                block[n] =
                    block[n] + (harmonic.Cos[n] * cosPhase[i] + harmonic.Sin[n] * sinPhase[i]);
        }
        for (int n = 0; n < SampleBlock; ++n)
            sum[b * SampleBlock + n + 1] = block[n];
    }
}

}  // namespace

int EchoSource(int s, const ModelParams& params) {
    int d = s - params.EchoDelay;
    if (FrameQuarter < s && s < FrameHalf) d = d - params.EchoExtraDelay;
    if (d <= 0) d = d + SamplesPerFrame;
    return d;
}

void SynthesizeFrame(int k, const RunTables& tables, DrawSource& draws, ModelState& state,
                     const ChannelGains* gains) {
    const ModelParams& params = tables.Params;
    FrameSamples sum;
    MultitoneSums(k, tables, state, gains, sum);

    // The noise reaches the receiver only through the echo of TxHistory.
    // What this frame transmits depends on nothing received, so it is
    // formed first; TxHistory keeps the frame before until the echo is in.
    FrameSamples transmitted;
    if (params.NoiseLevel != 0) {
        int noise[SamplesPerFrame + 1];
        draws.BelowEach(NoiseDrawCount, {noise + 1, SamplesPerFrame});
        FrameSamples noisy;
        for (int s = 1; s <= SamplesPerFrame; ++s)
            noisy[s] = sum[s] + tables.NoiseTerm[noise[s]];
        for (int s = 1; s <= SamplesPerFrame; ++s)
            transmitted[s] = noisy[s] / PeriodSamples;
    } else {
        for (int s = 1; s <= SamplesPerFrame; ++s)
            transmitted[s] = sum[s] / PeriodSamples;
    }

    FrameSamples echoed;
    for (int s = 1; s <= SamplesPerFrame; ++s) {
        const int d = EchoSource(s, params);
        echoed[s] = d < s ? transmitted[d] : state.TxHistory[d];
    }
    // Frame 1 is preceded by silence: no echo for its first samples.
    const int firstEchoed = k == 1 ? params.EchoDelay + 1 : 1;
    for (int s = 1; s < firstEchoed; ++s)
        state.RxSamples[s] = sum[s] / PeriodSamples;
    for (int s = firstEchoed; s <= SamplesPerFrame; ++s)
        state.RxSamples[s] = sum[s] / PeriodSamples + params.EchoGain * echoed[s] / 10;

    for (int s = 1; s <= SamplesPerFrame; ++s)
        state.TxHistory[s] = transmitted[s];
}

void AddReceiverNoise(const RunTables& tables, std::span<const Real, SamplesPerFrame> normals,
                      ModelState& state) {
    const Real sigma = tables.ReceiverSigma;
    for (int s = 1; s <= SamplesPerFrame; ++s)
        state.RxSamples[s] = state.RxSamples[s] + sigma * normals[s - 1];
}

}  // namespace psk::model
