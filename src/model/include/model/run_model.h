// One whole run of the link model as a value: parameters and a draw
// source in, the run's results out.
//
// Usage:
//   const auto tables = std::make_unique<RunTables>(params);  // once per parameter set
//   GeneratorDraws draws(seed);
//   ModelState state{};
//   RunResult result{};
//   RunModel(*tables, draws, state, result);                   // per run
//
// RunModel starts `state` from zero, lays down the start phases and runs the
// four frames (phase step, synthesis, correlation, evaluation), copying
// into `result` what each frame leaves behind. It touches nothing but its
// arguments and allocates nothing, so runs may go on in parallel on other
// threads, each with its own state, result and draws, sharing one
// RunTables. The tables are large (see run_tables.h): the caller keeps them,
// on the heap, for as long as the parameters stay the same.
#pragma once

#include "model/draws.h"
#include "model/evaluation.h"
#include "model/model.h"
#include "model/parameters.h"
#include "model/run_tables.h"

namespace psk {

// What one frame leaves behind.
struct FrameResult {
    Real RxSamples[SampleSlots + 1];           // received samples s = 1..70
    Real CorrC[SubcarrierCount + 1];           // in-phase correlation of subcarrier j = 1..12
    Real CorrS[SubcarrierCount + 1];           // quadrature correlation of subcarrier j
    Real PhaseIncrement[SubcarrierCount + 1];  // step sent on subcarrier j in this frame
    FrameEvaluation Evaluation;
};

struct RunResult {
    FrameResult Frames[FrameCount + 1];  // k = 1..4
};

// The tables' parameters must hold accepted values (see ParametersAccepted).
void RunModel(const RunTables& tables, DrawSource& draws, ModelState& state, RunResult& result);

// Counts of the decisions of frames 2..4 over all twelve subcarriers.
constexpr int DecisionsPerRun = (FrameCount - 1) * SubcarrierCount;
struct DecisionCounts {
    int Errors;
    int Correct;
    int Undecided;
};
DecisionCounts CountDecisions(const RunResult& result);

}  // namespace psk
