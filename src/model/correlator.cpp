#include "model/correlator.h"

#include <cmath>

namespace psk {

namespace {

// The phase by which harmonic h drifts per frame against the restarted
// reference: h * (1 - 70/84) * 2pi, brought below 2pi. Evaluated in exactly
// this order so that every frame turns by the same rounded angle.
Real FrameDrift(int h) {
    Real psi = h * ((1 - Real(SamplesPerFrame) / PeriodSamples) * TwoPi);
    if (psi > TwoPi) {
        do {
            psi = psi - TwoPi;
        } while (!(psi < TwoPi));
    }
    return psi;
}

int WindowEnd(int windowStart) {
    const int end = windowStart + WindowLength - 1;
    // A late window is cut at the frame's last sample.
    return end > SamplesPerFrame ? SamplesPerFrame : end;
}

}  // namespace

void ClearCorrelations(ModelState& state) {
    for (int h = 1; h <= HarmonicSlots; ++h) {
        for (int k = 1; k <= FrameCount; ++k) {
            state.CorrC[h][k] = 0;
            state.CorrS[h][k] = 0;
        }
    }
}

void CorrelateFrame(int k, const ModelParams& params, ModelState& state) {
    const int windowStart = params.WindowStart;
    const int windowEnd = WindowEnd(windowStart);
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        if (h % 2 == 0) continue;
        const Real psi = FrameDrift(h) * (k - 1);

        Real inPhase = 0;
        Real quadrature = 0;
        const Real step = h * SampleStep;
        // The start angle is not reduced; at most one turn comes off per
        // sample, so a late window begins with angles above 2pi.
        Real alpha = (windowStart - 1) * step;
        for (int s = windowStart; s <= windowEnd; ++s) {
            alpha = WrapOnce(alpha + step);
            inPhase = inPhase + std::cos(alpha) * state.RxSamples[s];
            quadrature = quadrature + std::sin(alpha) * state.RxSamples[s];
        }

        // Turn the correlation vector by -psi to undo the frame's drift.
        state.CorrC[h][k] = std::sin(psi) * quadrature + std::cos(psi) * inPhase;
        state.CorrS[h][k] = std::cos(psi) * quadrature - std::sin(psi) * inPhase;
    }
}

}  // namespace psk
