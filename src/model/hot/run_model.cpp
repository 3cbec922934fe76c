/*
 * Simulates one run frame by frame and counts its symbol decisions. RunModel carries a single
 * ModelState through stepping, synthesis, noise, correlation and evaluation, and copies each frame
 * into the result before the next one overwrites it. TallyRun later works from that result alone,
 * under one of three decision rules, and TallyTotal adds up the subcarriers. DrawsPerRun must
 * agree with what a run really draws, because the prefixes are filled to that length.
 */
#include "model/run_model.h"

#include <cmath>
#include <cstring>

#include "model/correlator.h"
#include "model/decision_theory.h"
#include "model/evaluation.h"
#include "model/phase_source.h"
#include "model/synthesis.h"

namespace psk::model {

namespace {

// The state files correlations by harmonic, the result by subcarrier j. Entry 0 belongs to no
// subcarrier and is zeroed so that it holds no leftover value.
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
    // Filled only for a run whose channel is on: a run without one forms
    // its samples as it always has.
    ChannelGains channel;
    const bool channelOn = ChannelOn(params);
    if (channelOn) draws.ChannelGainsOf(ChannelOf(params), channel);
    // Lets the caller reuse a state from an earlier run.
    state = ModelState{};
    InitCarrierPhases(params, draws, state);
    ClearCorrelations(state);
    for (int k = 1; k <= FrameCount; ++k) {
        // Frame 1 is stepped too: its phases already carry one step.
        if (params.FrameModulation == 1) StepCarrierPhases(tables, draws, state);
        // A null channel tells the synthesis that there are no gains; the unfilled ones are never
        // passed on.
        SynthesizeFrame(k, tables, draws, state, channelOn ? &channel : nullptr);
        if (receiverNoise) {
            const std::span<const Real, ReceiverNoiseSamples> all(normals);
            AddReceiverNoise(tables, all.subspan((k - 1) * SamplesPerFrame).first<SamplesPerFrame>(),
                             state);
        }
        // Must follow the receiver noise, which is added to the samples correlated here.
        CorrelateFrame(k, tables, state);
        FrameResult& frame = result.Frames[k];
        KeepFrame(k, state, frame);
        frame.Evaluation = EvaluateFrame(k, tables, state);
    }
}

bool CarriesSymbols(const ModelParams& params, int j) {
    return params.SingleHarmonic == 0 || params.SingleHarmonic == HarmonicOf(j);
}

// A single harmonic leaves one subcarrier, which decides in every frame but the first.
int SymbolsPerRun(const ModelParams& params) {
    return params.SingleHarmonic == 0 ? DecisionsPerRun : FrameCount - 1;
}

// Counts only draws made through Below and BelowEach; receiver normals and channel gains come by
// other calls. Symbols are drawn for every subcarrier even when a single harmonic is sent. With
// PhaseMode 3, random symbols and no NoiseLevel the sum is SubcarrierCount * (1 + FrameCount).
int DrawsPerRun(const ModelParams& params) {
    const int start = params.PhaseMode == 3 ? SubcarrierCount : 0;
    const int symbols =
        params.FrameModulation == 1 && params.RandomSymbols == 1 ? SubcarrierCount : 0;
    const int noise = params.NoiseLevel != 0 ? SamplesPerFrame : 0;
    return start + FrameCount * (symbols + noise);
}

// The products of EvaluateProducts before rounding and division, so a weak signal keeps its angle.
Products UnquantisedProducts(const FrameResult& now, const FrameResult& before, int j) {
    const Real nowX = 100 * now.CorrC[j];
    const Real nowY = 100 * now.CorrS[j];
    const Real beforeX = 100 * before.CorrC[j];
    const Real beforeY = 100 * before.CorrS[j];
    return {nowX * beforeX + nowY * beforeY, nowX * beforeY - beforeX * nowY};
}

Decision ExactDecision(const RunTables& tables, const FrameResult& now, const FrameResult& before,
                       int j) {
    const Products p = UnquantisedProducts(now, before, j);
    return DecideSymbol(tables.Params.PhaseLevels, p.C, p.S, tables.Angles.Of(now.PhaseIncrement[j]));
}

NearestChoice NearestDecision(const RunTables& tables, const FrameResult& now,
                              const FrameResult& before, int j) {
    const int levels = tables.Params.PhaseLevels;
    const Products p = UnquantisedProducts(now, before, j);
    const Real c = p.C;
    const Real s = p.S;
    // The steps sent are g 2pi/M exactly as the phase source forms them.
    const int sent = static_cast<int>(std::lround(now.PhaseIncrement[j] * levels / TwoPi)) % levels;
    // A zero vector is equally near to every symbol. Returning the sent symbol as the decided one
    // keeps TallyRun from adding bit errors for it.
    if (c == 0 && s == 0) return {Decision::None, sent, sent};
    int decided = 0;
    Real best = 0;
    // u is the vector's length times the cosine of its distance from step g, so the largest u
    // marks the nearest symbol. With 4 levels, c = 0 and s = -5, step 1 gives u = 5 and wins. On a
    // tie the lower g stays.
    for (int g = 0; g < levels; ++g) {
        const CosSin step = tables.Angles.Of(SymbolStep(levels, g));
        const Real u = step.Cos * c - step.Sin * s;
        if (g == 0 || u > best) {
            best = u;
            decided = g;
        }
    }
    return {decided == sent ? Decision::Correct : Decision::Error, sent, decided};
}

// Adds to the tally without clearing it, so one tally can gather many runs. Bit errors are counted
// under the Nearest rule only.
void TallyRun(const RunTables& tables, const RunResult& result, DecisionRule rule, RunTally& tally) {
    const ModelParams& params = tables.Params;
    for (int j = 1; j <= SubcarrierCount; ++j) {
        if (!CarriesSymbols(params, j)) continue;
        SubcarrierTally& counts = tally.Subcarriers[j];
        for (int k = 2; k <= FrameCount; ++k) {
            Decision verdict = Decision::None;
            switch (rule) {
            case DecisionRule::Quantised:
                verdict = result.Frames[k].Evaluation.Subcarriers[j].Verdict;
                break;
            case DecisionRule::Exact:
                verdict = ExactDecision(tables, result.Frames[k], result.Frames[k - 1], j);
                break;
            case DecisionRule::Nearest: {
                const NearestChoice choice =
                    NearestDecision(tables, result.Frames[k], result.Frames[k - 1], j);
                verdict = choice.Verdict;
                counts.BitErrors += GrayBitErrors(choice.Sent, choice.Decided);
                break;
            }
            }
            // None counts as neither decided nor wrong, so Errors grows only where Decided does.
            counts.Decided += verdict != Decision::None;
            counts.Errors += verdict == Decision::Error;
        }
    }
}

SubcarrierTally TallyTotal(const RunTally& tally) {
    SubcarrierTally total;
    for (const SubcarrierTally& t : tally.Subcarriers) {
        total.Decided += t.Decided;
        total.Errors += t.Errors;
        total.BitErrors += t.BitErrors;
    }
    return total;
}

}  // namespace psk::model
