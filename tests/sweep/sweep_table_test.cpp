#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/sweep_json.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_table.h"

using namespace psk::model;

namespace psk::sweep {
namespace {

TEST(WilsonInterval, MatchesWorkedValues) {
    // Worked out to 10 digits (50-digit arithmetic) from the score interval's formula with z as
    // given; 10 of 100 is the textbook example (0.0552, 0.1744).
    struct Case {
        std::uint64_t Errors, Decided;
        double Rate, Low, High;
    };
    // With no errors or nothing but errors the formula shrinks to one fraction. With z squared
    // about 3.8415, 0 of 10 has the upper end 3.8415 / 13.8415 = 0.27753, and 5 of 5 the lower end
    // 5 / 8.8415 = 0.56552.
    const Case cases[] = {
        {10, 100, 0.1, 0.05522913706, 0.1743656615},
        {0, 10, 0, 0, 0.2775327999},
        {1, 1, 1, 0.2065493144, 1},
        {5, 5, 1, 0.5655175352, 1},
        {1, 36, 0.02777777778, 0.00492040714, 0.1416971865},
        {118, 35950, 0.003282336579, 0.002741805384, 0.00392901056},
        {0, 36000, 0, 0, 0.0001066958043},
    };
    for (const Case& c : cases) {
        const RateInterval interval = WilsonInterval(c.Errors, c.Decided);
        // The tolerance is relative, so an expected 0 leaves none and must be met exactly.
        EXPECT_NEAR(interval.Rate, c.Rate, 1e-9 * c.Rate) << c.Errors << "/" << c.Decided;
        EXPECT_NEAR(interval.Low, c.Low, 1e-9 * c.Low) << c.Errors << "/" << c.Decided;
        EXPECT_NEAR(interval.High, c.High, 1e-9 * c.High) << c.Errors << "/" << c.Decided;
    }
    // The ends are exact: no bound below 0 or above 1 from rounding.
    EXPECT_EQ(WilsonInterval(0, 36000).Low, 0.0);
    EXPECT_EQ(WilsonInterval(7, 7).High, 1.0);
}

SweepTable TwoPointTable() {
    SweepTable table;
    table.Description.Version = "9.9.9";
    table.Description.Seed = 4294967295u;
    table.Description.Runs = 10;
    table.Description.Axes = {*ParseSweepAxis("PhaseLevels=4,8")};
    table.Description.Base = {3, 1, 4, 1, 0, 40, 10, 6, 7, 4};
    table.Description.Share = {1, 3};
    // Runs of 5, 6 and 7 failures (10 errors, 8 undecided); nothing decided
    // at all in runs of 36 symbols.
    table.Rows = {{{4}, 0, {3, 108, 100, 10, 0, 25 + 36 + 49}},
                  {{8}, 0, {3, 108, 0, 0, 0, 3 * 36 * 36}}};
    return table;
}

// The undecided symbols count as failures: 18 of 108, and every symbol of
// a point where nothing was decided. The runs' failures 5, 6 and 7 spread
// less than independent symbols would, so the interval is Wilson's of all
// 108; with every run failing whole it is that of the 3 runs alone. The
// bit columns stay empty for a decision that chooses no symbol.
TEST(SweepTable, SixSignificantDigitsAndUndecidedSymbolsCountAsFailures) {
    EXPECT_EQ(FormatSweepTable(TwoPointTable()),
              "# psk1207m 9.9.9 sweep, seed 4294967295, runs 10, vary PhaseLevels=4,8, "
              "parameters PhaseMode=3 FrameModulation=1 RandomSymbols=1 SingleHarmonic=0 "
              "NoiseLevel=40 WindowStart=10 EchoDelay=6 EchoGain=7 EchoExtraDelay=4, "
              "rate (errors + undecided) / symbols, shard 1/3\n"
              "PhaseLevels,runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high,"
              "undecided,failure_squares,bits,bit_errors,bit_failure_squares,bit_error_rate,"
              "bit_error_rate_low,bit_error_rate_high\n"
              "4,3,108,100,10,0.166667,0.108105,0.248127,8,110,,,,,,\n"
              "8,3,108,0,0,1,0.438503,1,108,3888,,,,,,\n");
    EXPECT_EQ(WilsonInterval(18, 108).Low, SymbolRateOf(TwoPointTable().Rows[0].Counts).Low);
}

// A table written before the undecided symbols counted is read as it was
// written, its rate errors / decided over symbols; written out again it
// takes today's layout, its rate counting the undecided symbols and its
// interval, without the squares, that of the runs alone.
TEST(SweepTable, ReadsTheOlderLayoutAndWritesItAnewWithoutSquares) {
    const std::string older =
        "# psk1207m 9.9.9 sweep, seed 4294967295, runs 10, vary PhaseLevels=4,8, "
        "parameters PhaseMode=3 FrameModulation=1 RandomSymbols=1 SingleHarmonic=0 "
        "NoiseLevel=40 WindowStart=10 EchoDelay=6 EchoGain=7 EchoExtraDelay=4, shard 1/3\n"
        "PhaseLevels,runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high\n"
        "4,3,108,100,10,0.1,0.0552291,0.174366\n"
        "8,3,108,0,0,,,\n";
    const auto read = ParseSweepTable(older);
    ASSERT_TRUE(read) << read.error().Text;
    const PointCounts& counts = read->Rows[0].Counts;
    EXPECT_EQ(counts.Undecided(), 8u);
    EXPECT_FALSE(counts.SquaresKnown);
    const std::string anew = FormatSweepTable(*read);
    EXPECT_NE(anew.find("\n4,3,108,100,10,0.166667,0.0176528,0.690012,8,,,,,,,\n"), std::string::npos)
        << anew;
    EXPECT_EQ(SymbolRateOf(counts).Low, RunsInterval(18, 18 * 36, 3, 36).Low);
    const auto again = ParseSweepTable(anew);
    ASSERT_TRUE(again) << again.error().Text;
    EXPECT_EQ(again->Rows[0].Counts, counts);
    // The older layout with a rate that is not its own is no table.
    std::string damaged = older;
    damaged.replace(damaged.find("0.174366"), 8, "0.248127");
    EXPECT_FALSE(ParseSweepTable(damaged));
    // Nor is the older layout under the note of today's.
    damaged = older;
    damaged.replace(damaged.find(", shard"), 0, ", rate (errors + undecided) / symbols");
    EXPECT_FALSE(ParseSweepTable(damaged));
    // The older JSON table of the same counts reads to the same rows.
    const std::string olderJson =
        "{\n"
        "  \"software\": \"psk1207m 9.9.9\",\n"
        "  \"seed\": 4294967295,\n"
        "  \"runs\": 10,\n"
        "  \"shard\": \"1/3\",\n"
        "  \"vary\": [{\"field\": \"PhaseLevels\", \"range\": \"4,8\", \"values\": [4, 8]}],\n"
        "  \"parameters\": {\"PhaseMode\": 3, \"FrameModulation\": 1, \"RandomSymbols\": 1, "
        "\"SingleHarmonic\": 0, \"NoiseLevel\": 40, \"WindowStart\": 10, \"EchoDelay\": 6, "
        "\"EchoGain\": 7, \"EchoExtraDelay\": 4, \"EbN0\": null, \"decision\": \"quantised\"},\n"
        "  \"by_subcarrier\": false,\n"
        "  \"rows\": [\n"
        "    {\"PhaseLevels\": 4, \"runs\": 3, \"symbols\": 108, \"decided\": 100, \"errors\": 10, "
        "\"error_rate\": 0.1, \"error_rate_low\": 0.0552291, \"error_rate_high\": 0.174366},\n"
        "    {\"PhaseLevels\": 8, \"runs\": 3, \"symbols\": 108, \"decided\": 0, \"errors\": 0, "
        "\"error_rate\": null, \"error_rate_low\": null, \"error_rate_high\": null}\n"
        "  ]\n"
        "}\n";
    const auto fromJson = ParseSweepJson(olderJson);
    ASSERT_TRUE(fromJson) << fromJson.error().Text;
    ASSERT_EQ(fromJson->Rows.size(), 2u);
    EXPECT_EQ(fromJson->Rows[0].Counts, counts);
    EXPECT_EQ(fromJson->Rows[1].Counts, read->Rows[1].Counts);
    EXPECT_EQ(FormatSweepTable(*fromJson), anew);
    // JSON likewise: today's table without its "rate" reads as an older one,
    // whose rows must then hold the older columns only.
    std::string json = FormatSweepJson(*read);
    json.replace(json.find("  \"rate\""), json.find("\n", json.find("  \"rate\"")) + 1 - json.find("  \"rate\""), "");
    EXPECT_FALSE(ParseSweepJson(json));
}

// A table's text with From replaced by To, and what the refusal says first.
struct Damage {
    std::string From, To;
    const char* Says;
};

void ExpectEachRefused(const std::string& text, const std::vector<Damage>& damages) {
    for (const Damage& d : damages) {
        std::string changed = text;
        changed.replace(changed.find(d.From), d.From.size(), d.To);
        const auto damaged = ParseSweepTable(changed);
        ASSERT_FALSE(damaged) << d.To;
        EXPECT_EQ(damaged.error().Text.rfind(d.Says, 0), 0u)
            << d.To << ": " << damaged.error().Text;
    }
}

TEST(SweepTable, ReadsBackExactlyWhatItWrites) {
    const SweepTable table = TwoPointTable();
    const std::string text = FormatSweepTable(table);
    const auto read = ParseSweepTable(text);
    ASSERT_TRUE(read) << read.error().Text;
    EXPECT_EQ(read->Description, table.Description);
    ASSERT_EQ(read->Rows.size(), 2u);
    EXPECT_EQ(read->Rows[0].Counts, table.Rows[0].Counts);
    EXPECT_EQ(read->Rows[1].Point, std::vector<int>{8});

    // Anything else is no table: the line that differs is named.
    const std::vector<Damage> damages = {
        {"0.248127,", "0.248128,", "line 3: not what its counts give"},
        {",8,110,", ",9,110,", "line 3: not the row of 4"},
        {",8,110,", ",8,x,", "line 3: not the row of 4"},
        {",8,110,,,,,,\n", ",8,110,,,,,\n", "line 3: not the row of 4"},
        {",8,110,,,", ",8,110,1,,", "line 3: not what its counts give"},
        {"4,3,108,", "4,4,108,", "line 3: counts that no share"},
        {"4,3,108,100,10", "4,3,108,100,101", "line 3: counts that no share"},
        {", shard 1/3", ", shard 3/3", "line 1: not the comment line"},
        {"PhaseMode=3", "PhaseMode=4", "line 1: not the comment line"},
        {"3888,,,,,,\n", "3888,,,,,,\n\n", "line 5: not what its counts give"},
        {"8,3,108,0,0,1,0.438503,1,108,3888,,,,,,\n", "", "line 4: missing"},
        {"\n4,", "\r\n4,", "line 2: not the header"},
        // No sweep has more runs than the command line allows, or none:
        // counts that large could overflow when shares are added up.
        {"runs 10,", "runs 1000000001,", "line 1: not the comment line"},
        {"runs 10,", "runs 18446744073709551615,", "line 1: not the comment line"},
        {"runs 10,", "runs 0,", "line 1: not the comment line"},
        // The version is free text, and would be copied into the merged
        // table and the plot: no control byte, NUL or byte beyond ASCII.
        {"9.9.9", "9.9\x1b]0;x\a", "line 1: not the comment line"},
        {"9.9.9", std::string("9.9\0", 4), "line 1: not the comment line"},
        {"9.9.9", "9.9\x7f", "line 1: not the comment line"},
        {"9.9.9", "9.9\x9b", "line 1: not the comment line"},
    };
    ExpectEachRefused(text, damages);
}

SweepDescription Described(std::vector<std::string> axes, bool bySubcarrier,
                           std::int16_t singleHarmonic = 0) {
    SweepDescription description;
    description.Version = "9.9.9";
    description.Runs = 10;
    description.Share = {1, 3};
    description.Base = {3, 1, 4, 1, singleHarmonic, 40, 10, 6, 7, 4};
    for (const std::string& axis : axes)
        description.Axes.push_back(*ParseSweepAxis(axis));
    description.BySubcarrier = bySubcarrier;
    description.Base = PointParameters(description, FirstSweepPoint(description.Axes));
    return description;
}

TEST(SweepTable, AChannelAddsTheApproximateTheoryWhereOneApplies) {
    // Over Eb/N0 with no echo: block Rayleigh fading keeps the exact
    // theory; a Doppler above 0 moves it to theory_approx; without the
    // channel, or without receiver noise, there is no such column.
    SweepDescription description = Described({"EbN0=5,15"}, false);
    description.Base.EchoGain = 0;
    description.Base.Fading = 1;
    description.Base.Doppler = 5;
    const std::vector<std::string_view> columns = RowColumns(description);
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(columns.back(), "theory_approx");
    SweepRow row{{150}, 0, {3, 108, 100, 10}};
    const auto cell = [&](std::string_view name) {
        for (const RowCell& c : RowCells(description, row))
            if (c.Name == name) return c.Text;
        return std::string("missing");
    };
    ModelParams point = description.Base;
    point.EbN0Tenths = 150;
    EXPECT_EQ(cell("theory"), "");
    ASSERT_TRUE(TheoryApproxErrorRate(point));
    EXPECT_EQ(cell("theory_approx"), FormatRate(*TheoryApproxErrorRate(point)));

    // Block fading: the exact theory, for the nearest decision's bits too.
    description.Base.Doppler = 0;
    EXPECT_TRUE(HasTheoryApproxColumn(description));
    EXPECT_EQ(cell("theory_approx"), "");
    point.Doppler = 0;
    ASSERT_TRUE(TheoryErrorRate(point));
    EXPECT_EQ(cell("theory"), FormatRate(*TheoryErrorRate(point)));
    description.Decision = DecisionRule::Nearest;
    row.Decision = DecisionRule::Nearest;
    EXPECT_NE(cell("bit_theory"), "");
    EXPECT_NE(cell("bit_theory"), cell("theory"));

    description.Base.Fading = 0;
    EXPECT_FALSE(HasTheoryApproxColumn(description));
    EXPECT_NE(RowColumns(description).back(), "theory_approx");
    description.Base.Fading = 1;
    description.Base.EbN0Tenths = ReceiverNoiseOff;
    description.Axes.clear();
    EXPECT_FALSE(HasTheoryApproxColumn(description));
}

TEST(SweepTable, AnExplainedTableReadsBackInEitherFormatAndRefusesWhatDoesNotFit) {
    // Echo, echo noise, the quantised rule and the window (10, not 6 + 1)
    // at both points; no receiver noise, so its cell stays empty.
    SweepTable table = TwoPointTable();
    table.Description.Explain = true;
    table.Rows[0].Counts.Mended[1] = 7;  // the echo
    table.Rows[0].Counts.Mended[4] = 3;  // the window
    const std::string csv = FormatSweepTable(table);
    EXPECT_NE(csv.find(", explained, rate"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",explain_receiver_noise,explain_echo,explain_echo_noise,"
                       "explain_decision,explain_window\n"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",,7,0,0,3\n"), std::string::npos) << csv;
    for (const std::string& text : {csv, FormatSweepJson(table)}) {
        const auto read = ParseAnySweepTable(text);
        ASSERT_TRUE(read) << read.error().Text;
        EXPECT_EQ(read->Description, table.Description);
        EXPECT_EQ(read->Rows[0].Counts, table.Rows[0].Counts);
    }
    // More mended than errors, or a count where the point has no such cause.
    for (const auto& [from, to] : {std::pair<std::string, std::string>{",,7,0,0,3\n", ",,11,0,0,3\n"},
                                   {",,7,0,0,3\n", ",1,7,0,0,3\n"}}) {
        std::string changed = csv;
        changed.replace(changed.find(from), from.size(), to);
        EXPECT_FALSE(ParseSweepTable(changed)) << to;
    }
    // A table without the option has neither the word nor the columns.
    EXPECT_EQ(FormatSweepTable(TwoPointTable()).find("explain"), std::string::npos);
    EXPECT_EQ(FormatSweepJson(TwoPointTable()).find("explain"), std::string::npos);
}

// Fading's values are names: JSON holds them as strings, fixed or varied,
// and reads its own table back.
TEST(SweepTable, JsonWritesNamedValuesAsStrings) {
    struct Case {
        std::vector<std::string> Axes;
        std::int16_t Fading;
        std::vector<std::string> Holds;
    };
    const Case cases[] = {
        {{"EbN0=5,15"}, 2, {"\"Fading\": \"rician\""}},
        {{"Fading=off,rayleigh,rician"},
         0,
         {"\"values\": [\"off\", \"rayleigh\", \"rician\"]", "{\"Fading\": \"off\", ",
          "{\"Fading\": \"rician\", "}},
        {{"EbN0=5,15", "Fading=rayleigh,off"}, 0, {"\"values\": [\"rayleigh\", \"off\"]",
                                          "{\"EbN0\": 15, \"Fading\": \"off\", "}},
    };
    for (const Case& c : cases) {
        SweepDescription description = Described(c.Axes, false);
        description.Base.Fading = c.Fading;
        description.Base = PointParameters(description, FirstSweepPoint(description.Axes));
        SweepTable table{description, {}};
        for (SweepRow key : RowKeys(description)) {
            key.Counts = {3, 108, 100, 10, 0, 110};
            table.Rows.push_back(key);
        }
        const std::string json = FormatSweepJson(table);
        for (const std::string& holds : c.Holds)
            EXPECT_NE(json.find(holds), std::string::npos) << holds << " in\n" << json;
        const auto read = ParseSweepJson(json);
        ASSERT_TRUE(read) << read.error().Text << "\n" << json;
        EXPECT_EQ(read->Description, table.Description);
        EXPECT_EQ(FormatSweepJson(*read), json);
    }
}

TEST(SweepTable, CountsItsRowsWithoutListingThem) {
    struct Case {
        std::vector<std::string> Axes;
        bool BySubcarrier;
        std::int16_t SingleHarmonic;
        std::uint64_t Rows;
    };
    const Case cases[] = {
        {{}, false, 0, 1},
        {{}, true, 0, 12},
        {{}, true, 13, 1},
        {{"PhaseLevels=2..8", "NoiseLevel=0..4"}, false, 0, 15},
        {{"PhaseLevels=2..8", "NoiseLevel=0..4"}, true, 0, 180},
        {{"PhaseLevels=2..8"}, true, 29, 3},
        // 12 rows where all subcarriers carry symbols, 1 where one does.
        {{"NoiseLevel=0,5", "SingleHarmonic=0..11", "PhaseLevels=4,8"}, true, 0, 2 * (12 + 3) * 2},
    };
    for (const Case& c : cases) {
        const SweepDescription description = Described(c.Axes, c.BySubcarrier, c.SingleHarmonic);
        EXPECT_EQ(SweepRowCount(description), c.Rows) << c.Axes.size() << " axes";
        EXPECT_EQ(RowKeys(description).size(), c.Rows) << c.Axes.size() << " axes";
    }
}

// The largest grid is EbN0 (-10 to 40 dB in tenths: 501 values),
// PhaseNoise (0 to 30 degrees in tenths: 301) and FrequencyOffset (-1 to 1
// in hundredths: 201); no row or start of a table is longer than the
// bounds that size the largest table, in either format.
TEST(SweepTable, NoTableIsLongerThanItsBound) {
    EXPECT_EQ(MaxSweepPoints(), 501u * 301u * 201u);
    // A row per point, subcarrier and rule, of three rules at most.
    EXPECT_EQ(MaxSweepTableBytes(), MaxTableStartBytes + 501u * 301u * 201u * 12u * 3u *
                                                         (MaxTableRowBytes + MaxErrorRunsBytes));

    // The longest names with their longest values, every count at its
    // largest and rates of eleven characters.
    for (const std::vector<std::string>& axes :
         {std::vector<std::string>{"FrameModulation=1", "EchoExtraDelay=10", "SingleHarmonic=0"},
          std::vector<std::string>{"EbN0=-9.9", "RandomSymbols=1", "EchoExtraDelay=10"},
          std::vector<std::string>{"Fading=rayleigh", "FrequencyOffset=-0.99", "PhaseNoise=29.9"}}) {
        SweepDescription description = Described(axes, true);
        description.Share = {};
        description.Runs = MaxSweepRuns;
        if (!FindAxis(description, FindSweepField("EbN0"))) description.Base.EbN0Tenths = -99;
        // The nearest decision, whose bit columns are all filled, with the
        // largest squares of a row of 3 symbols a run (and of 8 levels'
        // 3 bits), 37037 errors of 3 bits, 1 undecided symbol.
        description.Decision = DecisionRule::Nearest;
        description.Base.PhaseLevels = 8;
        SweepRow row{FirstSweepPoint(description.Axes), 29,
                     {MaxSweepRuns, 3 * MaxSweepRuns, 3 * MaxSweepRuns - 1, 37037, 3 * 37037,
                      9 * MaxSweepRuns, 18 * 18 * MaxSweepRuns},
                     DecisionRule::Nearest};
        const std::string csv = FormatSweepTable({description, {row}});
        const std::string json = FormatSweepJson({description, {row}});
        const std::string csvStart = FormatSweepTable({description, {}});
        const std::string jsonStart = FormatSweepJson({description, {}});
        EXPECT_NE(csv.find("1.2345"), std::string::npos) << csv;  // 1.2345e-05
        EXPECT_LE(csv.size() - csvStart.size(), MaxTableRowBytes) << csv;
        EXPECT_LE(json.size() - jsonStart.size(), MaxTableRowBytes) << json;
        // Decided with several rules, a row also names its own.
        description.MoreDecisions = {DecisionRule::Quantised, DecisionRule::Exact};
        const std::string rules = FormatSweepTable({description, {row}});
        const std::string rulesJson = FormatSweepJson({description, {row}});
        EXPECT_NE(rules.find(",nearest,29,"), std::string::npos) << rules;
        EXPECT_LE(rules.size() - FormatSweepTable({description, {}}).size(), MaxTableRowBytes);
        EXPECT_LE(rulesJson.size() - FormatSweepJson({description, {}}).size(), MaxTableRowBytes);
        // The most error runs a row keeps, each of a seed of ten digits.
        description.Seed = 4000000000u;
        for (std::uint64_t r = 0; r < MaxKeptErrorRuns; ++r)
            row.ErrorRuns.push_back(r);
        const std::string seeded = FormatSweepJson({description, {row}, MaxKeptErrorRuns});
        const std::string seededStart = FormatSweepJson({description, {}, MaxKeptErrorRuns});
        EXPECT_NE(seeded.find("4000000099]"), std::string::npos) << seeded;
        EXPECT_LE(seeded.size() - seededStart.size(), MaxTableRowBytes + MaxErrorRunsBytes) << seeded;
    }
    // The longest start: three axes that list every value they take.
    auto every = [](const char* field, int from, int to, double scale) {
        std::string list = field;
        list.append("=");
        for (int v = from; v <= to; ++v) {
            char value[16];
            std::snprintf(value, sizeof value, v == from ? "%g" : ",%g", v * scale);
            list.append(value);
        }
        return list;
    };
    const SweepDescription longest = Described(
        {every("EbN0", -100, 400, 0.1), every("PhaseNoise", 0, 300, 0.1),
         every("FrequencyOffset", -100, 100, 0.01)},
        true);
    ASSERT_EQ(SweepPointCount(longest.Axes), MaxSweepPoints());
    EXPECT_LE(FormatSweepTable({longest, {}}).size(), MaxTableStartBytes);
    EXPECT_LE(FormatSweepJson({longest, {}}).size(), MaxTableStartBytes);
}

// A share whose description is edited to promise the largest grid, its
// rows kept: refused by counting, before a row of the grid is built, in
// either format; the same rows under the description they belong to read.
TEST(SweepTable, ATableThatPromisesMoreRowsThanItHoldsIsRefusedBeforeItsRowsAreBuilt) {
    const SweepDescription whole =
        Described({"EbN0=-10,-9.9", "NoiseLevel=0", "WindowStart=0"}, true);
    SweepTable table{whole, RowKeys(whole)};
    for (SweepRow& row : table.Rows)
        row.Counts = {3, 9, 9, 1};
    ASSERT_EQ(table.Rows.size(), 24u);
    SweepTable promising = table;
    promising.Description =
        Described({"EbN0=-10..40:0.1", "NoiseLevel=0..99", "WindowStart=0..35"}, true);

    const auto csv = ParseSweepTable(FormatSweepTable(promising));
    ASSERT_FALSE(csv);
    EXPECT_EQ(csv.error().Text,
              "line 27: missing (the comment line promises 21643200 rows, the file holds 24)");
    const auto json = ParseSweepJson(FormatSweepJson(promising));
    ASSERT_FALSE(json);
    EXPECT_EQ(
        json.error().Text,
        "not the rows of this sweep (its description promises 21643200 rows, the file holds 24)");

    const auto csvWhole = ParseSweepTable(FormatSweepTable(table));
    ASSERT_TRUE(csvWhole) << csvWhole.error().Text;
    EXPECT_EQ(csvWhole->Rows.size(), 24u);
    const auto jsonWhole = ParseSweepJson(FormatSweepJson(table));
    ASSERT_TRUE(jsonWhole) << jsonWhole.error().Text;
    EXPECT_EQ(jsonWhole->Rows.size(), 24u);
}

// A share of a sweep with a stopping rule: three points, of which the
// share 1/2 runs the middle one; it stopped at 128 runs with 58 failures,
// the others' rows have no runs. The comment line and the JSON object say
// the rule with its block; the rows must be what the rule gives.
SweepTable StoppingShare() {
    SweepTable table;
    table.Description.Version = "9.9.9";
    table.Description.Seed = 7;
    table.Description.Runs = 1000;
    table.Description.Stop = {50, 100};
    table.Description.Axes = {*ParseSweepAxis("PhaseLevels=2,4,8")};
    table.Description.Base = {3, 1, 2, 1, 0, 40, 10, 6, 7, 4};
    table.Description.Share = {1, 2};
    table.Rows = {{{2}, 0, {}}, {{4}, 0, {128, 4608, 4600, 50, 0, 120}}, {{8}, 0, {}}};
    return table;
}

TEST(SweepTable, AStoppingRuleIsWrittenAndItsRowsMustFollowIt) {
    const SweepTable table = StoppingShare();
    const std::string text = FormatSweepTable(table);
    EXPECT_NE(text.find(", runs 1000, stop at 50 errors + undecided in blocks of 64 runs, "
                        "at least 100 runs, vary PhaseLevels=2,4,8,"),
              std::string::npos)
        << text;
    const std::string json = FormatSweepJson(table);
    EXPECT_NE(json.find("\n  \"stop\": {\"errors\": 50, \"block_runs\": 64, \"min_runs\": 100},\n"),
              std::string::npos)
        << json;
    for (const auto& read : {ParseSweepTable(text), ParseSweepJson(json)}) {
        ASSERT_TRUE(read) << read.error().Text;
        EXPECT_EQ(read->Description, table.Description);
        ASSERT_EQ(read->Rows.size(), 3u);
        EXPECT_EQ(read->Rows[1].Counts, table.Rows[1].Counts);
        EXPECT_EQ(read->Rows[0].Counts, PointCounts{});
    }

    // Rows that the rule does not give ("counts that no share of this sweep
    // gives"); another block than this program's, no failures to stop at, a
    // floor above the cap: no sweep of it.
    const std::vector<Damage> damages = {
        {"\n4,128,4608,4600,", "\n4,100,3600,3592,", "line 4: counts"},  // no whole blocks
        {"\n4,128,4608,4600,", "\n4,64,2304,2296,", "line 4: counts"},   // below the floor
        {"4600,50,", "4600,41,", "line 4: counts"},                 // stopped before the rule held
        {"\n2,0,0,0,", "\n2,1000,36000,36000,", "line 3: counts"},  // another share's
        {"\n4,128,4608,4600,", "\n4,1024,36864,36856,", "line 4: counts"},  // past the cap
        {"blocks of 64 runs", "blocks of 32 runs", "line 1: not the comment line"},
        {"stop at 50 errors", "stop at 0 errors", "line 1: not the comment line"},
        {"at least 100 runs", "at least 1001 runs", "line 1: not the comment line"},
    };
    ExpectEachRefused(text, damages);
    std::string block = json;
    block.replace(block.find("\"block_runs\": 64"), 17, "\"block_runs\": 32");
    EXPECT_FALSE(ParseSweepJson(block));

    // At the cap a point may hold any failures, and a cap that is no
    // whole number of blocks ends in a part of one.
    SweepTable capped = table;
    capped.Rows[1].Counts = {1000, 36000, 35990, 3, 0, 20};
    EXPECT_TRUE(ParseSweepTable(FormatSweepTable(capped)));
}

TEST(SweepShares, TakeEveryNthRunFromTheirIndex) {
    // The shares of one sweep add up to its runs, 4 + 3 + 3 = 10; a share whose index is past the
    // last run gets 0.
    EXPECT_EQ(ShareRuns(10, {0, 3}), 4u);  // 0, 3, 6, 9
    EXPECT_EQ(ShareRuns(10, {1, 3}), 3u);
    EXPECT_EQ(ShareRuns(10, {2, 3}), 3u);
    EXPECT_EQ(ShareRuns(2, {5, 7}), 0u);
    EXPECT_EQ(ShareRuns(1000000000, {0, 1}), 1000000000u);
    EXPECT_EQ(ParseShare("0/1"), (SweepShare{0, 1}));
    EXPECT_EQ(ParseShare("41/1000"), (SweepShare{41, 1000}));
    // The index must be below the count, so 1/1 fails where 0/1 passes; signs and missing or extra
    // parts are refused too.
    for (const char* bad : {"1/1", "1/", "/2", "1/2/3", "+1/2", "1/1000000001", ""})
        EXPECT_FALSE(ParseShare(bad)) << bad;
}

}  // namespace
}  // namespace psk::sweep
