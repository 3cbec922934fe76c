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

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/draws.h"
#include "model/model.h"
#include "model/parameters.h"
#include "model/run_tables.h"

namespace psk::model {

// The decision stage's results (EvaluateFrame): for each subcarrier of a
// frame the spectrum amplitude and, from frame 2 on, the products of the
// phase difference measured against the previous frame, the phase-plane
// offsets and the decision on the symbol.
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

// The decisions of frames 2..4 over all twelve subcarriers.
constexpr int DecisionsPerRun = (FrameCount - 1) * SubcarrierCount;

// What a count of error rates decides on: the picture's decision on the
// quantised offsets, the same rule and thresholds on the unquantised
// products of the scaled correlations, or the step nearest to the angle of
// those products (the maximum-likelihood differential decision, the only
// one that chooses a symbol).
enum class DecisionRule : std::uint8_t { Quantised, Exact, Nearest };
constexpr int DecisionRuleCount = 3;

// The decision rules by the names every front end gives them: "quantised",
// "exact", "nearest".
const char* DecisionName(DecisionRule rule);
std::optional<DecisionRule> DecisionNamed(std::string_view name);

// Whether subcarrier j carries symbols: every one, or with SingleHarmonic
// set only that harmonic's. The others carry noise alone.
bool CarriesSymbols(const ModelParams& params, int j);
// The symbols of frames 2..4 sent on the subcarriers that carry them: 36
// per run, 3 with SingleHarmonic set.
int SymbolsPerRun(const ModelParams& params);

// The draws Below(n) a run of these parameters takes: the random start
// phases, the random symbols and the noise term of every frame, each only
// where the parameters call for it.
int DrawsPerRun(const ModelParams& params);

// The unquantised cosine and sine products of subcarrier j's correlations
// scaled by 100, in the order the picture's rounded ones are formed: with
// X, Y the correlations scaled by 100, C = X_k X_p + Y_k Y_p and
// S = X_k Y_p - X_p Y_k. What the exact and the nearest rules decide on.
struct Products {
    Real C;
    Real S;
};
Products UnquantisedProducts(const FrameResult& now, const FrameResult& before, int j);

// The exact decision on subcarrier j in frame `now` against the frame
// before: with X, Y the correlations scaled by 100, c = X_k X_p + Y_k Y_p
// and s = X_k Y_p - X_p Y_k are decided as DecideSymbol decides (dx, dy).
Decision ExactDecision(const RunTables& tables, const FrameResult& now, const FrameResult& before,
                       int j);

// The nearest decision on subcarrier j in frame `now` against the frame
// before: of the M steps g 2pi/M, the one that turns the products (c, s)
// of ExactDecision closest onto the positive axis, that is with the
// largest cos(g 2pi/M) c - sin(g 2pi/M) s (the first of equals). Nothing is
// decided when c = s = 0.
struct NearestChoice {
    Decision Verdict;
    int Sent;     // the step sent, 0..M-1
    int Decided;  // the step decided, 0..M-1; Sent when nothing was decided
};
NearestChoice NearestDecision(const RunTables& tables, const FrameResult& now,
                              const FrameResult& before, int j);

// Decisions on one subcarrier, added up over runs. Bit errors are counted
// by the nearest decision only, on the Gray codes of the steps.
struct SubcarrierTally {
    std::uint64_t Decided = 0;
    std::uint64_t Errors = 0;
    std::uint64_t BitErrors = 0;
};
struct RunTally {
    SubcarrierTally Subcarriers[SubcarrierCount + 1];  // j = 1..12
};

// Adds the decisions of frames 2..4 of `result` under `rule` to `tally`,
// on the subcarriers that carry symbols; the others stay as they are.
void TallyRun(const RunTables& tables, const RunResult& result, DecisionRule rule, RunTally& tally);

// The decisions of all subcarriers of `tally` together.
SubcarrierTally TallyTotal(const RunTally& tally);

}  // namespace psk::model
