// The channel's fields in whole runs: what the gains do to the samples,
// the correlator's view of a frequency offset and of phase noise, and the
// error rates of block fading against their theory.
#include <bit>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "model/channel.h"
#include "model/channel_theory.h"
#include "model/decision_theory.h"
#include "model/error_rate.h"
#include "model/generator_prefix.h"
#include "model/lane_runs.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"

namespace psk::model {
namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Z999 = 3.2905267314919;  // two-sided 99.9 %

// Random start phases, fixed steps, all subcarriers, a full window from
// sample 10, no echo and no noise.
ModelParams Clean(int levels = 4) {
    return ModelParams{3, 1, static_cast<std::int16_t>(levels), 0, 0, 0, 10, 5, 0, 0};
}

std::unique_ptr<RunResult> RunOf(const RunTables& tables, std::uint32_t seed) {
    auto result = std::make_unique<RunResult>();
    GeneratorDraws draws(seed);
    ModelState state{};
    RunModel(tables, draws, state, *result);
    return result;
}

std::unique_ptr<RunResult> RunOf(const ModelParams& params, std::uint32_t seed) {
    return RunOf(*std::make_unique<RunTables>(params), seed);
}

// The step that subcarrier j measures in frame k against the frame before,
// less the step sent, wrapped into -pi..pi: the phase plane's turn.
double MeasuredTurn(const RunResult& result, int k, int j) {
    const FrameResult& now = result.Frames[k];
    const FrameResult& before = result.Frames[k - 1];
    // The products of ExactDecision: c - j s has the angle of the step the
    // receiver sees, counted the way the steps are sent.
    const double c = now.CorrC[j] * before.CorrC[j] + now.CorrS[j] * before.CorrS[j];
    const double s = now.CorrC[j] * before.CorrS[j] - before.CorrC[j] * now.CorrS[j];
    return std::remainder(std::atan2(-s, c) - now.PhaseIncrement[j], 2 * Pi);
}

TEST(ChannelRun, TheMeasuredStepIsTheSentOneWithoutAChannel) {
    // The reference of the turns below: with every field off the receiver
    // sees exactly the steps sent.
    const auto result = RunOf(Clean(), 11);
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            EXPECT_NEAR(MeasuredTurn(*result, k, j), 0, 1e-9) << "frame " << k << ", j " << j;
}

TEST(ChannelRun, AFrequencyOffsetTurnsThePhasePlaneByItsTurnOverAFrame) {
    // The offset's own tone turns by exactly 2 pi offset 70 / 84 from one
    // window to the next; the other subcarriers leak into the window once
    // it is off their grid, with a phase that the random start phases make
    // uniform, so that their share of the mean turn vanishes. The docs
    // bound a single turn's leakage; the mean over runs lies well within.
    // A step is subtracted from the tone's argument, which the offset
    // advances: the measured step falls short by the offset's turn.
    for (const int hundredths : {5, -20, 30}) {
        ModelParams params = Clean();
        params.FrequencyOffset = static_cast<std::int16_t>(hundredths);
        const double expected = -2 * Pi * (hundredths / 100.0) * SamplesPerFrame / PeriodSamples;
        double sum = 0;
        int count = 0;
        double largest = 0;
        const auto tables = std::make_unique<RunTables>(params);
        for (std::uint32_t seed = 1; seed <= 300; ++seed) {
            const auto result = RunOf(*tables, seed);
            for (int k = 2; k <= FrameCount; ++k)
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    const double turn = MeasuredTurn(*result, k, j);
                    sum += turn;
                    ++count;
                    largest = std::max(largest, std::abs(turn - expected));
                }
        }
        EXPECT_NEAR(sum / count, expected, 0.01 * std::abs(expected)) << hundredths;
        // The single turns do spread: the leakage is there to average out.
        EXPECT_GT(largest, 1e-4) << hundredths;
    }
}

TEST(ChannelRun, PhaseNoiseLeavesTheCorrelatorsDifferentialVariance) {
    // The correlator averages the Wiener phase over its 42 samples, so the
    // step sees the difference of two such means 70 samples apart, about
    // 0.8 of the frame's variance; beside it every other tone leaks its
    // phase noise into the window (PhaseNoiseStepVariance). Sent alone, a
    // subcarrier has no neighbour to leak: the means' variance alone. Sent
    // with all twelve, the middle ones take more leakage than the edges.
    struct Case {
        int Tenths;
        int SingleHarmonic;
    };
    for (const Case c : {Case{30, 17}, Case{80, 17}, Case{30, 0}, Case{80, 0}}) {
        ModelParams params = Clean();
        params.SingleHarmonic = static_cast<std::int16_t>(c.SingleHarmonic);
        params.PhaseNoise = static_cast<std::int16_t>(c.Tenths);
        const double frame = std::pow(c.Tenths / 10.0 * Pi / 180, 2);
        std::vector<int> sounding;
        for (int j = 1; j <= SubcarrierCount; ++j)
            if (CarriesSymbols(params, j)) sounding.push_back(HarmonicOf(j));
        // Per subcarrier, the mean square of its turns and, for an interval
        // over runs (a run's three turns share its noise), the spread of
        // the runs' sums of squares.
        const int runs = 1500;
        std::vector<double> sums(SubcarrierCount + 1), squares(SubcarrierCount + 1);
        const auto tables = std::make_unique<RunTables>(params);
        for (std::uint32_t seed = 1; seed <= runs; ++seed) {
            const auto result = RunOf(*tables, seed);
            for (int j = 1; j <= SubcarrierCount; ++j) {
                if (!CarriesSymbols(params, j)) continue;
                double run = 0;
                for (int k = 2; k <= FrameCount; ++k)
                    run += std::pow(MeasuredTurn(*result, k, j), 2);
                sums[j] += run;
                squares[j] += run * run;
            }
        }
        double pooled = 0, pooledExpected = 0, pooledSpread = 0;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            if (!CarriesSymbols(params, j)) continue;
            const double expected = PhaseNoiseStepVariance(frame, HarmonicOf(j), sounding,
                                                           WindowLength, SamplesPerFrame,
                                                           PeriodSamples);
            const double turns = 3.0 * runs;
            const double measured = sums[j] / turns;
            const double runSpread = (squares[j] - sums[j] * sums[j] / runs) / (runs - 1);
            const double error = std::sqrt(runSpread / runs) / 3;
            EXPECT_NEAR(measured, expected, Z999 * error)
                << c.Tenths << " tenths, harmonic " << HarmonicOf(j);
            pooled += measured;
            pooledExpected += expected;
            pooledSpread += error * error;
        }
        // Over all subcarriers together the interval is tighter: the
        // neighbours' leakage is what the means alone leave out (a tenth of
        // the variance over all twelve).
        const double means = WienerDifferentialVariance(frame, WindowLength, SamplesPerFrame) *
                             static_cast<double>(sounding.size());
        EXPECT_NEAR(pooled, pooledExpected, Z999 * std::sqrt(pooledSpread)) << c.Tenths;
        if (sounding.size() > 1) {
            EXPECT_GT(pooled - means, 2 * Z999 * std::sqrt(pooledSpread)) << c.Tenths;
        }
        EXPECT_LT(pooled, 0.9 * frame * static_cast<double>(sounding.size())) << c.Tenths;
    }
}

TEST(ChannelRun, AFadingGainScalesTheSignalAndItsEcho) {
    // Block fading with no noise: every received sample is the unfaded
    // run's turned and scaled by the one gain, echo included, as long as
    // the frame's multitone sum is all the signal there is (NoiseLevel 0).
    ModelParams params = Clean();
    params.EchoGain = 6;
    const auto plain = RunOf(params, 21);
    params.Fading = 1;
    const auto faded = RunOf(params, 21);
    ChannelSettings settings = ChannelOf(params);
    ChannelGains gains;
    FillChannelGains(settings, 21, gains);
    const double power = gains.Re[0] * gains.Re[0] + gains.Im[0] * gains.Im[0];
    ASSERT_GT(power, 1e-3);
    for (int k = 2; k <= FrameCount; ++k) {
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const double c = faded->Frames[k].CorrC[j];
            const double s = faded->Frames[k].CorrS[j];
            const double c0 = plain->Frames[k].CorrC[j];
            const double s0 = plain->Frames[k].CorrS[j];
            EXPECT_NEAR((c * c + s * s) / (c0 * c0 + s0 * s0), power, 1e-9 * power);
            // The gain's phase cancels in the step.
            EXPECT_NEAR(std::remainder(MeasuredTurn(*faded, k, j) - MeasuredTurn(*plain, k, j),
                                       2 * Pi),
                        0, 1e-9);
        }
    }
}

TEST(ChannelRun, TheChannelChangesNoOtherDraw) {
    // The same seed sends the same symbols whatever the channel.
    ModelParams params = Clean();
    params.RandomSymbols = 1;
    const auto plain = RunOf(params, 5);
    params.Fading = 1;
    params.Doppler = 2;
    const auto slow = RunOf(params, 5);
    params.Doppler = 5;
    params.PhaseNoise = 40;
    const auto fast = RunOf(params, 5);
    for (int k = 1; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j) {
            EXPECT_EQ(plain->Frames[k].PhaseIncrement[j], slow->Frames[k].PhaseIncrement[j]);
            EXPECT_EQ(plain->Frames[k].PhaseIncrement[j], fast->Frames[k].PhaseIncrement[j]);
        }
    EXPECT_NE(slow->Frames[3].CorrC[1], fast->Frames[3].CorrC[1]);
}

TEST(ChannelRun, TheLanesLeaveAChannelToTheScalarPathWithTheSameResults) {
    ModelParams params = Clean();
    params.EbN0Tenths = 60;
    params.Fading = 2;
    params.RicianK = 6;
    params.Doppler = 5;
    const auto tables = std::make_unique<RunTables>(params);
    std::uint32_t seeds[PrefixLanes];
    for (int l = 0; l < PrefixLanes; ++l)
        seeds[l] = 900 + 7 * l;
    for (const LanePath path : {LanePath::Scalar, WidestLanePath()}) {
        GeneratorPrefixes prefixes;
        NormalPrefixes normals;
        FillLanePrefixes(path, seeds, *tables, prefixes, &normals);
        std::vector<RunResult> results(PrefixLanes);
        RunLanes(path, *tables, prefixes, &normals, PrefixLanes, results.data());
        for (int l = 0; l < PrefixLanes; ++l) {
            const auto alone = RunOf(params, seeds[l]);
            for (int k = 1; k <= FrameCount; ++k)
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    // Bit for bit: the receiver noise outside the window
                    // differs, but no correlation reads it.
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(results[l].Frames[k].CorrC[j]),
                              std::bit_cast<std::uint64_t>(alone->Frames[k].CorrC[j]))
                        << LanePathName(path) << " lane " << l;
                }
        }
    }
}

// The failures (errors and undecided symbols) of one rule over the runs of
// consecutive seeds, with their sum of squares per run.
struct Measured {
    double Failures = 0, FailureSquares = 0;
    std::uint64_t Runs = 0;
};

Measured Measure(const ModelParams& params, DecisionRule rule, std::uint32_t runs) {
    const auto tables = std::make_unique<RunTables>(params);
    auto result = std::make_unique<RunResult>();
    Measured measured;
    for (std::uint32_t seed = 4000; seed < 4000 + runs; ++seed) {
        GeneratorDraws draws(seed);
        ModelState state{};
        RunModel(*tables, draws, state, *result);
        RunTally tally;
        TallyRun(*tables, *result, rule, tally);
        const SubcarrierTally total = TallyTotal(tally);
        const double failures = static_cast<double>(total.Errors) +
                                (DecisionsPerRun - static_cast<double>(total.Decided));
        measured.Failures += failures;
        measured.FailureSquares += failures * failures;
        ++measured.Runs;
    }
    return measured;
}

TEST(ChannelRun, BlockFadingRatesLieWithinRunIntervalsOfTheTheory) {
    struct Case {
        int Levels, Tenths, Fading, RicianK;
    };
    const Case cases[] = {{2, 50, 1, 0}, {2, 150, 1, 0}, {4, 80, 1, 0}, {4, 200, 1, 0},
                          {2, 80, 2, 6}, {4, 120, 2, 10}};
    for (const Case& c : cases) {
        ModelParams params = Clean(c.Levels);
        params.RandomSymbols = 1;
        params.EbN0Tenths = static_cast<std::int16_t>(c.Tenths);
        params.Fading = static_cast<std::int16_t>(c.Fading);
        params.RicianK = static_cast<std::int16_t>(c.RicianK);
        const double esn0 = EsN0(c.Levels, c.Tenths);
        const PhaseErrorTail tail =
            c.Fading == 1 ? BlockFadingTail(esn0, FadingLaw::Rayleigh)
                          : BlockFadingTail(esn0, FadingLaw::Rician, std::pow(10.0, c.RicianK / 10.0));
        const std::string what = "M " + std::to_string(c.Levels) + ", " +
                                 std::to_string(c.Tenths) + " tenths, fading " +
                                 std::to_string(c.Fading);
        const double nearest =
            NearestDecisionTheory(c.Levels, tail, SentStepProbabilities(params)).SymbolErrorRate;
        const double tolerance = ToleranceErrorRate(c.Levels, tail);
        for (const DecisionRule rule : {DecisionRule::Exact, DecisionRule::Nearest}) {
            const double theory = rule == DecisionRule::Exact ? tolerance : nearest;
            const Measured m = Measure(params, rule, 4000);
            const RateInterval interval =
                RunsInterval(m.Failures, m.FailureSquares, m.Runs, DecisionsPerRun, Z999);
            EXPECT_LE(interval.Low, theory) << what;
            EXPECT_GE(interval.High, theory) << what;
            // Fading's rate is far from white noise's at the same mean Es/N0.
            const double white = rule == DecisionRule::Exact
                                     ? ToleranceErrorRate(c.Levels, WhiteNoiseTail(esn0))
                                     : NearestDecisionTheory(c.Levels, esn0,
                                                             SentStepProbabilities(params))
                                           .SymbolErrorRate;
            EXPECT_TRUE(white < interval.Low || white > interval.High) << what;
        }
    }
}

TEST(ChannelTheory, HoldsForBlockFadingAloneAndApproximatesTheRest) {
    ModelParams params = Clean(2);
    params.EbN0Tenths = 100;
    const double esn0 = EsN0(2, 100);
    ASSERT_TRUE(TheoryErrorRate(params));
    EXPECT_FALSE(TheoryApproxErrorRate(params));
    params.Fading = 1;
    // DBPSK in Rayleigh block fading: 1 / (2 (1 + Es/N0)).
    ASSERT_TRUE(TheoryErrorRate(params));
    EXPECT_NEAR(*TheoryErrorRate(params) * 2 * (1 + esn0), 1, 1e-6);
    EXPECT_FALSE(TheoryApproxErrorRate(params));
    // The tail the nearest decision's rates are made of is the same one.
    ASSERT_TRUE(ChannelTheoryTail(params));
    EXPECT_EQ((*ChannelTheoryTail(params))(1.0), BlockFadingTail(esn0, FadingLaw::Rayleigh)(1.0));
    params.Fading = 0;
    EXPECT_FALSE(ChannelTheoryTail(params));
    params.Fading = 1;
    params.Doppler = 5;
    EXPECT_FALSE(TheoryErrorRate(params));
    ASSERT_TRUE(TheoryApproxErrorRate(params));
    // Above the block fading rate, and no lower than the error floor's
    // share at this Es/N0.
    const double rho = BesselJ0(2 * Pi * 0.05);
    EXPECT_GT(*TheoryApproxErrorRate(params), 1 / (2 * (1 + esn0)));
    EXPECT_GT(*TheoryApproxErrorRate(params), (1 - rho) / 2 * 0.9);
    params.Fading = 2;
    EXPECT_FALSE(TheoryApproxErrorRate(params));
    params = Clean(2);
    params.EbN0Tenths = 100;
    params.PhaseNoise = 50;
    EXPECT_FALSE(TheoryErrorRate(params));
    ASSERT_TRUE(TheoryApproxErrorRate(params));
    EXPECT_GT(*TheoryApproxErrorRate(params), DifferentialErrorRate(2, esn0));
    // No theory at all under a frequency offset, nor with an echo.
    params.FrequencyOffset = 1;
    EXPECT_FALSE(TheoryErrorRate(params));
    EXPECT_FALSE(TheoryApproxErrorRate(params));
    params.FrequencyOffset = 0;
    params.EchoGain = 3;
    EXPECT_FALSE(TheoryApproxErrorRate(params));
}

}  // namespace
}  // namespace psk::model
