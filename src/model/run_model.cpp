/*
 * Plays one run frame by frame through a ModelState and copies what each frame leaves there into
 * RunResult; a second function tallies the verdicts kept there. Frames go in ascending order,
 * because the carrier phases, the sample angle and the echo's history pass from one to the next in
 * the state.
 */
#include "model/run_model.h"

#include <cstring>

#include "model/correlator.h"
#include "model/phase_source.h"
#include "model/synthesis.h"

namespace psk {

namespace {

// Subcarriers count from 1, so element 0 of the correlations is only zeroed. The state files them
// by harmonic and frame, the result by subcarrier within its own frame.
void KeepFrame(int k, const ModelState& state, FrameResult& frame) {
    std::memcpy(frame.RxSamples, state.RxSamples, sizeof frame.RxSamples);
    frame.CorrC[0] = 0;
    frame.CorrS[0] = 0;
    for (int j = 1; j <= SubcarrierCount; ++j) {
        frame.CorrC[j] = state.CorrC[HarmonicOf(j)][k];
        frame.CorrS[j] = state.CorrS[HarmonicOf(j)][k];
    }
    std::memcpy(frame.PhaseIncrement, state.PhaseIncrement, sizeof frame.PhaseIncrement);
}

}  // namespace

void RunModel(const RunTables& tables, DrawSource& draws, ModelState& state, RunResult& result) {
    const ModelParams& params = tables.Params;
    state = ModelState{};
    InitCarrierPhases(params, draws, state);
    ClearCorrelations(state);
    for (int k = 1; k <= FrameCount; ++k) {
        // Frame 1 is stepped too: its phases already carry one step.
        if (params.FrameModulation == 1) StepCarrierPhases(tables, draws, state);
        SynthesizeFrame(k, tables, draws, state);
        CorrelateFrame(k, tables, state);
        FrameResult& frame = result.Frames[k];
        KeepFrame(k, state, frame);
        frame.Evaluation = EvaluateFrame(k, tables, state);
    }
}

DecisionCounts CountDecisions(const RunResult& result) {
    // A tally indexed by the decision: a sweep counts every run, and the
    // decisions follow no pattern a branch could learn.
    int tally[3] = {};
    static_assert(static_cast<int>(Decision::None) == 0 &&
                  static_cast<int>(Decision::Correct) == 1 &&
                  static_cast<int>(Decision::Error) == 2);
    // Frame 1 has no frame before it to be compared with.
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            ++tally[static_cast<int>(result.Frames[k].Evaluation.Subcarriers[j].Verdict)];
    return {tally[2], tally[1], tally[0]};
}

}  // namespace psk
