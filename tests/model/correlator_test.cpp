/*
 * Checks the correlator's cosine and sine outputs against a direct complex sum and against values
 * worked out by hand. A test sets Params, then the carrier phases in Model, and then has frames
 * synthesised and correlated one after another. Params, Draws and Model are shared with the base
 * fixture, so loops that run several cases replace Model but carry Params over from one pass to
 * the next. The exact results rest on a full window of 42 samples, half the 84-sample period, over
 * which the odd harmonics do not disturb one another.
 */
#include <algorithm>
#include <cmath>
#include <complex>

#include "model/correlator.h"
#include "model/phase_source.h"
#include "model/synthesis.h"
#include "model_fixture.h"

namespace psk::model {
namespace {

using psk::testing::ModelTest;
using Complex = std::complex<Real>;

class CorrelatorTest : public ModelTest {
  protected:
    // The correlator written straight from its formula: the window's samples
    // against harmonic h at angle s * h * SampleStep, turned back by the
    // frame's drift (k - 1) * h * pi / 3.
    Complex ReferenceCorrelation(int h, int k) const {
        // A window starting at 29 ends exactly on sample 70; one starting at 31 would end on 72
        // and is cut to 40 samples.
        const int last = std::min(Params.WindowStart + WindowLength - 1, SamplesPerFrame);
        Complex sum = 0;
        for (int s = Params.WindowStart; s <= last; ++s)
            sum += Model.RxSamples[s] * std::polar(1.0, s * h * SampleStep);
        // s restarts in each frame, while the carriers run on. A frame of 70 samples advances
        // harmonic h by h * 300 degrees, the same as -h * 60 degrees; for h = 7 both come to -60
        // degrees.
        return sum * std::polar(1.0, -(k - 1) * h * Pi / 3);
    }

    Complex Output(int h, int k) const { return {Model.CorrC[h][k], Model.CorrS[h][k]}; }

    // Synthesises and correlates frames 1..4 with the phases as they stand.
    void RunFrames() {
        const auto tables = Tables();
        ClearCorrelations(Model);
        // The reference reads RxSamples, which holds one frame at a time, so each frame is
        // compared before the next is synthesised. A failed ASSERT leaves only this helper; the
        // calling test carries on.
        for (int k = 1; k <= FrameCount; ++k) {
            SynthesizeFrame(k, *tables, Draws, Model);
            CorrelateFrame(k, *tables, Model);
            for (int h = FirstHarmonic; h <= LastHarmonic; h += HarmonicStep)
                ASSERT_LT(std::abs(Output(h, k) - ReferenceCorrelation(h, k)), 1e-12)
                    << "h " << h << " k " << k;
        }
    }
};

TEST_F(CorrelatorTest, LoneSubcarrierGivesQuarterAmplitudeTurnedByItsOwnStep) {
    Params.SingleHarmonic = 7;
    const Real phases[] = {0, 1.0, Pi, 5.5};
    for (Real p : phases) {
        for (int start = 1; start <= 29; ++start) {
            // The phase is set after the reset, which would otherwise wipe it out.
            Model = ModelState{};
            Params.WindowStart = static_cast<std::int16_t>(start);
            Model.CarrierPhase[1] = p;
            RunFrames();
            for (int k = 1; k <= FrameCount; ++k) {
                // 30 degrees is 7 * SampleStep.
                EXPECT_NEAR(Model.CorrC[7][k], 0.25 * std::cos(p + Pi / 6), 1e-12);
                EXPECT_NEAR(Model.CorrS[7][k], 0.25 * std::sin(p + Pi / 6), 1e-12);
                // Against harmonic 7 the sum and difference of the harmonics are even, so both run
                // through whole cycles in 42 samples: for h = 9, 2 * 42 / 84 = 1 and 16 * 42 / 84
                // = 8. The products therefore add up to zero.
                for (int h = 9; h <= LastHarmonic; h += 2)
                    EXPECT_LT(std::abs(Output(h, k)), 1e-12) << h;
            }
        }
    }
    // The fresh state has phase 0 and SingleHarmonic is still 7, so the outputs are 0.25 cos 30 =
    // 0.2165 and 0.25 sin 30 = 0.125.
    Model = ModelState{};
    Params.WindowStart = 10;
    RunFrames();
    EXPECT_NEAR(Model.CorrC[7][2], 0.2165, 1e-4);
    EXPECT_NEAR(Model.CorrS[7][2], 0.125, 1e-12);
}

TEST_F(CorrelatorTest, AllTwelveCleanSubcarriersHaveMagnitudeQuarter) {
    Params.PhaseMode = 1;
    for (int start = 1; start <= 29; ++start) {
        Model = ModelState{};
        InitCarrierPhases(Params, Draws, Model);
        Params.WindowStart = static_cast<std::int16_t>(start);
        RunFrames();
        for (int k = 1; k <= FrameCount; ++k)
            for (int j = 1; j <= SubcarrierCount; ++j)
                EXPECT_NEAR(std::abs(Output(HarmonicOf(j), k)), 0.25, 1e-12)
                    << "start " << start << " j " << j;
    }
}

TEST_F(CorrelatorTest, CutWindowCarriesCrossTalk) {
    // Random-looking phases, so that sample 29 onwards is nowhere zero.
    const Real phases[13] = {0, 0.3, 2.0, 4.1, 1.7, 5.9, 0.8, 3.3, 2.6, 4.8, 1.1, 6.0, 3.9};
    // These starts leave 40 down to 36 samples, too few for the whole cycles that keep the
    // subcarriers apart.
    for (int start = 31; start <= 35; ++start) {
        Model = ModelState{};
        for (int j = 1; j <= SubcarrierCount; ++j)
            Model.CarrierPhase[j] = phases[j];
        Params.WindowStart = static_cast<std::int16_t>(start);
        RunFrames();
        Real worst = 0;
        for (int j = 1; j <= SubcarrierCount; ++j)
            worst = std::max(worst, std::abs(std::abs(Output(HarmonicOf(j), 1)) - 0.25));
        EXPECT_GT(worst, 0.01) << start;
    }
}

TEST_F(CorrelatorTest, EchoMultipliesEachOutputByAFixedFactor) {
    struct Case {
        int Gain;
        int Delay;
        int Start;
    };
    // Each start exceeds its delay, so the echo too is read from sample 1 or later: 4 - 3 = 1, 21
    // - 20 = 1.
    const Case cases[] = {{5, 3, 4}, {10, 6, 7}, {10, 6, 29}, {15, 20, 21}};
    Params.PhaseMode = 1;
    for (const Case& c : cases) {
        Params.WindowStart = static_cast<std::int16_t>(c.Start);
        Params.EchoDelay = static_cast<std::int16_t>(c.Delay);
        Params.EchoGain = 0;
        Model = ModelState{};
        InitCarrierPhases(Params, Draws, Model);
        RunFrames();
        // Copied out because the second run starts from a new Model.
        Complex clean[HarmonicSlots + 1][FrameCount + 1];
        for (int h = FirstHarmonic; h <= LastHarmonic; h += 2)
            for (int k = 1; k <= FrameCount; ++k)
                clean[h][k] = Output(h, k);

        Params.EchoGain = static_cast<std::int16_t>(c.Gain);
        Model = ModelState{};
        // Both runs need the same phases, or the quotient would hold more than the echo's factor.
        InitCarrierPhases(Params, Draws, Model);
        RunFrames();
        for (int h = FirstHarmonic; h <= LastHarmonic; h += 2) {
            const Complex factor = 1.0 + c.Gain / 10.0 * std::polar(1.0, h * c.Delay * SampleStep);
            for (int k = 1; k <= FrameCount; ++k)
                EXPECT_LT(std::abs(Output(h, k) - clean[h][k] * factor), 1e-12)
                    << "gain " << c.Gain << " delay " << c.Delay << " h " << h << " k " << k;
        }
    }
}

// Six samples turn harmonic 7 by 180 degrees and harmonic 21 by 540, so an echo of full gain gives
// 1 - 1 = 0. Harmonic 9 turns by about 231 degrees and keeps a magnitude near 0.22.
TEST_F(CorrelatorTest, FullEchoOfDelaySixCancelsHarmonicsSevenAndTwentyOne) {
    Params.PhaseMode = 1;
    Params.EchoGain = 10;
    Params.EchoDelay = 6;
    Params.WindowStart = 7;
    InitCarrierPhases(Params, Draws, Model);
    RunFrames();
    for (int k = 1; k <= FrameCount; ++k) {
        EXPECT_GT(std::abs(Output(9, k)), 0.1);
        EXPECT_LT(std::abs(Output(7, k)), 1e-12);
        EXPECT_LT(std::abs(Output(21, k)), 1e-12);
    }
}

TEST_F(CorrelatorTest, OnlyTheOddSubcarrierRowsOfTheFrameAreWritten) {
    // Filled with a nonzero value first, so that the zeros below can only come from
    // ClearCorrelations.
    for (int h = 1; h <= HarmonicSlots; ++h)
        for (int k = 1; k <= FrameCount; ++k)
            Model.CorrC[h][k] = Model.CorrS[h][k] = 9;
    ClearCorrelations(Model);
    for (int h = 1; h <= HarmonicSlots; ++h)
        for (int k = 1; k <= FrameCount; ++k) {
            EXPECT_EQ(Model.CorrC[h][k], 0);
            EXPECT_EQ(Model.CorrS[h][k], 0);
        }
    Params.PhaseMode = 2;
    InitCarrierPhases(Params, Draws, Model);
    const auto tables = Tables();
    SynthesizeFrame(1, *tables, Draws, Model);
    SynthesizeFrame(2, *tables, Draws, Model);
    // Frame 1 is synthesised but not correlated, so its column must stay exactly zero.
    CorrelateFrame(2, *tables, Model);
    for (int h = 1; h <= HarmonicSlots; ++h) {
        const bool written = h >= 7 && h <= 29 && h % 2 == 1;
        for (int k = 1; k <= FrameCount; ++k) {
            const bool nonzero = Output(h, k) != Complex(0, 0);
            EXPECT_EQ(nonzero, written && k == 2) << h << " " << k;
        }
    }
}

// At k = 1 the drift's angle is zero, so nothing is turned back. The loop's bounds assume the
// fixture's window start of 10: 10 + 42 - 1 = 51.
TEST_F(CorrelatorTest, FirstFrameGivesThePlainSums) {
    Params.PhaseMode = 1;
    InitCarrierPhases(Params, Draws, Model);
    const auto tables = Tables();
    SynthesizeFrame(1, *tables, Draws, Model);
    CorrelateFrame(1, *tables, Model);
    Real i = 0, q = 0;
    for (int s = 10; s <= 51; ++s) {
        i += std::cos(s * 11 * SampleStep) * Model.RxSamples[s];
        q += std::sin(s * 11 * SampleStep) * Model.RxSamples[s];
    }
    EXPECT_NEAR(Model.CorrC[11][1], i, 1e-13);
    EXPECT_NEAR(Model.CorrS[11][1], q, 1e-13);
}

TEST_F(CorrelatorTest, WindowStartZeroReadsTheSilentSampleZero) {
    Params.PhaseMode = 1;
    Params.WindowStart = 0;
    InitCarrierPhases(Params, Draws, Model);
    RunFrames();  // compared with the reference over samples 0..41
    // Read after the last frame, so it also shows that no frame left a value there.
    EXPECT_EQ(Model.RxSamples[0], 0);
}

}  // namespace
}  // namespace psk::model
