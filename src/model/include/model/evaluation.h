// Decision stage: for each subcarrier of a frame the spectrum amplitude
// and, from frame 2 on, the cosine and sine of the phase difference
// measured against the previous frame, the phase-plane offsets and the
// decision on the symbol.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "model/run_tables.h"

namespace psk {

enum class Decision : std::uint8_t {
    None,     // frame 1, or q_c = q_s = 0: nothing to decide on
    Correct,  // the measured step lies within the tolerance of M levels
    Error,    // it does not: the picture marks it
};

// One subcarrier in one frame. Frame 1 has the amplitude only.
struct SubcarrierResult {
    Real Amplitude;   // A = |100 (CorrC, CorrS)|, drawn rounded
    std::int32_t Qc;  // cosine product: round(X_k X_p + Y_k Y_p) div 100
    std::int32_t Qs;  // sine product: round(X_k Y_p - X_p Y_k) div 100
    std::int32_t Dx;  // phase-plane offset to the right, 2 q_c
    std::int32_t Dy;  // phase-plane offset upwards, 2 q_s
    Decision Verdict;
};

// The twelve subcarriers of a frame, indexed by j = 1..12.
struct FrameEvaluation {
    SubcarrierResult Subcarriers[SubcarrierCount + 1];
};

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

}  // namespace psk
