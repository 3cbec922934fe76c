#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "model/correlator.h"
#include "model/phase_source.h"
#include "model/run_model.h"
#include "model/synthesis.h"
#include "support/scripted_draws.h"

namespace psk {
namespace {

using psk::testing::ScriptedDraws;

// Noise, random symbols, random start phases and a strong echo: every
// stage and every kind of draw takes part.
constexpr ModelParams Busy{3, 1, 8, 1, 0, 60, 12, 7, 9, 4};

struct StoredRun {
    ModelState State{};
    RunResult Result{};
};

std::unique_ptr<StoredRun> RunWithSeed(const ModelParams& params, std::uint32_t seed) {
    auto run = std::make_unique<StoredRun>();
    GeneratorDraws draws(seed);
    RunModel(RunTables(params), draws, run->State, run->Result);
    return run;
}

bool SameResult(const RunResult& a, const RunResult& b) {
    return std::memcmp(&a, &b, sizeof(RunResult)) == 0;
}

TEST(RunModel, KeepsWhatTheStagesLeaveInEachFrame) {
    // The stages run by hand in their order, frame by frame, against the
    // frames that RunModel records.
    ScriptedDraws draws(77), stageDraws(77);
    auto run = std::make_unique<StoredRun>();
    const auto tables = std::make_unique<RunTables>(Busy);
    RunModel(*tables, draws, run->State, run->Result);

    auto state = std::make_unique<ModelState>();
    InitCarrierPhases(Busy, stageDraws, *state);
    ClearCorrelations(*state);
    for (int k = 1; k <= FrameCount; ++k) {
        for (int j = 1; j <= SubcarrierCount; ++j)
            StepCarrierPhase(j, *tables, stageDraws, *state);
        SynthesizeFrame(k, *tables, stageDraws, *state);
        CorrelateFrame(k, *tables, *state);
        const FrameResult& frame = run->Result.Frames[k];
        for (int s = 1; s <= SamplesPerFrame; ++s)
            ASSERT_EQ(frame.RxSamples[s], state->RxSamples[s]) << k << " " << s;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            EXPECT_EQ(frame.CorrC[j], state->CorrC[HarmonicOf(j)][k]);
            EXPECT_EQ(frame.CorrS[j], state->CorrS[HarmonicOf(j)][k]);
            EXPECT_EQ(frame.PhaseIncrement[j], state->PhaseIncrement[j]);
        }
        const FrameEvaluation evaluation = EvaluateFrame(k, *tables, *state);
        EXPECT_EQ(std::memcmp(&frame.Evaluation, &evaluation, sizeof evaluation), 0) << k;
    }
    EXPECT_EQ(draws.Count(), stageDraws.Count());
    EXPECT_EQ(draws.Count(), 12u + 4 * (12 + 70));
}

TEST(RunModel, StartsFromZeroWhateverTheStateHeld) {
    auto fresh = RunWithSeed(Busy, 9);
    auto reused = std::make_unique<StoredRun>();
    std::memset(&reused->State, 0x41, sizeof reused->State);
    GeneratorDraws draws(9);
    RunModel(RunTables(Busy), draws, reused->State, reused->Result);
    EXPECT_TRUE(SameResult(fresh->Result, reused->Result));
}

TEST(CountDecisions, CountsFramesTwoToFourOnly) {
    RunResult result{};
    result.Frames[1].Evaluation.Subcarriers[3].Verdict = Decision::Error;  // not counted
    result.Frames[2].Evaluation.Subcarriers[1].Verdict = Decision::Error;
    result.Frames[4].Evaluation.Subcarriers[12].Verdict = Decision::Error;
    for (int j = 1; j <= 5; ++j)
        result.Frames[3].Evaluation.Subcarriers[j].Verdict = Decision::Correct;
    const DecisionCounts counts = CountDecisions(result);
    EXPECT_EQ(counts.Errors, 2);
    EXPECT_EQ(counts.Correct, 5);
    EXPECT_EQ(counts.Undecided, 36 - 7);
}

}  // namespace
}  // namespace psk
