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
    const bool receiverNoise = ReceiverNoiseOn(params);
    Real normals[ReceiverNoiseSamples];
    if (receiverNoise) draws.ReceiverNormals(normals);
    state = ModelState{};
    InitCarrierPhases(params, draws, state);
    ClearCorrelations(state);
    for (int k = 1; k <= FrameCount; ++k) {
        // Frame 1 is stepped too: its phases already carry one step.
        if (params.FrameModulation == 1) StepCarrierPhases(tables, draws, state);
        SynthesizeFrame(k, tables, draws, state);
        if (receiverNoise) {
            const std::span<const Real, ReceiverNoiseSamples> all(normals);
            AddReceiverNoise(tables, all.subspan((k - 1) * SamplesPerFrame).first<SamplesPerFrame>(),
                             state);
        }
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
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            ++tally[static_cast<int>(result.Frames[k].Evaluation.Subcarriers[j].Verdict)];
    return {tally[2], tally[1], tally[0]};
}

bool CarriesSymbols(const ModelParams& params, int j) {
    return params.SingleHarmonic == 0 || params.SingleHarmonic == HarmonicOf(j);
}

int SymbolsPerRun(const ModelParams& params) {
    return params.SingleHarmonic == 0 ? DecisionsPerRun : FrameCount - 1;
}

Decision ExactDecision(const RunTables& tables, const FrameResult& now, const FrameResult& before,
                       int j) {
    const Real nowX = 100 * now.CorrC[j];
    const Real nowY = 100 * now.CorrS[j];
    const Real beforeX = 100 * before.CorrC[j];
    const Real beforeY = 100 * before.CorrS[j];
    const Real c = nowX * beforeX + nowY * beforeY;
    const Real s = nowX * beforeY - beforeX * nowY;
    return DecideSymbol(tables.Params.PhaseLevels, c, s, tables.Angles.Of(now.PhaseIncrement[j]));
}

void TallyRun(const RunTables& tables, const RunResult& result, DecisionRule rule, RunTally& tally) {
    const ModelParams& params = tables.Params;
    for (int j = 1; j <= SubcarrierCount; ++j) {
        if (!CarriesSymbols(params, j)) continue;
        SubcarrierTally& counts = tally.Subcarriers[j];
        for (int k = 2; k <= FrameCount; ++k) {
            const Decision verdict =
                rule == DecisionRule::Exact
                    ? ExactDecision(tables, result.Frames[k], result.Frames[k - 1], j)
                    : result.Frames[k].Evaluation.Subcarriers[j].Verdict;
            counts.Decided += verdict != Decision::None;
            counts.Errors += verdict == Decision::Error;
        }
    }
}

}  // namespace psk
