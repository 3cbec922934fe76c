// The sweep's tables against the theory: the rates they write, counted by
// the engine, within 99.9 % intervals over runs of the theory column they
// write beside them.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "model/decision_theory.h"
#include "model/error_rate.h"
#include "model/receiver_noise.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_table.h"
#include "support/echo_theory.h"

using namespace psk::model;

namespace psk::sweep {
namespace {

constexpr double Z999 = 3.2905267314919;  // two-sided 99.9 %

// Random phases and symbols on all subcarriers, window from sample 10,
// echo delay 5 of the gain given, without noise through the echo.
SweepDescription NoisySweep(int echoGain, DecisionRule decision, std::uint64_t runs,
                            std::vector<std::string> axes, int ebn0Tenths = 60) {
    SweepDescription description;
    description.Version = "9.9.9";
    description.Seed = 7000;
    description.Runs = runs;
    description.Decision = decision;
    description.Base = {3, 1, 4, 1, 0, 0, 10, 5, static_cast<std::int16_t>(echoGain), 0};
    description.Base.EbN0Tenths = static_cast<std::int16_t>(ebn0Tenths);
    for (const std::string& axis : axes)
        description.Axes.push_back(*ParseSweepAxis(axis));
    description.Base = PointParameters(description, FirstSweepPoint(description.Axes));
    return description;
}

// The table as a sweep writes it, read back from its text.
SweepTable SweptTable(const SweepDescription& description) {
    const SweepTable table{description, SweepRows(description, CountSweep(description, 4, nullptr).value())};
    return ParseSweepTable(FormatSweepTable(table)).value();
}

std::string CellOfRow(const SweepTable& table, const SweepRow& row, std::string_view name) {
    for (const RowCell& cell : RowCells(table.Description, row))
        if (cell.Name == name) return cell.Text;
    ADD_FAILURE() << "no column " << name;
    return "";
}

using testing::MeanOverSubcarriers;

TEST(SweepTheory, NearestSymbolAndBitRatesLieWithinRunIntervalsOfTheirTheoryColumns) {
    for (const int echoGain : {0, 5}) {
        const SweepTable table =
            SweptTable(NoisySweep(echoGain, DecisionRule::Nearest, 3000, {"PhaseLevels=2..8", "EbN0=4,7"}));
        ASSERT_EQ(table.Rows.size(), 6u);
        for (const SweepRow& row : table.Rows) {
            const ModelParams params = PointParameters(table.Description, row.Point);
            const PointCounts& c = row.Counts;
            const std::string what = "M " + std::to_string(params.PhaseLevels) + ", " +
                                     std::to_string(params.EbN0Tenths) + " tenths of a dB, echo " +
                                     std::to_string(echoGain);
            const int bits = BitsPerSymbol(params.PhaseLevels);
            const auto sent = SentStepProbabilities(params);
            // The columns hold the theory at each subcarrier's gain, averaged.
            const double ser = MeanOverSubcarriers(params, [&](double esn0) {
                return NearestDecisionTheory(params.PhaseLevels, esn0, sent).SymbolErrorRate;
            });
            const double ber = MeanOverSubcarriers(params, [&](double esn0) {
                return NearestDecisionTheory(params.PhaseLevels, esn0, sent).BitErrorRate;
            });
            EXPECT_EQ(CellOfRow(table, row, "theory"), FormatRate(ser)) << what;
            EXPECT_EQ(CellOfRow(table, row, "bit_theory"), FormatRate(ber)) << what;
            EXPECT_EQ(CellOfRow(table, row, "bits"), std::to_string(c.Symbols * bits)) << what;

            const double failures = static_cast<double>(c.Errors + c.Undecided());
            const RateInterval symbols = RunsInterval(
                failures, static_cast<double>(c.FailureSquares), c.Runs, 36, Z999);
            const double bitFailures = static_cast<double>(c.BitErrors) + c.Undecided() * bits / 2.0;
            const RateInterval bitRate =
                RunsInterval(bitFailures, c.BitFailureSquares / 4.0, c.Runs, 36 * bits, Z999);
            EXPECT_EQ(CellOfRow(table, row, "error_rate"), FormatRate(symbols.Rate)) << what;
            EXPECT_EQ(CellOfRow(table, row, "bit_error_rate"), FormatRate(bitRate.Rate)) << what;
            EXPECT_LE(symbols.Low, ser) << what;
            EXPECT_GE(symbols.High, ser) << what;
            EXPECT_LE(bitRate.Low, ber) << what;
            EXPECT_GE(bitRate.High, ber) << what;
            // A rate worth the check: neither none nor all.
            EXPECT_GT(symbols.Rate, 1e-3) << what;
            EXPECT_LT(symbols.Rate, 0.9) << what;
            // Gray mapping: a wrong step costs a bit at least, all at most.
            EXPECT_GE(c.BitErrors, c.Errors) << what;
            EXPECT_LE(c.BitErrors, c.Errors * bits) << what;
        }
    }
}

// M = 4, EchoGain 5, EchoDelay 5, window from 10, the exact decision at
// 6 dB: the table measures 0.1017, its theory column says 0.1016 where
// the theory without the echo says 0.034.
TEST(SweepTheory, TheExactDecisionUnderAStaticEchoMeetsTheEchoTheory) {
    const SweepTable table = SweptTable(NoisySweep(5, DecisionRule::Exact, 20000, {}));
    ASSERT_EQ(table.Rows.size(), 1u);
    const PointCounts& c = table.Rows[0].Counts;
    const double theory = std::stod(CellOfRow(table, table.Rows[0], "theory"));
    EXPECT_NEAR(theory, 0.1016, 5e-5);
    const RateInterval interval = RunsInterval(static_cast<double>(c.Errors + c.Undecided()),
                                               static_cast<double>(c.FailureSquares), c.Runs, 36,
                                               Z999);
    EXPECT_NEAR(interval.Rate, 0.1017, 1e-3);
    EXPECT_LE(interval.Low, theory);
    EXPECT_GE(interval.High, theory);
    const double withoutEcho = DifferentialErrorRate(4, EsN0(4, 60));
    EXPECT_LT(withoutEcho, interval.Low);
    // The bit columns stay empty: the exact decision chooses no symbol.
    EXPECT_EQ(CellOfRow(table, table.Rows[0], "bit_theory"), "");
    EXPECT_EQ(CellOfRow(table, table.Rows[0], "bit_error_rate"), "");

    // Per subcarrier, each row's theory is its own harmonic's.
    SweepDescription bySubcarrier = NoisySweep(5, DecisionRule::Exact, 1, {});
    bySubcarrier.BySubcarrier = true;
    const SweepTable rows = SweptTable(bySubcarrier);
    ASSERT_EQ(rows.Rows.size(), 12u);
    for (const SweepRow& row : rows.Rows) {
        const double esn0 = *StaticEchoPowerGain(bySubcarrier.Base, row.Harmonic) * EsN0(4, 60);
        EXPECT_EQ(CellOfRow(rows, row, "theory"), FormatRate(DifferentialErrorRate(4, esn0)))
            << "harmonic " << row.Harmonic;
    }
}

TEST(SweepTheory, TheColumnStaysEmptyOutsideTheStaticEchosConditions) {
    struct Case {
        const char* What;
        std::vector<std::string> Axes;
        bool Holds;
    };
    const Case cases[] = {
        {"window before the echo", {"WindowStart=5"}, false},
        {"noise through the echo", {"NoiseLevel=1"}, false},
        {"extra delay", {"EchoExtraDelay=2"}, false},
        {"window after the echo", {"WindowStart=6"}, true},
    };
    for (const Case& c : cases) {
        const SweepTable table = SweptTable(NoisySweep(5, DecisionRule::Nearest, 1, c.Axes));
        EXPECT_EQ(CellOfRow(table, table.Rows[0], "theory").empty(), !c.Holds) << c.What;
        EXPECT_EQ(CellOfRow(table, table.Rows[0], "bit_theory").empty(), !c.Holds) << c.What;
    }
}

}  // namespace
}  // namespace psk::sweep
