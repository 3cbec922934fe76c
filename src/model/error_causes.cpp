/*
 * Finds which impairments are to blame for a run's wrong decisions by removing one at a time and
 * deciding again. The constructor prepares one set of run tables for each cause present, except
 * the decision rule, which needs no rerun. Explain first marks the wrong decisions, then replays
 * the same seed through each prepared set and records which errors turn correct. An error can be
 * mended by several causes or by none.
 */
#include "model/error_causes.h"

#include <algorithm>

#include "model/draws.h"
#include "model/receiver_noise.h"

namespace psk::model {

namespace {

// The tables must be the ones the result was run with, since the exact and nearest rules decide
// again from its stored frames. Frame k is judged against frame k - 1, so k starts at 2.
Decision VerdictUnder(const RunTables& tables, const RunResult& result, DecisionRule rule, int k,
                      int j) {
    const FrameResult& now = result.Frames[k];
    const FrameResult& before = result.Frames[k - 1];
    switch (rule) {
    case DecisionRule::Exact:
        return ExactDecision(tables, now, before, j);
    case DecisionRule::Nearest:
        return NearestDecision(tables, now, before, j).Verdict;
    case DecisionRule::Quantised:
        break;
    }
    return now.Evaluation.Subcarriers[j].Verdict;
}

// The parameters of the rerun without `cause`.
ModelParams Without(ModelParams params, ErrorCause cause) {
    switch (cause) {
    case ErrorCause::ReceiverNoise:
        // Both noise settings are switched off, so neither can keep the noise on.
        params.EbN0Tenths = ReceiverNoiseOff;
        params.EsN0Tenths = ReceiverNoiseOff;
        break;
    case ErrorCause::Echo:
        params.EchoGain = 0;
        break;
    case ErrorCause::Window:
        // The first window start past the echo's delay: a delay of 5 gives 6. CausePresent tests
        // against the same value.
        params.WindowStart = static_cast<std::int16_t>(params.EchoDelay + 1);
        break;
    // Neither is a matter of parameters: the constructor clears the echo noise in the tables, and
    // Explain swaps the rule.
    case ErrorCause::EchoNoise:
    case ErrorCause::Decision:
        break;
    }
    return params;
}

}  // namespace

namespace {

// By cause, in the order of ErrorCause: its name in words and in columns.
struct CauseWords {
    const char* Name;
    const char* Key;
};
// Indexed by the enum's value, so a new or moved cause must change this table in step.
constexpr CauseWords Words[ErrorCauseCount] = {
    {"receiver noise", "receiver_noise"}, {"echo", "echo"}, {"echo-path noise", "echo_noise"},
    {"decision rule", "decision"},        {"window start", "window"}};

}  // namespace

const char* ErrorCauseName(ErrorCause cause) {
    return Words[static_cast<int>(cause)].Name;
}

const char* ErrorCauseKey(ErrorCause cause) {
    return Words[static_cast<int>(cause)].Key;
}

bool CausePresent(const ModelParams& params, DecisionRule rule, ErrorCause cause) {
    switch (cause) {
    case ErrorCause::ReceiverNoise:
        return ReceiverNoiseOn(params);
    case ErrorCause::Echo:
        return params.EchoGain != 0;
    case ErrorCause::EchoNoise:
        // The noise reaches the receiver only through the echo.
        return params.EchoGain != 0 && params.NoiseLevel != 0;
    case ErrorCause::Decision:
        return rule != DecisionRule::Nearest;
    case ErrorCause::Window:
        break;
    }
    // Any other start counts, earlier or later, even with the echo off.
    return params.WindowStart != params.EchoDelay + 1;
}

bool DecisionErred(const RunTables& tables, const RunResult& result, DecisionRule rule, int k,
                   int j) {
    return VerdictUnder(tables, result, rule, k, j) == Decision::Error;
}

ErrorCauseRuns::ErrorCauseRuns(const ModelParams& params)
    : params_(params), base_(std::make_unique<const RunTables>(params)) {
    // Causes that are absent keep an empty slot in reruns_; Explain skips them by the same
    // CausePresent test before it uses a slot.
    for (const ErrorCause cause : AllErrorCauses) {
        // Present under the quantised rule: the reruns do not depend on it.
        if (cause == ErrorCause::Decision || !CausePresent(params, DecisionRule::Quantised, cause))
            continue;
        auto tables = std::make_unique<RunTables>(Without(params, cause));
        // The same draws, none of their terms: the symbols stay the run's.
        if (cause == ErrorCause::EchoNoise)
            std::fill(std::begin(tables->NoiseTerm), std::end(tables->NoiseTerm), Real(0));
        reruns_[static_cast<int>(cause)] = std::move(tables);
    }
}

ErrorCauseRuns::~ErrorCauseRuns() = default;

// The seed must be the one that produced result, or the reruns would differ by more than the
// removed cause. Each rerun overwrites scratch, which must not be the same object as result,
// because the decision cause judges result itself.
void ErrorCauseRuns::Explain(std::uint32_t seed, const RunResult& result, DecisionRule rule,
                             ModelState& state, RunResult& scratch, ErrorCauses& causes) const {
    causes = ErrorCauses{};
    bool any = false;
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j) {
            causes.Erred[k][j] = DecisionErred(*base_, result, rule, k, j);
            any = any || causes.Erred[k][j];
        }
    // Filled in before the early return, so a run without errors still reports which causes were
    // present.
    for (const ErrorCause cause : AllErrorCauses)
        causes.Present[static_cast<int>(cause)] = CausePresent(params_, rule, cause);
    if (!any) return;
    for (const ErrorCause cause : AllErrorCauses) {
        const int c = static_cast<int>(cause);
        if (!causes.Present[c]) continue;
        const RunTables* tables = base_.get();
        DecisionRule decided = rule;
        const RunResult* rerun = &result;
        // Changing the rule alters only how the received frames are judged, so the original result
        // is decided again with the nearest rule.
        if (cause == ErrorCause::Decision) {
            decided = DecisionRule::Nearest;
        } else {
            tables = reruns_[c].get();
            // A fresh generator for each cause starts the draws over; carrying one on would give
            // later reruns other symbols and noise.
            GeneratorDraws draws(seed);
            RunModel(*tables, draws, state, scratch);
            rerun = &scratch;
        }
        // Bits gather across causes, one for each cause whose removal alone makes this decision
        // correct.
        for (int k = 2; k <= FrameCount; ++k)
            for (int j = 1; j <= SubcarrierCount; ++j)
                if (causes.Erred[k][j] &&
                    VerdictUnder(*tables, *rerun, decided, k, j) == Decision::Correct)
                    causes.Mended[k][j] |= CauseBit(cause);
    }
}

}  // namespace psk::model
