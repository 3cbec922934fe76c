#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "model/draws.h"
#include "model/elementary.h"
#include "model/phase_source.h"
#include "model/run_tables.h"

namespace psk::model {
namespace {

bool SameBits(Real a, Real b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

TEST(AngleTable, AnswersWithTheModelsOwnValues) {
    // Kept or not, an angle gets cos and sin to the last bit; -0 and +0
    // are kept apart (their sines differ in sign).
    AngleTable table;
    const Real kept[] = {0.0, -0.0, Pi, TwoPi, 0.1 * 3, 5.0};
    for (Real angle : kept)
        EXPECT_TRUE(table.Add(angle)) << angle;
    EXPECT_FALSE(table.Add(Pi));
    EXPECT_EQ(table.Size(), 6);
    EXPECT_TRUE(table.Contains(-0.0));
    EXPECT_FALSE(table.Contains(0.3));  // 0.1 * 3 is the next double above it
    const Real asked[] = {0.0, -0.0, Pi, TwoPi, 0.1 * 3, 5.0, 0.3, std::nextafter(Pi, 4.0), 1e-300};
    for (Real angle : asked) {
        const CosSin answer = table.Of(angle);
        EXPECT_TRUE(SameBits(answer.Cos, CosSinOf(angle).Cos)) << angle;
        EXPECT_TRUE(SameBits(answer.Sin, CosSinOf(angle).Sin)) << angle;
    }
    EXPECT_TRUE(std::signbit(table.Of(-0.0).Sin));
}

TEST(AngleTable, AFullTableKeepsNoMoreAndStillAnswers) {
    const auto table = std::make_unique<AngleTable>();
    int kept = 0;
    for (int i = 0; i < 1000; ++i)
        kept += table->Add(i * 0.01);
    EXPECT_LT(kept, 1000);
    EXPECT_EQ(table->Size(), kept);
    EXPECT_FALSE(table->Add(999 * 0.01 + 1));
    EXPECT_TRUE(SameBits(table->Of(999 * 0.01 + 1).Sin, CosSinOf(999 * 0.01 + 1).Sin));
}

// The tables hold every phase and step a run meets: the phase source run
// with real draws through many runs finds each of them kept (a phase that
// was not would still be right, only slower).
TEST(RunTables, KeepEveryPhaseAndStepARunMeets) {
    const ModelParams cases[] = {
        {3, 1, 8, 1, 0, 40, 10, 6, 7, 4},  // random start, random symbols of eight levels
        {3, 1, 4, 0, 0, 0, 10, 6, 7, 4},   // random start, fixed steps
        {1, 1, 8, 1, 0, 0, 10, 6, 7, 4},   // regular start pattern
        {2, 0, 2, 1, 9, 0, 10, 6, 7, 4},   // no frame modulation
        {0, 1, 4, 0, 0, 0, 10, 5, 0, 0},   // every start phase 0, the step of no modulation
        {0, 1, 8, 1, 0, 0, 10, 5, 0, 0},   // the same with random symbols
    };
    for (const ModelParams& params : cases) {
        const auto tables = std::make_unique<RunTables>(params);
        for (std::uint32_t seed = 0; seed < 300; ++seed) {
            GeneratorDraws draws(seed);
            ModelState state{};
            InitCarrierPhases(params, draws, state);
            for (int k = 1; k <= FrameCount; ++k) {
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    if (params.FrameModulation == 1) StepCarrierPhase(j, *tables, draws, state);
                    ASSERT_TRUE(tables->Angles.Contains(state.CarrierPhase[j]))
                        << "mode " << params.PhaseMode << " seed " << seed;
                    ASSERT_TRUE(tables->Angles.Contains(state.PhaseIncrement[j]));
                }
            }
        }
    }
}

// Hands out the draws of a generator and keeps them, to walk the phase
// chart with the draws the phase source took.
class KeptDraws final : public DrawSource {
  public:
    explicit KeptDraws(std::uint32_t seed) : generator_(seed) {}
    int Below(int n) override {
        Kept.push_back(MapDraw(static_cast<std::uint32_t>(generator_()), n));
        return Kept.back();
    }
    void ReceiverNormals(std::span<Real, ReceiverNoiseSamples>) override { ADD_FAILURE(); }
    void ChannelGainsOf(const ChannelSettings&, ChannelGains&) override { ADD_FAILURE(); }
    std::vector<int> Kept;

  private:
    std::mt19937 generator_;
};

// Walks runs of `params` through the chart beside the phase source: the
// chart's numbers must hold the phase source's phases, steps and their
// cosines and sines to the bit.
void FollowThePhaseSourceThroughTheChart(const ModelParams& params) {
    const auto tables = std::make_unique<RunTables>(params);
    const PhaseChart& chart = tables->Phases;
    ASSERT_GT(chart.Count, 0);
    for (std::uint32_t seed = 0; seed < 50; ++seed) {
        KeptDraws draws(seed);
        ModelState state{};
        InitCarrierPhases(params, draws, state);
        int phase[SubcarrierCount + 1];
        for (int j = 1; j <= SubcarrierCount; ++j)
            phase[j] =
                params.PhaseMode == 3 ? chart.StartOfDraw[draws.Kept[j - 1]] : chart.Start[j];
        for (int k = 1; k <= FrameCount; ++k) {
            for (int j = 1; j <= SubcarrierCount; ++j) {
                if (params.FrameModulation == 1) {
                    draws.Kept.clear();
                    StepCarrierPhase(j, *tables, draws, state);
                    const int symbol =
                        params.RandomSymbols == 1 ? draws.Kept[0] % params.PhaseLevels : 0;
                    phase[j] = chart.Next[phase[j]][symbol];
                    ASSERT_TRUE(SameBits(chart.Step[symbol], state.PhaseIncrement[j]));
                    const CosSin step = CosSinOf(chart.Step[symbol]);
                    ASSERT_TRUE(SameBits(chart.StepCos[symbol], step.Cos));
                    ASSERT_TRUE(SameBits(chart.StepSin[symbol], step.Sin));
                }
                ASSERT_LT(phase[j], chart.Count);
                ASSERT_TRUE(SameBits(chart.Phase[phase[j]], state.CarrierPhase[j]))
                    << "seed " << seed << " frame " << k << " subcarrier " << j;
                const CosSin value = CosSinOf(state.CarrierPhase[j]);
                ASSERT_TRUE(SameBits(chart.Cos[phase[j]], value.Cos));
                ASSERT_TRUE(SameBits(chart.Sin[phase[j]], value.Sin));
            }
        }
    }
}

// Every phase configuration the parameters accept fits the chart (the lanes
// carry phases only as its numbers), and runs follow it.
TEST(PhaseChart, FollowsThePhaseSourceInEveryPhaseConfiguration) {
    for (std::int16_t mode = 0; mode <= 3; ++mode)
        for (std::int16_t modulation = 0; modulation <= 1; ++modulation)
            for (std::int16_t levels : {2, 4, 8})
                for (std::int16_t random = 0; random <= 1; ++random) {
                    SCOPED_TRACE(testing::Message()
                                 << "PhaseMode " << mode << " FrameModulation " << modulation
                                 << " M " << levels << " RandomSymbols " << random);
                    FollowThePhaseSourceThroughTheChart(
                        {mode, modulation, levels, random, 0, 0, 10, 5, 0, 0});
                    if (HasFatalFailure()) return;
                }
}

}  // namespace
}  // namespace psk::model
