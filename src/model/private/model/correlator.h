// Receiver front end: correlation of the window with every subcarrier
// harmonic, compensated for the phase each harmonic drifts between frames.
#pragma once

#include "model/model.h"
#include "model/run_tables.h"

namespace psk::model {

// Every entry of state.CorrC and state.CorrS (h = 1..36, k = 1..4) becomes 0.
void ClearCorrelations(ModelState& state);

// CorrC[h][k] and CorrS[h][k] for the odd harmonics h = 7..29 of frame k,
// from state.RxSamples over the window of `tables`; every other entry is
// left untouched.
void CorrelateFrame(int k, const RunTables& tables, ModelState& state);

}  // namespace psk::model
