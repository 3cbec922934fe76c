#include "model/correlator.h"

namespace psk::model {

void ClearCorrelations(ModelState& state) {
    for (int h = 1; h <= HarmonicSlots; ++h) {
        for (int k = 1; k <= FrameCount; ++k) {
            state.CorrC[h][k] = 0;
            state.CorrS[h][k] = 0;
        }
    }
}

void CorrelateFrame(int k, const RunTables& tables, ModelState& state) {
    // Every subcarrier's sums run over the window sample by sample, all
    // twelve side by side; each one adds its samples in window order.
    Real inPhase[SubcarrierCount + 1] = {};
    Real quadrature[SubcarrierCount + 1] = {};
    for (int s = tables.WindowFirst; s <= tables.WindowLast; ++s) {
        const Real sample = state.RxSamples[s];
        const Real* cosine = tables.WindowCos[s];
        const Real* sine = tables.WindowSin[s];
        for (int j = 1; j <= SubcarrierCount; ++j) {
            inPhase[j] = inPhase[j] + cosine[j] * sample;
            quadrature[j] = quadrature[j] + sine[j] * sample;
        }
    }

    // Turn the correlation vector by -psi to undo the frame's drift.
    for (int j = 1; j <= SubcarrierCount; ++j) {
        const int h = HarmonicOf(j);
        const Real cosPsi = tables.DriftCos[k][j];
        const Real sinPsi = tables.DriftSin[k][j];
        state.CorrC[h][k] = sinPsi * quadrature[j] + cosPsi * inPhase[j];
        state.CorrS[h][k] = cosPsi * quadrature[j] - sinPsi * inPhase[j];
    }
}

}  // namespace psk::model
