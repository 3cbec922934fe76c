#include "model/run_model.h"

#include <cstring>

#include "model/correlator.h"
#include "model/phase_source.h"
#include "model/synthesis.h"

namespace psk {

namespace {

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
        if (params.FrameModulation == 1) {
            for (int j = 1; j <= SubcarrierCount; ++j)
                StepCarrierPhase(j, tables, draws, state);
        }
        SynthesizeFrame(k, tables, draws, state);
        CorrelateFrame(k, tables, state);
        FrameResult& frame = result.Frames[k];
        KeepFrame(k, state, frame);
        frame.Evaluation = EvaluateFrame(k, tables, state);
    }
}

void RunModel(const ModelParams& params, DrawSource& draws, ModelState& state, RunResult& result) {
    const RunTables tables(params);
    RunModel(tables, draws, state, result);
}

DecisionCounts CountDecisions(const RunResult& result) {
    DecisionCounts counts{};
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j) {
            switch (result.Frames[k].Evaluation.Subcarriers[j].Verdict) {
            case Decision::Error:
                ++counts.Errors;
                break;
            case Decision::Correct:
                ++counts.Correct;
                break;
            case Decision::None:
                ++counts.Undecided;
                break;
            }
        }
    return counts;
}

}  // namespace psk
