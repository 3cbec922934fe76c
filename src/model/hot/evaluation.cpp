/*
 * Judges each subcarrier of a frame by how far its correlation vector has turned since the frame
 * before. EvaluateFrame takes the vectors from the state, EvaluateProducts forms their rounded
 * cosine and sine products, and DecideSymbol turns these back by the phase step sent and tests the
 * angle left over. Frame k reads column k - 1 of the correlations, so frames must be correlated in
 * order.
 */
#include "model/evaluation.h"

#include <cmath>

#include "model/elementary.h"

namespace psk::model {

namespace {

// Scaled correlation vector of one harmonic in one frame.
struct Scaled {
    Real X;
    Real Y;
};

Scaled ScaledCorrelation(const ModelState& state, int h, int k) {
    return {100 * state.CorrC[h][k], 100 * state.CorrS[h][k]};
}

}  // namespace

Decision DecideSymbol(int levels, Real x, Real y, Real delta) {
    return DecideSymbol(levels, x, y, CosSinOf(delta));
}

// Products at the angle -delta land on the positive u axis, where u / r is 1. With 4 levels, u / r
// below 0.707 means more than about 45 degrees off.
Decision DecideSymbol(int levels, Real x, Real y, CosSin delta) {
    const Real u = delta.Cos * x - delta.Sin * y;
    const Real v = delta.Sin * x + delta.Cos * y;
    const Real r = std::sqrt(u * u + v * v);
    // Written this way round so that a NaN gives None as well as a zero vector.
    if (!(r > 0)) return Decision::None;
    bool error = false;
    switch (levels) {
    case 2:
        error = u < 0;
        break;
    case 4:
        error = u / r < 0.707;
        break;
    case 8:
        error = u / r < 0.925;
        break;
    default:
        break;
    }
    return error ? Decision::Error : Decision::Correct;
}

void EvaluateProducts(int levels, Real nowC, Real nowS, Real beforeC, Real beforeS, CosSin delta,
                      SubcarrierResult& result) {
    const Scaled now{100 * nowC, 100 * nowS};
    const Scaled before{100 * beforeC, 100 * beforeS};
    result.Qc = Div(RoundHalfAway(now.X * before.X + now.Y * before.Y), 100);
    result.Dx = 2 * result.Qc;
    result.Qs = Div(RoundHalfAway(now.X * before.Y - before.X * now.Y), 100);
    result.Dy = 2 * result.Qs;
    result.Verdict = DecideSymbol(levels, result.Dx, result.Dy, delta);
}

FrameEvaluation EvaluateFrame(int k, const RunTables& tables, const ModelState& state) {
    FrameEvaluation frame{};
    ForEachSubcarrier([&](int j, int h) {
        SubcarrierResult& result = frame.Subcarriers[j];
        const Scaled now = ScaledCorrelation(state, h, k);
        result.Amplitude = std::sqrt(now.X * now.X + now.Y * now.Y);
        // Frame 1 has no predecessor, so it gets an amplitude but no products.
        if (k == 1) return;
        EvaluateProducts(tables.Params.PhaseLevels, state.CorrC[h][k], state.CorrS[h][k],
                         state.CorrC[h][k - 1], state.CorrS[h][k - 1],
                         tables.Angles.Of(state.PhaseIncrement[j]), result);
    });
    return frame;
}

}  // namespace psk::model
