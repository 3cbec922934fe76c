// The loss of one decision rule against another at a target rate, its
// jackknife interval over the groups of runs, its table and its words.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/decision_loss.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_table.h"

using namespace psk::model;

namespace psk::sweep {
namespace {

// Random phases and symbols of two levels, no echo.
constexpr ModelParams Random{3, 1, 2, 1, 0, 0, 10, 5, 0, 0};

SweepDescription Decided(const std::vector<const char*>& vary, std::vector<DecisionRule> rules) {
    SweepDescription d;
    d.Version = "9.9.9";
    d.Seed = 1;
    d.Runs = 3200;
    d.Base = Random;
    for (const char* range : vary) {
        d.Axes.push_back(*ParseSweepAxis(range));
        SetFieldValue(d.Base, d.Axes.back().Field, d.Axes.back().Values.front());
    }
    d.Decision = rules.front();
    d.MoreDecisions.assign(rules.begin() + 1, rules.end());
    return d;
}

// 3200 runs of 36 symbols, 100 in each group, `failures` of them spread
// evenly over the groups (`failures` a multiple of 32).
SweepPointCounts Even(std::uint64_t failures) {
    SweepPointCounts c;
    c.Whole = {3200, 3200 * 36, 3200 * 36, failures};
    c.Groups.Keep();
    for (int g = 0; g < RunGroups; ++g) {
        c.Groups.Runs[g] = 100;
        c.Groups.Failures[g] = failures / RunGroups;
    }
    return c;
}

// Two points, 8 and 9 dB: the quantised rule fails 3200 and 32 times of
// 115200, the exact one 320 and 64 times. Along a line in dB and in the
// logarithm of the rate they reach 10^-3 at 8 + (lg(3200/115200) + 3)/2 =
// 8.7218 and 8 + (lg(320/115200) + 3)/lg 5 = 8.6348 dB: a loss of 0.087 dB;
// every group alike, the jackknife finds no spread.
TEST(DecisionLoss, IsTheDistanceOfTheCrossingsAndEvenGroupsHaveNoSpread) {
    const SweepDescription d =
        Decided({"EbN0=9,8", "PhaseLevels=2,4"}, {DecisionRule::Quantised, DecisionRule::Exact});
    // Points (9, 2), (9, 4), (8, 2), (8, 4); under each, quantised then exact.
    const std::vector<SweepPointCounts> counts = {Even(32),   Even(64),  Even(32), Even(64),
                                                  Even(3200), Even(320), Even(3200), Even(0)};
    const LossTable table = DecisionLosses(d, counts, 1e-3);
    ASSERT_EQ(table.Losses.size(), 2u);
    const double quantised = 8 + (std::log10(3200.0 / 115200) + 3) / 2;
    const double exact = 8 + (std::log10(320.0 / 115200) + 3) / std::log10(5.0);
    const DecisionLoss& two = table.Losses[0];
    EXPECT_EQ(two.Others, std::vector<int>{2});
    EXPECT_EQ(two.Decision, DecisionRule::Quantised);
    EXPECT_EQ(two.Reference, DecisionRule::Exact);
    ASSERT_TRUE(two.Loss && two.Low && two.High);
    EXPECT_NEAR(*two.DecisionAt, quantised, 1e-12);
    EXPECT_NEAR(*two.ReferenceAt, exact, 1e-12);
    EXPECT_NEAR(*two.Loss, 0.0871, 1e-4);
    EXPECT_NEAR(*two.Low, *two.Loss, 1e-12);
    EXPECT_NEAR(*two.High, *two.Loss, 1e-12);
    // Four levels: the exact rule makes no error at 8 dB, so it never falls
    // from the target to below it; its crossing, the loss and the interval
    // stay empty.
    const DecisionLoss& four = table.Losses[1];
    EXPECT_EQ(four.Others, std::vector<int>{4});
    EXPECT_TRUE(four.DecisionAt);
    EXPECT_FALSE(four.ReferenceAt);
    EXPECT_FALSE(four.Loss || four.Low || four.High);

    const std::string csv = FormatLossCsv(table);
    EXPECT_NE(csv.find(", decisions quantised,exact, rate "), std::string::npos) << csv;
    EXPECT_NE(csv.find(", losses at 0.001 in dB of EbN0, 95 % interval by the jackknife over 32 "
                       "groups of runs\n"
                       "PhaseLevels,decision,reference,decision_db,reference_db,loss_db,"
                       "loss_db_low,loss_db_high\n"
                       "2,quantised,exact,8.72,8.63,0.09,0.09,0.09\n"
                       "4,quantised,exact,8.72,,,,\n"),
              std::string::npos)
        << csv;
    const std::string json = FormatLossJson(table);
    EXPECT_NE(json.find("{\"PhaseLevels\": 4, \"decision\": \"quantised\", \"reference\": "
                        "\"exact\", \"decision_db\": 8.72, \"reference_db\": null, \"loss_db\": "
                        "null, \"loss_db_low\": null, \"loss_db_high\": null}"),
              std::string::npos)
        << json;
}

// Sweeps of the same link from 60 seeds: their losses spread as the
// jackknife of each says (the spread over seeds against the root mean
// square of the standard errors, within about three times the 9 % that 60
// sweeps can tell), and at least 51 of the 60 intervals (57 expected) hold
// the mean loss.
TEST(DecisionLoss, TheIntervalHoldsWhatIndependentSweepsShow) {
    SweepDescription d =
        Decided({"EbN0=6..10"}, {DecisionRule::Quantised, DecisionRule::Exact});
    d.Runs = 1600;
    std::vector<double> losses, errors;
    std::vector<std::pair<double, double>> intervals;
    for (std::uint32_t s = 0; s < 60; ++s) {
        d.Seed = 1000 + s * 7919;
        const auto counts = CountSweep(d, 4, nullptr).value();
        const LossTable table = DecisionLosses(d, counts, 1e-3);
        ASSERT_EQ(table.Losses.size(), 1u);
        const DecisionLoss& loss = table.Losses[0];
        ASSERT_TRUE(loss.Loss && loss.Low && loss.High) << "seed " << d.Seed;
        losses.push_back(*loss.Loss);
        errors.push_back((*loss.High - *loss.Low) / 2 / 2.0395134463964077);
        intervals.push_back({*loss.Low, *loss.High});
    }
    double mean = 0, squares = 0, meanSquareError = 0;
    for (const double loss : losses)
        mean += loss / losses.size();
    for (std::size_t i = 0; i < losses.size(); ++i) {
        squares += (losses[i] - mean) * (losses[i] - mean) / (losses.size() - 1);
        meanSquareError += errors[i] * errors[i] / errors.size();
    }
    // The undecided symbols of the quantised rule cost M = 2 about a dB.
    EXPECT_GT(mean, 0.8);
    EXPECT_LT(mean, 1.4);
    const double ratio = std::sqrt(squares / meanSquareError);
    EXPECT_GT(ratio, 0.75) << "spread " << std::sqrt(squares);
    EXPECT_LT(ratio, 1.33) << "spread " << std::sqrt(squares);
    int holding = 0;
    for (const auto& [low, high] : intervals)
        holding += low <= mean && mean <= high;
    EXPECT_GE(holding, 51);
}

TEST(DecisionLoss, SaysItsSignInWords) {
    struct Case {
        double Loss;
        std::optional<double> Low, High;
        double Target;
        const char* Words;
    };
    const Case cases[] = {
        {1.1, 0.94, 1.26, 1e-3, "quantised: 1.1 dB (0.9 to 1.3) worse than exact"},
        {-0.44, -0.62, -0.21, 1e-3, "quantised: 0.4 dB (0.2 to 0.6) better than exact"},
        {0.12, -0.1, 0.34, 1e-3, "quantised: 0.1 dB worse than exact (0.1 better to 0.3 worse)"},
        {0.01, -0.02, 0.04, 1e-3, "quantised: within 0.05 dB of exact (0.02 better to 0.04 worse)"},
        {0.068, 0.061, 0.074, 1e-3, "quantised: 0.07 dB (0.06 to 0.07) worse than exact"},
        {0, 0, 0, 1e-3, "quantised: within 0.05 dB of exact (0.00 to 0.00)"},
        {2.06, std::nullopt, std::nullopt, 1e-4, "quantised: 2.1 dB worse than exact at 0.0001"},
    };
    for (const Case& c : cases) {
        DecisionLoss loss;
        loss.Loss = c.Loss;
        loss.Low = c.Low;
        loss.High = c.High;
        EXPECT_EQ(LossInWords(loss, c.Target), c.Words);
    }
    EXPECT_EQ(LossInWords(DecisionLoss{}, 1e-3), "");
}

TEST(DecisionLoss, TakesATargetAbove0AndBelow1Only) {
    EXPECT_EQ(LossTargetOf("0.001"), 0.001);
    EXPECT_EQ(LossTargetOf("1e-5"), 1e-5);
    for (const char* bad : {"", "0", "1", "1.5", "-0.1", " 0.1", "0.1 ", "0x1p-4", "nan", "inf",
                            "1e-400", "abc"})
        EXPECT_FALSE(LossTargetOf(bad)) << bad;
}

}  // namespace
}  // namespace psk::sweep
