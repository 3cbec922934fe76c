/*
 * Checks the start phases of the subcarriers and the phase step added to one of them per call.
 * InitCarrierPhases reads the mode from Params and fills Model.CarrierPhase; StepCarrierPhase then
 * advances one entry and leaves the step taken in Model.PhaseIncrement. Scripted draws make the
 * random cases predictable, and their count and bounds are checked too. Params has to be set
 * before Tables() is called, since the step function sees the parameters only through the tables.
 */
#include <cmath>
#include <vector>

#include "model/phase_source.h"
#include "model_fixture.h"

namespace psk::model {
namespace {

using psk::testing::ModelTest;

// The fixture is built anew for each test, so parameters, scripts and phases set in one test don't
// reach the next.
class PhaseSourceTest : public ModelTest {};

TEST_F(PhaseSourceTest, RegularStartPatternsInMultiplesOfPi) {
    // CarrierPhase[1..12] / pi for PhaseMode 0, 1 and 2.
    const Real expected[3][12] = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0.5, 1, 1.5, 2, 0.5, 1, 1.5, 2, 0.5, 1, 1.5},
        {0, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    };
    for (int mode = 0; mode <= 2; ++mode) {
        Params.PhaseMode = static_cast<std::int16_t>(mode);
        InitCarrierPhases(Params, Draws, Model);
        for (int j = 1; j <= SubcarrierCount; ++j) {
            EXPECT_NEAR(Model.CarrierPhase[j], expected[mode][j - 1] * Pi, 1e-12)
                << "mode " << mode << " j " << j;
            // Never wrapped past a full turn, never below zero.
            EXPECT_GE(Model.CarrierPhase[j], 0);
            EXPECT_LE(Model.CarrierPhase[j], TwoPi);
            EXPECT_EQ(Model.PhaseIncrement[j], 0);
        }
    }
    EXPECT_EQ(Draws.Count(), 0u);
}

TEST_F(PhaseSourceTest, RandomStartPatternTakesTwelveTenths) {
    const int script[12] = {0, 9, 3, 5, 1, 8, 2, 7, 4, 6, 0, 9};
    Draws.Script({script, script + 12});
    Params.PhaseMode = 3;
    InitCarrierPhases(Params, Draws, Model);
    // Stops here on a short count, because the loop below looks up the bound of twelve draws.
    ASSERT_EQ(Draws.Count(), 12u);
    for (int j = 1; j <= SubcarrierCount; ++j) {
        EXPECT_EQ(Draws.Bound(j - 1), 10);
        // Draw j - 1 belongs to subcarrier j: the 9 drawn second puts subcarrier 2 at 1.8 pi, the
        // largest start phase possible.
        EXPECT_NEAR(Model.CarrierPhase[j], script[j - 1] * 0.2 * Pi, 1e-12) << j;
    }
}

TEST_F(PhaseSourceTest, FixedBinaryStepAlternatesPiAndTwoPi) {
    Params.FrameModulation = 1;
    Params.PhaseLevels = 2;
    const auto tables = Tables();
    InitCarrierPhases(Params, Draws, Model);
    // A full turn stays 2 pi and is not folded to 0; the next step reaches 3 pi, which comes back
    // to pi.
    const Real expected[4] = {Pi, TwoPi, Pi, TwoPi};
    for (int frame = 0; frame < 4; ++frame) {
        for (int j = 1; j <= SubcarrierCount; ++j)
            StepCarrierPhase(j, *tables, Draws, Model);
        // Checked only after all twelve have stepped, so a step that disturbed another subcarrier
        // would show.
        for (int j = 1; j <= SubcarrierCount; ++j) {
            EXPECT_NEAR(Model.CarrierPhase[j], expected[frame], 1e-12);
            EXPECT_EQ(Model.PhaseIncrement[j], Pi);
        }
    }
    EXPECT_EQ(Draws.Count(), 0u);
}

TEST_F(PhaseSourceTest, FixedStepIsTwoPiOverM) {
    const struct {
        int Levels;
        Real Step;
    } cases[] = {{2, Pi}, {4, Pi / 2}, {8, Pi / 4}};
    for (const auto& c : cases) {
        // Without the reset the phases would add up over the cases, and the second would end at 3
        // pi / 2 instead of pi / 2.
        Model = ModelState{};
        Params.PhaseLevels = static_cast<std::int16_t>(c.Levels);
        StepCarrierPhase(5, *Tables(), Draws, Model);
        EXPECT_DOUBLE_EQ(Model.PhaseIncrement[5], c.Step) << c.Levels;
        EXPECT_DOUBLE_EQ(Model.CarrierPhase[5], c.Step) << c.Levels;
        EXPECT_EQ(Model.CarrierPhase[4], 0);  // other subcarriers untouched
    }
}

TEST_F(PhaseSourceTest, RandomSymbolsFoldThirtyOneValuesOntoM) {
    // Every draw 0..30 once: symbol 7 of eight levels comes three times,
    // every other symbol four times.
    std::vector<int> script(31);
    for (int r = 0; r < 31; ++r)
        script[r] = r;
    Draws.Script(script);
    Params.RandomSymbols = 1;
    Params.PhaseLevels = 8;
    const auto tables = Tables();
    int count[8] = {};
    for (int r = 0; r < 31; ++r) {
        // The phase runs on from draw to draw, so the check below compares modulo a turn: 7 pi / 4
        // plus pi / 2 must be stored as pi / 4, and the difference of 2 pi counts as 0.
        const Real before = Model.CarrierPhase[1];
        StepCarrierPhase(1, *tables, Draws, Model);
        const Real step = Model.PhaseIncrement[1];
        const int symbol = static_cast<int>(std::lround(step / (Pi / 4)));
        // Rounding to a symbol would hide a step off the grid of pi / 4; this catches it.
        ASSERT_NEAR(step, symbol * (Pi / 4), 1e-12);
        ASSERT_EQ(symbol, r % 8);
        ++count[symbol];
        // Advanced by the step, within one turn.
        EXPECT_NEAR(std::remainder(Model.CarrierPhase[1] - (before + step), TwoPi), 0, 1e-12)
            << r;
        EXPECT_GE(Model.CarrierPhase[1], 0) << r;
        EXPECT_LE(Model.CarrierPhase[1], TwoPi) << r;
    }
    for (int g = 0; g < 7; ++g)
        EXPECT_EQ(count[g], 4) << g;
    // Only the draws 7, 15 and 23 give symbol 7, as 31 is not drawn.
    EXPECT_EQ(count[7], 3);
    for (std::size_t i = 0; i < 31; ++i)
        EXPECT_EQ(Draws.Bound(i), 31);
}

TEST_F(PhaseSourceTest, SymbolZeroLeavesThePhaseAndRecordsNoStep) {
    const int script[2] = {3, 16};  // 3 mod 2 = 1, then 16 mod 2 = 0
    Draws.Script({script, script + 2});
    Params.RandomSymbols = 1;
    Params.PhaseLevels = 2;
    const auto tables = Tables();
    StepCarrierPhase(2, *tables, Draws, Model);
    EXPECT_DOUBLE_EQ(Model.CarrierPhase[2], Pi);
    StepCarrierPhase(2, *tables, Draws, Model);
    EXPECT_DOUBLE_EQ(Model.CarrierPhase[2], Pi);
    // The first call left pi here, so a zero shows that the old step was overwritten.
    EXPECT_EQ(Model.PhaseIncrement[2], 0);
}

TEST_F(PhaseSourceTest, PhasesStayWithinOneTurnOverManySteps) {
    Draws.Seed(7);
    Params.RandomSymbols = 1;
    Params.PhaseLevels = 8;
    // Subcarriers 5 and 9 start at exactly 2 pi, so the upper limit is met from the first step on.
    Params.PhaseMode = 1;
    const auto tables = Tables();
    InitCarrierPhases(Params, Draws, Model);
    for (int n = 0; n < 1000; ++n) {
        for (int j = 1; j <= SubcarrierCount; ++j) {
            StepCarrierPhase(j, *tables, Draws, Model);
            ASSERT_GE(Model.CarrierPhase[j], 0);
            ASSERT_LE(Model.CarrierPhase[j], TwoPi);
        }
    }
}

}  // namespace
}  // namespace psk::model
