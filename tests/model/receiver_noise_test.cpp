// Receiver noise at a given Eb/N0, the exact decision, the theory of
// differential detection and the counting of the symbols that were sent.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/draws.h"
#include "model/error_rate.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"

namespace psk::model {
namespace {

// All subcarriers, random phases and symbols, a full window from sample
// 10, no echo.
ModelParams NoisyReceiver(int levels, int ebn0Tenths) {
    ModelParams params{3, 1, static_cast<std::int16_t>(levels), 1, 0, 0, 10, 5, 0, 0};
    params.EbN0Tenths = static_cast<std::int16_t>(ebn0Tenths);
    return params;
}

struct NoisyRun {
    std::unique_ptr<RunTables> Tables;
    std::unique_ptr<RunResult> Result = std::make_unique<RunResult>();
};

NoisyRun RunOnce(const ModelParams& params, std::uint32_t seed) {
    NoisyRun run{std::make_unique<RunTables>(params)};
    GeneratorDraws draws(seed);
    ModelState state{};
    RunModel(*run.Tables, draws, state, *run.Result);
    return run;
}

TEST(ReceiverNoise, FirstNormalsOfSeed5489) {
    // Worked out apart from the program, with a 64-bit Mersenne twister of
    // its own (its 10 000th output checked against the standard's
    // 9981545732273789042) and Box-Muller in 30-digit arithmetic.
    const double expected[6] = {-0.0020899072880719312, 0.6924628162376753,
                                0.78052242289445661,    -0.27180042789155102,
                                -2.3234487295764365,    1.5811033390774751};
    std::mt19937_64 generator(5489);
    Real normals[6];
    FillStandardNormals(generator, normals);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(normals[i], expected[i], 1e-13) << "normal " << i;
}

TEST(ReceiverNoise, NormalsAgreeWithTheFormulaOverTheWholeRangeOfDraws) {
    // The program's own ln, cos and sin against the C library's, on the
    // ends of both draws, the quarter turns and a million pairs drawn. The
    // library's angle 2 pi u2 is itself rounded, by up to 4.4e-16 near a
    // full turn, and rho scales that: errors are measured against 1 + rho.
    const std::uint64_t top = (std::uint64_t{1} << 53) - 1;
    std::vector<std::uint64_t> outputs;
    for (const std::uint64_t a : {std::uint64_t{0}, std::uint64_t{1}, top / 2, top - 1, top})
        for (const std::uint64_t b : {std::uint64_t{0}, std::uint64_t{1}, top / 8, top / 8 + 1,
                                      top / 4, top / 4 + 1, top / 2, 3 * (top / 4), top / 8 * 7, top}) {
            outputs.push_back(a << 11);
            outputs.push_back(b << 11);
        }
    std::mt19937_64 generator(99);
    for (int i = 0; i < 2000000; ++i)
        outputs.push_back(generator());
    std::vector<Real> normals(outputs.size());
    BoxMuller(outputs, normals);
    double worst = 0;
    for (std::size_t i = 0; i < outputs.size(); i += 2) {
        const Real u1 = static_cast<Real>((outputs[i] >> 11) + 1) * 0x1p-53;
        const Real u2 = static_cast<Real>(outputs[i + 1] >> 11) * 0x1p-53;
        const Real rho = std::sqrt(-2 * std::log(u1));
        const Real reference[2] = {rho * std::cos(2 * Pi * u2), rho * std::sin(2 * Pi * u2)};
        for (int n = 0; n < 2; ++n) {
            const double error = std::abs(normals[i + n] - reference[n]) / (1 + rho);
            worst = std::max(worst, error);
        }
    }
    EXPECT_LT(worst, 1e-15);
    EXPECT_EQ(normals[0], std::sqrt(-2 * std::log(0x1p-53)));  // u2 = 0: cos 1, sin 0
    EXPECT_EQ(normals[1], 0.0);
    const std::size_t last = 2 * (4 * 10 + 0);  // u1 = 1: rho 0
    EXPECT_EQ(normals[last], 0.0);
}

TEST(ReceiverNoise, SigmaFollowsFromEbN0AndTheBitsPerSymbol) {
    // sigma^2 = N0 / 2 with N0 = (21/7056 / log2 M) / 10^(EbN0/10).
    struct Case {
        int Levels;
        int Tenths;
    };
    for (const Case c : {Case{2, 0}, Case{4, 100}, Case{8, -55}, Case{8, 400}}) {
        const double n0 = 21.0 / 7056 / std::log2(c.Levels) / std::pow(10.0, c.Tenths / 100.0);
        EXPECT_NEAR(ReceiverNoiseSigma(c.Levels, c.Tenths), std::sqrt(n0 / 2),
                    1e-14 * std::sqrt(n0))
            << "M " << c.Levels << ", " << c.Tenths << " tenths";
    }
}

// Given as Es/N0, sigma^2 = Es / (2 10^(EsN0/10)) whatever M, and the
// theory's Es/N0 is that number; for M = 2 both are EbN0's to the bit.
TEST(ReceiverNoise, SigmaAndTheoryFollowFromEsN0AsGiven) {
    struct Case {
        int Levels;
        int Tenths;
    };
    for (const Case c : {Case{2, 0}, Case{2, -73}, Case{4, 100}, Case{8, -55}, Case{8, 400}}) {
        ModelParams params = DefaultParameters();
        params.PhaseLevels = static_cast<std::int16_t>(c.Levels);
        params.EsN0Tenths = static_cast<std::int16_t>(c.Tenths);
        ASSERT_TRUE(ReceiverNoiseOn(params));
        const double n0 = 21.0 / 7056 / std::pow(10.0, c.Tenths / 100.0);
        EXPECT_NEAR(ReceiverNoiseSigma(params), std::sqrt(n0 / 2), 1e-14 * std::sqrt(n0))
            << "M " << c.Levels << ", " << c.Tenths << " tenths";
        EXPECT_NEAR(ReceiverEsN0(params), std::pow(10.0, c.Tenths / 100.0),
                    1e-14 * std::pow(10.0, c.Tenths / 100.0));
        ModelParams byEb = params;
        byEb.EsN0Tenths = ReceiverNoiseOff;
        byEb.EbN0Tenths = static_cast<std::int16_t>(c.Tenths);
        if (c.Levels == 2) {
            EXPECT_EQ(ReceiverNoiseSigma(params), ReceiverNoiseSigma(byEb));
            EXPECT_EQ(ReceiverEsN0(params), ReceiverEsN0(byEb));
        } else {
            EXPECT_LT(ReceiverNoiseSigma(byEb), ReceiverNoiseSigma(params));
        }
    }
}

TEST(ReceiverNoise, IsAddedToEverySampleOfAllFourFramesInTurn) {
    // The same seed with and without receiver noise: the same phases and
    // steps, and received samples that differ by sigma times the normals,
    // frame 1's samples 1..70 first.
    ModelParams clean = NoisyReceiver(4, 60);
    clean.EchoGain = 7;
    clean.NoiseLevel = 50;
    clean.EbN0Tenths = ReceiverNoiseOff;
    ModelParams noisy = clean;
    noisy.EbN0Tenths = 60;
    const NoisyRun without = RunOnce(clean, 77);
    const NoisyRun with = RunOnce(noisy, 77);
    std::mt19937_64 generator(77);
    Real normals[ReceiverNoiseSamples];
    FillStandardNormals(generator, normals);
    const Real sigma = with.Tables->ReceiverSigma;
    ASSERT_GT(sigma, 0);
    EXPECT_EQ(without.Tables->ReceiverSigma, 0);
    for (int k = 1; k <= FrameCount; ++k) {
        const FrameResult& a = without.Result->Frames[k];
        const FrameResult& b = with.Result->Frames[k];
        for (int j = 1; j <= SubcarrierCount; ++j)
            EXPECT_EQ(a.PhaseIncrement[j], b.PhaseIncrement[j]) << "frame " << k << ", j " << j;
        for (int s = 1; s <= SamplesPerFrame; ++s)
            EXPECT_NEAR(b.RxSamples[s] - a.RxSamples[s],
                        sigma * normals[(k - 1) * SamplesPerFrame + s - 1], 1e-15)
                << "frame " << k << ", sample " << s;
    }
}

TEST(ReceiverNoise, CorrelatorOutputsHaveTheVarianceSigmaSquaredTimes21) {
    // The correlator is linear: the noise's share of an output is the
    // difference from the same run without noise. One subcarrier, no echo.
    ModelParams clean = NoisyReceiver(2, 30);
    clean.SingleHarmonic = 15;
    clean.EbN0Tenths = ReceiverNoiseOff;
    ModelParams noisy = clean;
    noisy.EbN0Tenths = 30;
    const auto cleanTables = std::make_unique<RunTables>(clean);
    const auto noisyTables = std::make_unique<RunTables>(noisy);
    auto a = std::make_unique<RunResult>();
    auto b = std::make_unique<RunResult>();
    double sum = 0;
    double squares = 0;
    int count = 0;
    for (std::uint32_t seed = 1; seed <= 2000; ++seed) {
        ModelState state{};
        GeneratorDraws cleanDraws(seed);
        RunModel(*cleanTables, cleanDraws, state, *a);
        GeneratorDraws noisyDraws(seed);
        RunModel(*noisyTables, noisyDraws, state, *b);
        for (int k = 1; k <= FrameCount; ++k) {
            for (int j = 1; j <= SubcarrierCount; ++j) {
                for (const double d : {b->Frames[k].CorrC[j] - a->Frames[k].CorrC[j],
                                       b->Frames[k].CorrS[j] - a->Frames[k].CorrS[j]}) {
                    sum += d;
                    squares += d * d;
                    ++count;
                }
            }
        }
    }
    const double mean = sum / count;
    const double variance = squares / count - mean * mean;
    const double sigma = noisyTables->ReceiverSigma;
    EXPECT_NEAR(variance / (sigma * sigma * 21), 1, 0.03);
}

TEST(Theory, MatchesWorkedValues) {
    // M = 2: exp(-Eb/N0) / 2. M = 4 and 8: the integral evaluated apart
    // from the program, by adaptive quadrature in 30-digit arithmetic.
    struct Case {
        int Levels;
        int Decibels;
        double Rate;
    };
    const Case cases[] = {
        {2, 0, 0.5 * std::exp(-1.0)},
        {2, 8, 0.5 * std::exp(-std::pow(10.0, 0.8))},
        {2, 12, 6.54434709956752e-8},
        {4, 0, 0.31134238288294},
        {4, 8, 0.00727524039662928},
        {4, 12, 1.80418119949265e-5},
        {8, 4, 0.296505454740612},
        {8, 8, 0.0943070601768068},
        {8, 12, 0.00774216680957159},
    };
    for (const Case& c : cases) {
        const double esn0 = std::log2(c.Levels) * std::pow(10.0, c.Decibels / 10.0);
        EXPECT_NEAR(DifferentialErrorRate(c.Levels, esn0) / c.Rate, 1, 1e-7)
            << "M " << c.Levels << " at " << c.Decibels << " dB";
    }
}

TEST(Theory, HoldsOnlyWithReceiverNoiseNoEchoAndAFullWindow) {
    const ModelParams base = NoisyReceiver(4, 80);
    EXPECT_TRUE(TheoryErrorRate(base).has_value());
    ModelParams off = base;
    off.EbN0Tenths = ReceiverNoiseOff;
    ModelParams echo = base;
    echo.EchoGain = 1;
    ModelParams early = base;
    early.WindowStart = 0;
    ModelParams late = base;
    late.WindowStart = 30;
    ModelParams lastFull = base;
    lastFull.WindowStart = 29;
    EXPECT_FALSE(TheoryErrorRate(off));
    EXPECT_FALSE(TheoryErrorRate(echo));
    EXPECT_FALSE(TheoryErrorRate(early));
    EXPECT_FALSE(TheoryErrorRate(late));
    EXPECT_TRUE(TheoryErrorRate(lastFull));
}

TEST(ExactDecision, MeasuredRatesLieWithinTheirIntervalsOfTheTheory) {
    // A fixed seed: the counts are the same in every run of the test.
    struct Case {
        int Levels;
        int Tenths;
    };
    const Case cases[] = {{2, 20, }, {2, 50}, {2, 80},  {4, 40},  {4, 70},
                          {4, 100},  {8, 80}, {8, 110}, {8, 140}};
    constexpr double Z999 = 3.2905267314919;  // two-sided 99.9 %
    for (const Case& c : cases) {
        const ModelParams params = NoisyReceiver(c.Levels, c.Tenths);
        const auto tables = std::make_unique<RunTables>(params);
        auto result = std::make_unique<RunResult>();
        RunTally tally;
        for (std::uint32_t seed = 1000; seed < 5000; ++seed) {
            GeneratorDraws draws(seed);
            ModelState state{};
            RunModel(*tables, draws, state, *result);
            TallyRun(*tables, *result, DecisionRule::Exact, tally);
        }
        std::uint64_t decided = 0;
        std::uint64_t errors = 0;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            decided += tally.Subcarriers[j].Decided;
            errors += tally.Subcarriers[j].Errors;
        }
        ASSERT_EQ(decided, 4000u * DecisionsPerRun);
        const RateInterval interval = WilsonInterval(errors, decided, Z999);
        const double theory = *TheoryErrorRate(params);
        EXPECT_LE(interval.Low, theory) << "M " << c.Levels << ", " << c.Tenths << " tenths";
        EXPECT_GE(interval.High, theory) << "M " << c.Levels << ", " << c.Tenths << " tenths";
    }
}

TEST(ExactDecision, QuantisedDecisionLosesAgainstTheExactOne) {
    // At a high Eb/N0 the products are large, and both decisions agree on
    // every symbol of many runs; the quantised one loses where they are
    // small. Over the same runs the exact decision never makes more errors.
    for (const int tenths : {80, 400}) {
        const ModelParams params = NoisyReceiver(8, tenths);
        const auto tables = std::make_unique<RunTables>(params);
        auto result = std::make_unique<RunResult>();
        RunTally exact;
        RunTally quantised;
        for (std::uint32_t seed = 1; seed <= 500; ++seed) {
            GeneratorDraws draws(seed);
            ModelState state{};
            RunModel(*tables, draws, state, *result);
            TallyRun(*tables, *result, DecisionRule::Exact, exact);
            TallyRun(*tables, *result, DecisionRule::Quantised, quantised);
        }
        std::uint64_t exactErrors = 0;
        std::uint64_t quantisedErrors = 0;
        for (int j = 1; j <= SubcarrierCount; ++j) {
            exactErrors += exact.Subcarriers[j].Errors;
            quantisedErrors += quantised.Subcarriers[j].Errors;
        }
        if (tenths == 400) {
            EXPECT_EQ(exactErrors, 0u);
        } else {
            EXPECT_GT(exactErrors, 0u);
        }
        EXPECT_GE(quantisedErrors, exactErrors) << tenths << " tenths";
    }
}

TEST(TallyRun, CountsOnlyTheSubcarrierThatCarriesSymbols) {
    ModelParams params = NoisyReceiver(4, 60);
    params.SingleHarmonic = 11;  // subcarrier 3
    EXPECT_EQ(SymbolsPerRun(params), 3);
    EXPECT_EQ(SymbolsPerRun(NoisyReceiver(4, 60)), DecisionsPerRun);
    const NoisyRun run = RunOnce(params, 3);
    for (const DecisionRule rule : {DecisionRule::Quantised, DecisionRule::Exact}) {
        RunTally tally;
        TallyRun(*run.Tables, *run.Result, rule, tally);
        for (int j = 1; j <= SubcarrierCount; ++j)
            EXPECT_EQ(tally.Subcarriers[j].Decided, j == 3 ? 3u : 0u) << "j " << j;
    }
}

}  // namespace
}  // namespace psk::model
