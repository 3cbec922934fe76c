// Decision stage: for each subcarrier of a frame the spectrum amplitude
// and, from frame 2 on, the cosine and sine of the phase difference
// measured against the previous frame, the phase-plane offsets and the
// decision on the symbol (FrameEvaluation, in run_model.h). Private to the
// model, as the other stages are.
#pragma once

#include "model/model.h"
#include "model/run_model.h"
#include "model/run_tables.h"

namespace psk::model {

// Frame k's results from columns k and k - 1 of state.CorrC and
// state.CorrS and the transmitted steps state.PhaseIncrement, for the
// parameters of `tables`. Changes no state.
FrameEvaluation EvaluateFrame(int k, const RunTables& tables, const ModelState& state);

// Frame k's (k >= 2) products, offsets and decision of one subcarrier from
// its correlations now and in the frame before and the step delta sent,
// for M = `levels`; the amplitude is left as it is.
void EvaluateProducts(int levels, Real nowC, Real nowS, Real beforeC, Real beforeS, CosSin delta,
                      SubcarrierResult& result);

// The decision on the offsets (x, y) of a symbol sent with the step delta,
// for M = `levels` phase levels: turned back by delta to (u, v), they must
// leave at most 90 degrees (M = 2, u < 0 is an error), acos 0.707 (M = 4)
// or acos 0.925 (M = 8). r = |(u, v)| = 0 is no decision. The picture
// decides on the quantised offsets (dx, dy); the exact decision on the
// unquantised products (see ExactDecision).
Decision DecideSymbol(int levels, Real x, Real y, Real delta);
// The same with cos delta and sin delta given.
Decision DecideSymbol(int levels, Real x, Real y, CosSin delta);

}  // namespace psk::model
