#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace psk::model
