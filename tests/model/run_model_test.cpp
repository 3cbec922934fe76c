#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "model/model_fixture.h"
#include "model/decision_counts.h"
#include "model/run_model.h"
#include "support/run_digest.h"
#include "support/scripted_draws.h"

namespace psk::model {
namespace {

using psk::testing::SameResults;
using psk::testing::ScriptedDraws;
using psk::testing::StreamAngle;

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

// The clean channel of eight levels with random symbols: start phases 0,
// no noise, no echo, the whole window inside the frame.
constexpr ModelParams CleanSymbols{0, 1, 8, 1, 0, 0, 10, 5, 0, 0};

// What a clean subcarrier shows for a step of g * 45 degrees: the cosine
// and sine products 625 cos and -625 sin of the step, rounded and divided
// by 100 (A = 25 in every frame).
struct Products {
    int Qc, Qs;
};
constexpr Products StepProducts[8] = {{6, 0},   {4, -4}, {0, -6}, {-4, -4},
                                      {-6, 0}, {-4, 4}, {0, 6},  {4, 4}};

// The symbol of subcarrier j in frame k, and the draw 0..30 that sends it:
// a different step on neighbouring subcarriers and frames, and draws from
// all three folds of 31 onto 8.
int SymbolOf(int k, int j) {
    return (j + 3 * k) % 8;
}
int DrawOf(int k, int j) {
    return SymbolOf(k, j) + 8 * ((j + k) % 3);
}

class CleanSymbolRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<int> script;
        for (int k = 1; k <= FrameCount; ++k)
            for (int j = 1; j <= SubcarrierCount; ++j)
                script.push_back(DrawOf(k, j));
        Draws.Script(script);
        RunModel(*std::make_unique<RunTables>(CleanSymbols), Draws, Run->State, Run->Result);
    }

    const FrameResult& Frame(int k) const { return Run->Result.Frames[k]; }

    ScriptedDraws Draws;
    const std::unique_ptr<StoredRun> Run = std::make_unique<StoredRun>();
};

TEST_F(CleanSymbolRun, TakesTwelveSymbolDrawsPerFrameAndRecordsTheirSteps) {
    ASSERT_EQ(Draws.Count(), 48u);
    for (std::size_t i = 0; i < Draws.Count(); ++i)
        EXPECT_EQ(Draws.Bound(i), 31) << i;
    for (int k = 1; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            EXPECT_NEAR(Frame(k).PhaseIncrement[j], SymbolOf(k, j) * Pi / 4, 1e-12)
                << "frame " << k << " j " << j;
}

TEST_F(CleanSymbolRun, FrameOneHasTheAmplitudeOnlyAndLaterFramesDecideTheirOwnStep) {
    for (int j = 1; j <= SubcarrierCount; ++j) {
        const SubcarrierResult& first = Frame(1).Evaluation.Subcarriers[j];
        EXPECT_NEAR(first.Amplitude, 25, 1e-9) << j;
        EXPECT_EQ(first.Qc, 0) << j;
        EXPECT_EQ(first.Qs, 0) << j;
        EXPECT_EQ(first.Verdict, Decision::None) << j;
    }
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j) {
            SCOPED_TRACE(::testing::Message() << "frame " << k << " j " << j);
            const SubcarrierResult& result = Frame(k).Evaluation.Subcarriers[j];
            const Products expected = StepProducts[SymbolOf(k, j)];
            EXPECT_NEAR(result.Amplitude, 25, 1e-9);
            EXPECT_EQ(result.Qc, expected.Qc);
            EXPECT_EQ(result.Qs, expected.Qs);
            EXPECT_EQ(result.Verdict, Decision::Correct);
            // The correlation kept is the one measured in this frame: turned
            // from the previous frame's by this frame's step.
            const Real turn = std::atan2(Frame(k).CorrS[j], Frame(k).CorrC[j]) -
                              std::atan2(Frame(k - 1).CorrS[j], Frame(k - 1).CorrC[j]);
            EXPECT_NEAR(std::remainder(turn - SymbolOf(k, j) * Pi / 4, TwoPi), 0, 1e-9);
        }
    const DecisionCounts counts = CountDecisions(Run->Result);
    EXPECT_EQ(counts.Correct, 36);
    EXPECT_EQ(counts.Errors, 0);
}

TEST_F(CleanSymbolRun, TheReceivedSamplesOfFrameKAreFrameKs) {
    // Without noise and echo a frame receives what it sends: sample s of
    // frame k is the sum of cos(h theta - phi_j) / 84 over the twelve
    // subcarriers, theta the fundamental's angle at that sample and phi_j
    // the steps of frames 1..k added up.
    Real phase[SubcarrierCount + 1] = {};
    for (int k = 1; k <= FrameCount; ++k) {
        for (int j = 1; j <= SubcarrierCount; ++j)
            phase[j] += SymbolOf(k, j) * Pi / 4;
        for (int s = 1; s <= SamplesPerFrame; ++s) {
            Real sum = 0;
            for (int j = 1; j <= SubcarrierCount; ++j)
                sum += std::cos(HarmonicOf(j) * StreamAngle(k, s) - phase[j]);
            ASSERT_NEAR(Frame(k).RxSamples[s], sum / PeriodSamples, 1e-13)
                << "frame " << k << " sample " << s;
        }
    }
}

TEST(RunModel, StartsFromZeroWhateverTheStateHeld) {
    auto fresh = RunWithSeed(Busy, 9);
    auto reused = std::make_unique<StoredRun>();
    std::memset(&reused->State, 0x41, sizeof reused->State);
    GeneratorDraws draws(9);
    RunModel(RunTables(Busy), draws, reused->State, reused->Result);
    EXPECT_TRUE(SameResults(fresh->Result, reused->Result));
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
}  // namespace psk::model
