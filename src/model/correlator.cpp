#include "model/correlator.h"

#include <cmath>

#include "model/model.h"
#include "run/parameter_file.h"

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

int WindowEnd() {
    const int end = Params.WindowStart + WindowLength - 1;
    // A late window is cut at the frame's last sample.
    return end > SamplesPerFrame ? SamplesPerFrame : end;
}

}  // namespace

void ClearCorrelations() {
    for (int h = 1; h <= HarmonicSlots; ++h) {
        for (int k = 1; k <= FrameCount; ++k) {
            Model.CorrC[h][k] = 0;
            Model.CorrS[h][k] = 0;
        }
    }
}

void CorrelateFrame(int k) {
    const int windowEnd = WindowEnd();
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        if (h % 2 == 0) continue;
        const Real psi = FrameDrift(h) * (k - 1);

        Real inPhase = 0;
        Real quadrature = 0;
        const Real step = h * SampleStep;
        // The start angle is not reduced; at most one turn comes off per
        // sample, so a late window begins with angles above 2pi.
        Real alpha = (Params.WindowStart - 1) * step;
        for (int s = Params.WindowStart; s <= windowEnd; ++s) {
            alpha = WrapOnce(alpha + step);
            inPhase = inPhase + std::cos(alpha) * Model.RxSamples[s];
            quadrature = quadrature + std::sin(alpha) * Model.RxSamples[s];
        }

        // Turn the correlation vector by -psi to undo the frame's drift.
        Model.CorrC[h][k] = std::sin(psi) * quadrature + std::cos(psi) * inPhase;
        Model.CorrS[h][k] = std::cos(psi) * quadrature - std::sin(psi) * inPhase;
    }
}

}  // namespace psk
