// The theory of the decisions that choose a symbol, checked against
// closed forms and against a second formula for the same quantity.
#include "model/decision_theory.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>

#include <gtest/gtest.h>

#include "model/draws.h"
#include "model/error_rate.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "model/model_fixture.h"
#include "support/echo_theory.h"

namespace psk::model {
namespace {

constexpr double Pi = std::numbers::pi;

// The symbol error rate of M-DPSK with the nearest decision in the single
// integral over the other angle (the "Craig" form):
//   P = 1/pi * integral from 0 to pi - pi/M of
//       exp(-esn0 sin^2(pi/M) / (1 + cos(pi/M) cos t)) dt,
// worked out with a plain midpoint sum.
double CraigFormSymbolErrorRate(int levels, double esn0) {
    const double a = Pi / levels;
    const int steps = 200000;
    const double width = (Pi - a) / steps;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const double t = (i + 0.5) * width;
        sum += std::exp(-esn0 * std::sin(a) * std::sin(a) / (1 + std::cos(a) * std::cos(t)));
    }
    return sum * width / Pi;
}

double EsN0At(int levels, double decibels) {
    return std::log2(levels) * std::pow(10.0, decibels / 10);
}

TEST(NearestDecisionTheory, BinaryIsHalfExpOfMinusEbN0AndSymbolRatesMatchTheCraigForm) {
    for (const double db : {0.0, 4.0, 8.0, 11.0}) {
        const double esn0 = EsN0At(2, db);
        const NearestTheory binary = NearestDecisionTheory(2, esn0, {1, 0});
        EXPECT_NEAR(binary.SymbolErrorRate / (std::exp(-esn0) / 2), 1, 1e-9) << db << " dB";
        EXPECT_NEAR(binary.BitErrorRate / binary.SymbolErrorRate, 1, 1e-12);
        for (const int levels : {4, 8}) {
            const double rate = NearestDecisionTheory(levels, EsN0At(levels, db), {1}).SymbolErrorRate;
            EXPECT_NEAR(rate / CraigFormSymbolErrorRate(levels, EsN0At(levels, db)), 1, 1e-6)
                << "M " << levels << " at " << db << " dB";
        }
    }
    // The textbook value a user compares with: 8-DPSK at 8 dB.
    EXPECT_NEAR(NearestDecisionTheory(8, EsN0At(8, 8), {1}).SymbolErrorRate, 0.0919, 5e-5);
}

TEST(NearestDecisionTheory, OffsetsSumToOneAndMirrorAndCostTheirGrayBits) {
    for (const int levels : {2, 4, 8}) {
        const auto offsets = NearestOffsetProbabilities(levels, EsN0At(levels, 3));
        double total = 0;
        for (int k = 0; k < levels; ++k) {
            total += offsets[k];
            EXPECT_GT(offsets[k], 0);
            EXPECT_DOUBLE_EQ(offsets[k], offsets[(levels - k) % levels]);
        }
        EXPECT_NEAR(total, 1, 1e-12);
        for (int k = 1; k + 1 <= levels / 2; ++k) EXPECT_GT(offsets[k], offsets[k + 1]);
    }
    // Four levels: one step off costs one bit, two steps two, whatever was
    // sent, so the bit rate is (P1 + 2 P2 + P3) / 2 for any symbol mix.
    const double esn0 = EsN0At(4, 5);
    const auto offsets = NearestOffsetProbabilities(4, esn0);
    const double expected = (offsets[1] + 2 * offsets[2] + offsets[3]) / 2;
    EXPECT_NEAR(NearestDecisionTheory(4, esn0, {0, 1}).BitErrorRate, expected, 1e-15);
    EXPECT_NEAR(NearestDecisionTheory(4, esn0, {0.25, 0.25, 0.25, 0.25}).BitErrorRate, expected,
                1e-15);
}

TEST(NearestDecisionTheory, EightLevelsCostTheGrayBitsOfEachPairOfSectors) {
    // Gray codes of 0..7: 000 001 011 010 110 111 101 100. Three steps off
    // from 0 (to 3) is one bit, from 1 (to 4) three bits; but each pair of
    // sectors k and 8 - k costs 2, 4, 4 and (alone) 2 bits from any step, so
    // with mirrored sectors the rate is (2 P1 + 4 P2 + 4 P3 + 2 P4) / 3,
    // whichever steps are sent.
    EXPECT_EQ(GrayBitErrors(0, 3), 1);
    EXPECT_EQ(GrayBitErrors(1, 4), 3);
    EXPECT_EQ(GrayBitErrors(7, 0), 1);
    EXPECT_EQ(GrayBitErrors(5, 5), 0);
    const double esn0 = EsN0At(8, 0);
    const auto p = NearestOffsetProbabilities(8, esn0);
    const double expected = (2 * p[1] + 4 * p[2] + 4 * p[3] + 2 * p[4]) / 3;
    for (int sent = 0; sent < 8; ++sent) {
        std::array<double, MaxPhaseLevels> only{};
        only[sent] = 1;
        EXPECT_NEAR(NearestDecisionTheory(8, esn0, only).BitErrorRate, expected, 1e-15) << sent;
    }
}

TEST(SentStepProbabilities, FollowTheDrawsOfTheRun) {
    ModelParams params = testing::CleanChannel();  // FrameModulation 0: no step
    params.PhaseLevels = 8;
    EXPECT_EQ(SentStepProbabilities(params)[0], 1);
    params.FrameModulation = 1;  // the fixed step of one level
    EXPECT_EQ(SentStepProbabilities(params)[1], 1);
    EXPECT_EQ(SentStepProbabilities(params)[0], 0);
    // Random symbols: 31 draw values folded onto M steps. For M = 8 steps
    // 0..6 take four values each and step 7 three; for M = 2, 16 against
    // 15. Each value is 1/31 to within the rounding of 2^32 outputs.
    params.RandomSymbols = 1;
    const auto eight = SentStepProbabilities(params);
    for (int g = 0; g < 7; ++g) EXPECT_NEAR(eight[g], 4.0 / 31, 1e-9);
    EXPECT_NEAR(eight[7], 3.0 / 31, 1e-9);
    params.PhaseLevels = 2;
    const auto two = SentStepProbabilities(params);
    EXPECT_NEAR(two[0], 16.0 / 31, 1e-9);
    EXPECT_DOUBLE_EQ(two[0] + two[1], 1);
}

TEST(StaticEchoTheory, GivesTheMeasuredRateOfAStaticEchoAndOnlyWhereItHolds) {
    // M = 4, EchoGain 5, EchoDelay 5, window from 10, exact decision at
    // 6 dB: the mean over the subcarriers of the theory at each one's gain
    // is 0.1016 (a sweep of these parameters measures 0.1017), where the
    // theory without the echo says 0.034.
    ModelParams params{3, 1, 4, 1, 0, 0, 10, 5, 5, 0};
    double sum = 0;
    for (int h = FirstHarmonic; h <= LastHarmonic; h += HarmonicStep)
        sum += DifferentialErrorRate(4, *StaticEchoPowerGain(params, h) * EsN0(4, 60));
    EXPECT_NEAR(sum / SubcarrierCount, 0.1016, 1e-4);
    EXPECT_NEAR(DifferentialErrorRate(4, EsN0(4, 60)), 0.034, 5e-4);
    // The echo adds in phase for harmonic h when h * 5 / 84 is whole: never
    // for odd h, but the gain is at most (1.5)^2 and at least (0.5)^2.
    for (int h = FirstHarmonic; h <= LastHarmonic; h += HarmonicStep) {
        EXPECT_LE(*StaticEchoPowerGain(params, h), 2.25);
        EXPECT_GE(*StaticEchoPowerGain(params, h), 0.25);
    }

    struct Case {
        const char* What;
        void (*Change)(ModelParams&);
        bool Holds;
    };
    const Case cases[] = {
        {"as given", [](ModelParams&) {}, true},
        {"window before the echo", [](ModelParams& p) { p.WindowStart = 5; }, false},
        {"window past the frame", [](ModelParams& p) { p.WindowStart = 30; }, false},
        {"extra delay", [](ModelParams& p) { p.EchoExtraDelay = 1; }, false},
        {"noise through the echo", [](ModelParams& p) { p.NoiseLevel = 1; }, false},
        {"noise without echo", [](ModelParams& p) { p.NoiseLevel = 1, p.EchoGain = 0; }, true},
        {"no echo, early window", [](ModelParams& p) { p.EchoGain = 0, p.WindowStart = 1; }, true},
        {"no echo, window at 0", [](ModelParams& p) { p.EchoGain = 0, p.WindowStart = 0; }, false},
    };
    for (const Case& c : cases) {
        ModelParams changed = params;
        c.Change(changed);
        EXPECT_EQ(StaticEchoPowerGain(changed, 7).has_value(), c.Holds) << c.What;
    }
    params.EchoGain = 0;
    EXPECT_EQ(*StaticEchoPowerGain(params, 11), 1);
}

}  // namespace
}  // namespace psk::model

namespace psk::model {
namespace {

// The failures (errors and undecided symbols) and bit errors of one rule
// over the runs of consecutive seeds, with the sums of squares per run.
struct Measured {
    double Failures = 0, FailureSquares = 0;
    double BitFailures = 0, BitSquares = 0;
    std::uint64_t Runs = 0;
};

Measured Measure(const ModelParams& params, DecisionRule rule, std::uint32_t runs) {
    const auto tables = std::make_unique<RunTables>(params);
    auto result = std::make_unique<RunResult>();
    const int bits = std::countr_zero(static_cast<unsigned>(params.PhaseLevels));
    Measured measured;
    for (std::uint32_t seed = 7000; seed < 7000 + runs; ++seed) {
        GeneratorDraws draws(seed);
        ModelState state{};
        RunModel(*tables, draws, state, *result);
        RunTally tally;
        TallyRun(*tables, *result, rule, tally);
        double failures = 0, bitFailures = 0;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const SubcarrierTally& t = tally.Subcarriers[j];
            const double undecided = (FrameCount - 1) - static_cast<double>(t.Decided);
            failures += t.Errors + undecided;
            bitFailures += t.BitErrors + undecided * bits / 2.0;
        }
        measured.Failures += failures;
        measured.FailureSquares += failures * failures;
        measured.BitFailures += bitFailures;
        measured.BitSquares += bitFailures * bitFailures;
        ++measured.Runs;
    }
    return measured;
}

// Random phases and symbols on all subcarriers, window from sample 10,
// echo delay 5 of the gain given, at the receiver's Eb/N0 in tenths.
ModelParams Noisy(int levels, int tenths, int echoGain) {
    ModelParams params{3, 1, static_cast<std::int16_t>(levels), 1, 0, 0, 10, 5,
                       static_cast<std::int16_t>(echoGain), 0};
    params.EbN0Tenths = static_cast<std::int16_t>(tenths);
    return params;
}

using testing::MeanOverSubcarriers;

constexpr double Z999 = 3.2905267314919;  // two-sided 99.9 %

TEST(NearestDecision, SymbolAndBitRatesLieWithinRunIntervalsOfTheTheoryWithAndWithoutEcho) {
    struct Case {
        int Levels, Tenths, EchoGain;
    };
    const Case cases[] = {{2, 30, 0}, {2, 70, 0}, {4, 40, 0}, {4, 80, 0}, {8, 60, 0},
                          {8, 110, 0}, {2, 50, 5}, {4, 60, 5}, {8, 100, 7}};
    for (const Case& c : cases) {
        const ModelParams params = Noisy(c.Levels, c.Tenths, c.EchoGain);
        const auto sent = SentStepProbabilities(params);
        const Measured m = Measure(params, DecisionRule::Nearest, 3000);
        const int bits = std::countr_zero(static_cast<unsigned>(c.Levels));
        const RateInterval symbols =
            RunsInterval(m.Failures, m.FailureSquares, m.Runs, DecisionsPerRun, Z999);
        const RateInterval bitRate = RunsInterval(m.BitFailures, m.BitSquares, m.Runs,
                                                  DecisionsPerRun * bits, Z999);
        const double ser = MeanOverSubcarriers(params, [&](double esn0) {
            return NearestDecisionTheory(c.Levels, esn0, sent).SymbolErrorRate;
        });
        const double ber = MeanOverSubcarriers(params, [&](double esn0) {
            return NearestDecisionTheory(c.Levels, esn0, sent).BitErrorRate;
        });
        const std::string what = "M " + std::to_string(c.Levels) + ", " +
                                 std::to_string(c.Tenths) + " tenths, echo " +
                                 std::to_string(c.EchoGain);
        EXPECT_LE(symbols.Low, ser) << what;
        EXPECT_GE(symbols.High, ser) << what;
        EXPECT_LE(bitRate.Low, ber) << what;
        EXPECT_GE(bitRate.High, ber) << what;
        // A rate worth the check: neither zero nor all.
        EXPECT_GT(symbols.Rate, 1e-3) << what;
    }
}

TEST(ExactDecision, LiesWithinARunIntervalOfTheStaticEchoTheory) {
    for (const int levels : {2, 4, 8}) {
        const ModelParams params = Noisy(levels, levels == 8 ? 110 : 60, 5);
        const Measured m = Measure(params, DecisionRule::Exact, 3000);
        const RateInterval interval =
            RunsInterval(m.Failures, m.FailureSquares, m.Runs, DecisionsPerRun, Z999);
        const double theory = MeanOverSubcarriers(
            params, [&](double esn0) { return DifferentialErrorRate(levels, esn0); });
        EXPECT_LE(interval.Low, theory) << "M " << levels;
        EXPECT_GE(interval.High, theory) << "M " << levels;
        // The echo's theory differs from the one without it by more than
        // the interval: the check tells them apart.
        const double withoutEcho = DifferentialErrorRate(levels, EsN0(levels, params.EbN0Tenths));
        EXPECT_TRUE(withoutEcho < interval.Low || withoutEcho > interval.High) << "M " << levels;
    }
}

TEST(RunsInterval, WidensWithTiedRunsAndFallsBackToTheRunsWithoutFailures) {
    // 1000 runs of 36 symbols, 360 failures: spread evenly (each run one
    // failure in ten runs... here 0.36 per run as 0 or 1) or all in ten runs.
    const RateInterval spread = RunsInterval(360, 360, 1000, 36);
    const RateInterval tied = RunsInterval(360, 10 * 36.0 * 36.0, 1000, 36);
    const RateInterval independent = WilsonInterval(360, 36000);
    EXPECT_DOUBLE_EQ(spread.Rate, 0.01);
    EXPECT_DOUBLE_EQ(tied.Rate, 0.01);
    EXPECT_GT(tied.High - tied.Low, 3 * (spread.High - spread.Low));
    // Failures that fall one to a run are no more tied than independent ones.
    EXPECT_NEAR(spread.High, independent.High, 0.1 * (independent.High - independent.Rate));
    // The ten failed runs alone are the independent units: the Wilson
    // interval of 10 in 1000.
    const RateInterval tenRuns = WilsonInterval(10, 1000);
    EXPECT_NEAR(tied.Low, tenRuns.Low, 1e-12);
    EXPECT_NEAR(tied.High, tenRuns.High, 1e-12);
    // No failure: the bound over the runs, not over all symbols.
    const RateInterval none = RunsInterval(0, 0, 1000, 36);
    EXPECT_EQ(none.Low, 0);
    EXPECT_DOUBLE_EQ(none.High, WilsonInterval(0, 1000).High);
    const RateInterval all = RunsInterval(36000, 36000.0 * 36, 1000, 36);
    EXPECT_EQ(all.High, 1);
}

}  // namespace
}  // namespace psk::model
