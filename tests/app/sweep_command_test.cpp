// The sweep command's output: the same bytes however it is run, shares
// that merge into the whole, and bad input refused in one line.
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "app/progress_bar.h"
#include "app/sweep_fixture.h"
#include "session/version.h"
#include "model/error_rate.h"
#include "sweep/sweep_json.h"

using namespace psk::model;
using namespace psk::sweep;

namespace psk::app {
namespace {

using testing::CommandResult;
using testing::Merge;
using testing::ReadFile;
using testing::Sweep;
using testing::WriteFile;

// Nothing is varied here, so unless the caller adds a field the sweep has a single point.
SweepOptions SmallSweep(std::uint64_t runs, std::uint32_t seed) {
    SweepOptions options;
    options.Runs = runs;
    options.Seed = seed;
    return options;
}

// NoiseLevel 0 to 60 makes 61 points, with 37 runs each 2257 runs in all, the number the progress
// bar must end with. The parameters that are not varied come from the channel given to the sweep.
SweepOptions NoiseSweep() {
    SweepOptions options;
    options.Vary.push_back("NoiseLevel=0..60");
    options.Runs = 37;  // not a multiple of the shares or of the generator batch
    options.Seed = 4294967000u;
    return options;
}

// The table of one job is the reference. Comparing whole outputs shows that neither the split of
// the work nor the order in which jobs finish leaves a trace in the table.
TEST(SweepCommand, AnyNumberOfJobsWritesTheSameBytes) {
    SweepOptions options = NoiseSweep();
    options.Jobs = 1;
    const CommandResult one = Sweep(options);
    ASSERT_EQ(one.Code, 0) << one.Err;
    EXPECT_EQ(one.Err, "");
    for (unsigned jobs : {2u, 8u}) {
        options.Jobs = jobs;
        const CommandResult many = Sweep(options);
        EXPECT_EQ(many.Code, 0);
        EXPECT_EQ(many.Out, one.Out) << jobs << " jobs";
    }
}

TEST(SweepCommand, TableStartsWithItsDescriptionAndHeader) {
    SweepOptions options = SmallSweep(3, 17);
    options.Vary.push_back("PhaseLevels=2..8");
    const CommandResult result = Sweep(options);
    ASSERT_EQ(result.Code, 0);
    const std::string expectedStart =
        "# psk1207m " PSK_VERSION " sweep, seed 17, runs 3, vary PhaseLevels=2..8, parameters "
        "PhaseMode=3 FrameModulation=1 RandomSymbols=1 SingleHarmonic=0 NoiseLevel=40 "
        "WindowStart=10 EchoDelay=6 EchoGain=7 EchoExtraDelay=4, rate (errors + undecided) / "
        "symbols\n"
        "PhaseLevels,runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high,"
        "undecided,failure_squares,bits,bit_errors,bit_failure_squares,bit_error_rate,"
        "bit_error_rate_low,bit_error_rate_high\n2,3,108,";
    EXPECT_EQ(result.Out.substr(0, expectedStart.size()), expectedStart);

    const CommandResult one = Sweep(SmallSweep(3, 17));
    EXPECT_NE(one.Out.find("\npoint,runs,symbols,"), std::string::npos);
    EXPECT_NE(one.Out.find("\n1,3,108,"), std::string::npos);
    EXPECT_NE(one.Out.find("parameters PhaseMode=3 FrameModulation=1 PhaseLevels=8 "),
              std::string::npos);
}

class SweepShareTest : public testing::SweepFilesTest {
  protected:
    // Writes the share K/N of `options`' sweep to a file and returns its name.
    std::string WriteShare(SweepOptions options, int k, int n) {
        // The options are a copy, so the share set here does not stay in the caller's sweep.
        options.Shard.emplace(std::to_string(k) + "/" + std::to_string(n));
        const CommandResult share = Sweep(options);
        EXPECT_EQ(share.Code, 0) << share.Err;
        // The name depends on K and N alone: writing the same share again replaces the earlier
        // file.
        const std::string path = File("share" + std::to_string(k) + "of" + std::to_string(n));
        WriteFile(path, share.Out);
        return path;
    }
};

TEST_F(SweepShareTest, MergedSharesWriteTheWholeSweepsTableAndPlot) {
    SweepOptions options = NoiseSweep();
    options.Plot.emplace(File("whole.png"));
    const CommandResult whole = Sweep(options);
    ASSERT_EQ(whole.Code, 0) << whole.Err;
    // The shares are made from the same options and would otherwise write their own plot over
    // whole.png.
    options.Plot.reset();

    for (int n : {2, 3}) {
        // The merge gets the file names and a plot, but neither the seed, the runs nor the varied
        // field: these have to come from the shares' tables.
        SweepOptions merge;
        // Starts with the last share, so the merge has to put them in order by the K/N in the
        // tables and not by their place in the list.
        for (int k = n - 1; k >= 0; --k)  // in any order
            merge.Merge.push_back(WriteShare(options, k, n));
        merge.Plot.emplace(File("merged.png"));
        const CommandResult merged = Merge(merge);
        ASSERT_EQ(merged.Code, 0) << merged.Err;
        EXPECT_EQ(merged.Out, whole.Out) << n << " shares";
        EXPECT_EQ(merged.Err, "");
        EXPECT_EQ(ReadFile(File("merged.png")), ReadFile(File("whole.png"))) << n << " shares";
    }
    // The share's own comment line tells it apart; the whole table merges
    // on its own into itself.
    EXPECT_NE(ReadFile(File("share1of3")).find(", shard 1/3\n"), std::string::npos);
    WriteFile(File("whole.csv"), whole.Out);
    SweepOptions self;
    self.Merge = {File("whole.csv")};
    EXPECT_EQ(Merge(self).Out, whole.Out);
}

TEST_F(SweepShareTest, SharesThatMakeNoWholeSweepAreRefused) {
    const SweepOptions options = NoiseSweep();
    const std::string a = WriteShare(options, 0, 2);
    const std::string b = WriteShare(options, 1, 2);
    SweepOptions other = options;
    other.Seed = 1;
    const CommandResult otherShare = [&] {
        other.Shard.emplace("1/2");
        return Sweep(other);
    }();
    WriteFile(File("other"), otherShare.Out);
    const std::string third = WriteShare(options, 2, 3);

    std::string text = ReadFile(a);
    std::string damagedRate = text;
    // A digit of the last upper bound: the 8th column of the last row.
    std::size_t cell = damagedRate.rfind('\n', damagedRate.size() - 2);
    for (int comma = 0; comma < 7; ++comma)
        cell = damagedRate.find(',', cell + 1);
    damagedRate[cell + 3] ^= 1;
    WriteFile(File("rate"), damagedRate);
    std::string damagedCount = text;
    const std::size_t row = damagedCount.find("\n3,");
    damagedCount.replace(row, 3, "\n3,1");  // 19 runs become 119
    WriteFile(File("count"), damagedCount);
    WriteFile(File("cut"), text.substr(0, text.size() - 10));
    WriteFile(File("empty"), "");

    struct Case {
        std::vector<std::string> Files;
        const char* Says;
    };
    const Case cases[] = {
        {{a, File("other")}, "different sweeps"},
        {{a, third}, "different sweeps"},
        {{a, a}, "the same share"},
        {{b}, "share 0/2 is missing"},
        {{File("rate"), b}, "not the table"},
        {{File("count"), b}, "not the table"},
        {{File("cut"), b}, "not the table"},
        {{File("empty"), b}, "not the table"},
        {{a, File("no such file")}, "cannot read it: No such file or directory"},
    };
    for (const Case& c : cases) {
        SweepOptions merge;
        merge.Merge = c.Files;
        const CommandResult result = Merge(merge);
        EXPECT_EQ(result.Code, 2) << c.Says;
        EXPECT_EQ(result.Out, "") << c.Says;
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err;
        EXPECT_EQ(result.Err.rfind("psk1207m sweep: ", 0), 0u) << result.Err;
        EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
    }
}

TEST(SweepCommand, BadOptionsGiveOneLineAndNoTable) {
    struct Case {
        const char* Vary;
        const char* Shard;
        std::uint64_t Runs;
        unsigned Jobs;
        const char* Says;
    };
    // A nullptr leaves the option out, and the runs and jobs are 10 and 1 unless they are the
    // subject, so a case has one reason to fail. PhaseLevels=5..7 lies between the accepted 4 and
    // 8 without touching either; 2/2 fails because K counts from 0 and must stay below N.
    const Case cases[] = {
        {"Noise=0..9", nullptr, 10, 1, "no field called \"Noise\""},
        {"PhaseLevels=5..7", nullptr, 10, 1, "no accepted value"},
        {"NoiseLevel=100..200", nullptr, 10, 1, "100 is not accepted (NoiseLevel takes 0 to 99)"},
        {"NoiseLevel=9..3", nullptr, 10, 1, "FROM is greater than TO"},
        {"NoiseLevel", nullptr, 10, 1, "is not FIELD=FROM..TO"},
        {"NoiseLevel=a..b", nullptr, 10, 1, "is not FIELD=FROM..TO"},
        {"NoiseLevel=-1..5", nullptr, 10, 1, "is not FIELD=FROM..TO"},
        {nullptr, "3/2", 10, 1, "is not K/N"},
        {nullptr, "2/2", 10, 1, "is not K/N"},
        {nullptr, "1/0", 10, 1, "is not K/N"},
        {nullptr, "2", 10, 1, "is not K/N"},
        {nullptr, "a/b", 10, 1, "is not K/N"},
        {nullptr, " 1/2", 10, 1, "is not K/N"},
        {nullptr, nullptr, 0, 1, "--runs 0"},
        {nullptr, nullptr, 1000000001, 1, "--runs 1000000001"},
        {nullptr, nullptr, 10, 0, "--jobs 0"},
    };
    for (const Case& c : cases) {
        SweepOptions options;
        if (c.Vary) options.Vary.push_back(c.Vary);
        if (c.Shard) options.Shard.emplace(c.Shard);
        options.Runs = c.Runs;
        options.Jobs = c.Jobs;
        const CommandResult result = Sweep(options);
        EXPECT_EQ(result.Code, 2) << c.Says;
        EXPECT_EQ(result.Out, "") << c.Says;
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err;
        EXPECT_EQ(result.Err.find('\n'), result.Err.size() - 1) << result.Err;
    }
}

// All subcarriers, random phases and symbols, a full window, no echo: the
// theory applies once there is receiver noise.
constexpr ModelParams CleanChannel{3, 1, 4, 1, 0, 0, 10, 6, 0, 4};

// Six points, from -2 to 3 in whole dB, with the negative start that NoiseLevel refuses.
SweepOptions EbN0Sweep() {
    SweepOptions options;
    options.Vary.push_back("EbN0=-2..3");
    options.Runs = 29;
    options.Seed = 8;
    return options;
}

// The lines of a table after its comment line and header, split at commas.
std::vector<std::vector<std::string>> Rows(const std::string& table) {
    // Every line, the last one included, must end in a line break, because the next start is
    // computed from it. The first two lines are counted but not kept.
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    for (int line = 0; start < table.size(); ++line) {
        const std::size_t end = table.find('\n', start);
        if (line >= 2) {
            std::vector<std::string> fields;
            std::size_t from = start;
            // A comma beyond the end belongs to a later line, and npos is larger than any end, so
            // both stop the loop. What remains is added as the last field even when it is empty:
            // "5,0.1," gives "5", "0.1" and "".
            for (std::size_t comma; (comma = table.find(',', from)) < end; from = comma + 1)
                fields.push_back(table.substr(from, comma - from));
            fields.push_back(table.substr(from, end - from));
            rows.push_back(fields);
        }
        start = end + 1;
    }
    return rows;
}

// Six significant digits, to match how the table writes its rates: 0.0123456789 becomes
// "0.0123457".
std::string SixDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

TEST(SweepCommand, ReceiverNoiseAddsTheTheoryWhereItApplies) {
    const CommandResult clean = Sweep(EbN0Sweep(), CleanChannel);
    ASSERT_EQ(clean.Code, 0) << clean.Err;
    EXPECT_NE(clean.Out.find(", vary EbN0=-2..3, parameters PhaseMode=3 "), std::string::npos);
    EXPECT_NE(clean.Out.find("\nEbN0,runs,symbols,decided,errors,error_rate,error_rate_low,"
                             "error_rate_high,theory,undecided,failure_squares,bits,bit_errors,"
                             "bit_failure_squares,bit_error_rate,bit_error_rate_low,"
                             "bit_error_rate_high,bit_theory\n"),
              std::string::npos);
    const auto rows = Rows(clean.Out);
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(rows[i].size(), 18u);
        EXPECT_EQ(rows[i][0], std::to_string(i - 2));
        ModelParams point = CleanChannel;
        point.EbN0Tenths = static_cast<std::int16_t>(10 * (i - 2));
        EXPECT_EQ(rows[i][8], SixDigits(*TheoryErrorRate(point))) << "row " << i;
    }
    // With an echo the theory does not hold: the column stays, empty.
    const CommandResult echo = Sweep(EbN0Sweep(), testing::BusyChannel);
    for (const auto& row : Rows(echo.Out))
        EXPECT_EQ(row.at(8), "");

    // A fixed Eb/N0 as given, the exact decision, on the comment line.
    SweepOptions fixed = SmallSweep(5, 3);
    fixed.Set = {{FindParameterField("EbN0"), 125, "--ebn0"}};
    fixed.Decision = DecisionRule::Exact;
    const CommandResult exact = Sweep(fixed, CleanChannel);
    ASSERT_EQ(exact.Code, 0) << exact.Err;
    EXPECT_NE(exact.Out.find(" EchoExtraDelay=4 EbN0=12.5, decision exact, rate (errors + "
                             "undecided) / symbols\npoint,"),
              std::string::npos)
        << exact.Out;
    EXPECT_EQ(Rows(exact.Out).at(0).size(), 18u);
}

// Es/N0 = Eb/N0 for two levels: an EsN0 axis draws the same noise as the
// EbN0 axis of the same values, so its table is that table with the
// axis's name in place. With four levels its theory is that of its own
// Es/N0, 3 dB above the Eb/N0 of the same number.
TEST(SweepCommand, AnEsN0AxisIsTheEbN0AxisForTwoLevelsAndKeepsItsName) {
    ModelParams two = CleanChannel;
    two.PhaseLevels = 2;
    for (const DecisionRule rule : {DecisionRule::Quantised, DecisionRule::Nearest}) {
        SweepOptions ebn0 = EbN0Sweep();
        ebn0.Decision = rule;
        SweepOptions esn0 = ebn0;
        esn0.Vary = {"EsN0=-2..3"};
        const CommandResult byEb = Sweep(ebn0, two);
        const CommandResult byEs = Sweep(esn0, two);
        ASSERT_EQ(byEs.Code, 0) << byEs.Err;
        std::string renamed = byEb.Out;
        for (std::size_t at; (at = renamed.find("EbN0")) != std::string::npos;)
            renamed.replace(at, 4, "EsN0");
        EXPECT_EQ(byEs.Out, renamed);
        EXPECT_NE(byEs.Out.find("\nEsN0,runs,"), std::string::npos);
    }

    SweepOptions four = EbN0Sweep();
    four.Vary = {"EsN0=-2..3"};
    const CommandResult byEs = Sweep(four, CleanChannel);
    ASSERT_EQ(byEs.Code, 0) << byEs.Err;
    const auto rows = Rows(byEs.Out);
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        ModelParams point = CleanChannel;
        point.EsN0Tenths = static_cast<std::int16_t>(10 * (i - 2));
        const double esn0 = std::pow(10.0, (i - 2) / 10.0);
        EXPECT_EQ(rows[i][8], SixDigits(DifferentialErrorRate(4, esn0))) << "row " << i;
        EXPECT_EQ(rows[i][8], SixDigits(*TheoryErrorRate(point))) << "row " << i;
    }
    // A fixed Es/N0 on the comment line, read back by a merge.
    SweepOptions fixed = SmallSweep(5, 3);
    fixed.Set = {{FindParameterField("EsN0"), 125, "--esn0"}};
    const CommandResult one = Sweep(fixed, CleanChannel);
    ASSERT_EQ(one.Code, 0) << one.Err;
    EXPECT_NE(one.Out.find(" EchoExtraDelay=4 EsN0=12.5, rate"), std::string::npos) << one.Out;
}

TEST_F(SweepShareTest, RowsPerSubcarrierAddUpToThePointAndMergeBackByteForByte) {
    SweepOptions options = EbN0Sweep();
    options.Decision = DecisionRule::Exact;
    const CommandResult points = Sweep(options, CleanChannel);
    options.BySubcarrier = true;
    const CommandResult whole = Sweep(options, CleanChannel);
    ASSERT_EQ(whole.Code, 0) << whole.Err;
    EXPECT_NE(whole.Out.find(", decision exact, by subcarrier, rate (errors + undecided) / "
                             "symbols\nEbN0,harmonic,runs,"),
              std::string::npos);
    const auto pointRows = Rows(points.Out);
    const auto subcarrierRows = Rows(whole.Out);
    ASSERT_EQ(subcarrierRows.size(), pointRows.size() * SubcarrierCount);
    for (std::size_t p = 0; p < pointRows.size(); ++p) {
        std::uint64_t sums[3] = {};  // symbols, decided, errors
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const auto& row = subcarrierRows[p * SubcarrierCount + j - 1];
            EXPECT_EQ(row[0], pointRows[p][0]);
            EXPECT_EQ(row[1], std::to_string(HarmonicOf(j)));
            EXPECT_EQ(row[2], pointRows[p][1]);  // the point's runs
            for (int c = 0; c < 3; ++c)
                sums[c] += std::stoull(row[3 + c]);
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(std::to_string(sums[c]), pointRows[p][2 + c]) << "point " << p;
    }

    SweepOptions merge;
    for (int k = 0; k < 3; ++k) {
        options.Shard.emplace(std::to_string(k) + "/3");
        const CommandResult share = Sweep(options, CleanChannel);
        WriteFile(File("share" + std::to_string(k)), share.Out);
        merge.Merge.push_back(File("share" + std::to_string(k)));
    }
    merge.BySubcarrier = true;
    EXPECT_EQ(Merge(merge).Out, whole.Out);

    // Tables without rows per subcarrier cannot give them.
    WriteFile(File("points"), points.Out);
    SweepOptions bySubcarrier;
    bySubcarrier.Merge = {File("points")};
    bySubcarrier.BySubcarrier = true;
    const CommandResult refused = Merge(bySubcarrier);
    EXPECT_EQ(refused.Code, 2);
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(refused.Err, "psk1207m sweep: --by-subcarrier: " + File("points") +
                               " has no rows per subcarrier (its sweep was run without "
                               "--by-subcarrier)\n");
}

// Two fields with a step and a list, random phases and an echo.
SweepOptions GridSweep() {
    SweepOptions options;
    // 0..60:30 stands for 0, 30 and 60, and the list keeps its order, 8 before 2. That makes six
    // points and, with 23 runs each, 138 runs.
    options.Vary = {"NoiseLevel=0..60:30", "PhaseLevels=8,2"};
    options.Runs = 23;
    options.Seed = 99;
    return options;
}

TEST_F(SweepShareTest, AGridMergesFromSharesInEitherFormatIntoTheWholeTable) {
    SweepOptions options = GridSweep();
    const CommandResult whole = Sweep(options);
    ASSERT_EQ(whole.Code, 0) << whole.Err;
    EXPECT_NE(whole.Out.find(", vary NoiseLevel=0..60:30 PhaseLevels=8,2, parameters PhaseMode=3 "),
              std::string::npos)
        << whole.Out;
    const auto rows = Rows(whole.Out);
    ASSERT_EQ(rows.size(), 6u);
    const char* order[6][2] = {{"0", "8"}, {"0", "2"}, {"30", "8"}, {"30", "2"}, {"60", "8"}, {"60", "2"}};
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(rows[r][0], order[r][0]);
        EXPECT_EQ(rows[r][1], order[r][1]);
    }
    options.Format = TableFormat::Json;
    const CommandResult wholeJson = Sweep(options);
    ASSERT_EQ(wholeJson.Code, 0) << wholeJson.Err;

    // Without a list of error seeds in a CSV table, the JSON table of CSV
    // shares has none.
    options.KeepErrorSeeds = 0;
    const CommandResult wholeJsonWithoutSeeds = Sweep(options);
    ASSERT_EQ(wholeJsonWithoutSeeds.Code, 0) << wholeJsonWithoutSeeds.Err;
    EXPECT_EQ(wholeJsonWithoutSeeds.Out.find("error_seeds"), std::string::npos);
    options.KeepErrorSeeds = 10;

    // Shares in JSON, merged into CSV, and shares in CSV merged into JSON.
    for (const TableFormat shareFormat : {TableFormat::Json, TableFormat::Csv}) {
        SweepOptions merge;
        options.Format = shareFormat;
        for (int k = 0; k < 3; ++k)
            merge.Merge.push_back(WriteShare(options, k, 3));
        merge.Format = TableFormat::Csv;
        EXPECT_EQ(Merge(merge).Out, whole.Out);
        merge.Format = TableFormat::Json;
        EXPECT_EQ(Merge(merge).Out,
                  shareFormat == TableFormat::Json ? wholeJson.Out : wholeJsonWithoutSeeds.Out);
    }
}

TEST(SweepCommand, TheJsonTableHoldsTheCsvTablesNumbers) {
    SweepOptions options = GridSweep();
    options.Set = {{FindParameterField("EbN0"), 60, "--ebn0"}};
    options.BySubcarrier = true;
    const CommandResult csv = Sweep(options, CleanChannel);
    options.Format = TableFormat::Json;
    const CommandResult json = Sweep(options, CleanChannel);
    ASSERT_EQ(json.Code, 0) << json.Err;
    const auto fromCsv = ParseSweepTable(csv.Out);
    const auto fromJson = ParseSweepJson(json.Out);
    ASSERT_TRUE(fromCsv) << fromCsv.error().Text;
    ASSERT_TRUE(fromJson) << fromJson.error().Text;
    EXPECT_EQ(fromJson->Description, fromCsv->Description);
    ASSERT_EQ(fromJson->Rows.size(), fromCsv->Rows.size());
    for (std::size_t r = 0; r < fromCsv->Rows.size(); ++r) {
        EXPECT_EQ(fromJson->Rows[r].Point, fromCsv->Rows[r].Point);
        EXPECT_EQ(fromJson->Rows[r].Harmonic, fromCsv->Rows[r].Harmonic);
        EXPECT_EQ(fromJson->Rows[r].Counts, fromCsv->Rows[r].Counts);
    }
    // The rates as numbers, an empty one as null, under the CSV's names.
    const auto rows = Rows(csv.Out);
    const std::string firstRow = "{\"NoiseLevel\": 0, \"PhaseLevels\": 8, \"harmonic\": 7, \"runs\": 23, "
                                 "\"symbols\": 69, \"decided\": " + rows[0][5] + ", \"errors\": " +
                                 rows[0][6] + ", \"error_rate\": " + rows[0][7] +
                                 ", \"error_rate_low\": " + rows[0][8] + ", \"error_rate_high\": " +
                                 rows[0][9] + ", \"theory\": " + rows[0][10] +
                                 ", \"undecided\": " + rows[0][11] + ", \"failure_squares\": " +
                                 rows[0][12] +
                                 ", \"bits\": null, \"bit_errors\": null, \"bit_failure_squares\": null, "
                                 "\"bit_error_rate\": null, \"bit_error_rate_low\": null, "
                                 "\"bit_error_rate_high\": null, \"bit_theory\": null, \"error_seeds\": [";
    EXPECT_NE(json.Out.find(firstRow), std::string::npos) << json.Out;
    EXPECT_NE(json.Out.find("\"vary\": [{\"field\": \"NoiseLevel\", \"range\": \"0..60:30\", "
                            "\"values\": [0, 30, 60]}, {\"field\": \"PhaseLevels\", \"range\": "
                            "\"8,2\", \"values\": [8, 2]}]"),
              std::string::npos);
    EXPECT_NE(json.Out.find("\"EbN0\": 6, \"decision\": \"quantised\"}"), std::string::npos);

    // A damaged JSON table is no table.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\"runs\": 23,", "\"runs\": 24,"}, {"\"errors\": ", "\"errors\": 1"},
             {"\"software\": \"psk1207m ", "\"software\": \"psk1207m\\u001b"}, {"}\n", "}\n\n"}}) {
        std::string damaged = json.Out;
        damaged.replace(damaged.find(from), from.size(), to);
        EXPECT_FALSE(ParseSweepJson(damaged)) << from << " -> " << to;
    }
}

// A stopping rule over an Eb/N0 grid with rows per subcarrier: the same
// bytes on one thread and on seven, and from shares merged in either
// format; each point's runs a whole number of blocks or the cap, a share's
// table holding no runs of the points another share runs. The plan of the
// same sweep expects each point's runs from its theory.
TEST_F(SweepShareTest, AStoppingRuleWritesTheSameTableOnAnyThreadsAndFromShares) {
    SweepOptions options;
    options.Vary = {"EbN0=0..10:2.5"};
    options.Set = {{FindParameterField("PhaseLevels"), 4, "--set"}};
    options.Errors = 150;
    options.MaxRuns = 3000;
    options.Seed = 4294967200u;  // the seeds wrap round within a point's runs
    options.Decision = DecisionRule::Nearest;
    options.BySubcarrier = true;
    options.Jobs = 1;
    const CommandResult one = Sweep(options, CleanChannel);
    ASSERT_EQ(one.Code, 0) << one.Err;
    EXPECT_NE(one.Out.find(", runs 3000, stop at 150 errors + undecided in blocks of 64 runs, "
                           "vary EbN0=0..10:2.5,"),
              std::string::npos)
        << one.Out;
    options.Jobs = 7;
    EXPECT_EQ(Sweep(options, CleanChannel).Out, one.Out);

    std::set<std::string> runs;  // of the points' rows
    for (const std::vector<std::string>& row : Rows(one.Out)) {
        runs.insert(row[2]);
        const std::uint64_t n = std::stoull(row[2]);
        EXPECT_TRUE(n == 3000 || (n > 0 && n % 64 == 0)) << row[0] << ": " << n;
    }
    EXPECT_GE(runs.size(), 3u) << "the points stop at different runs";
    EXPECT_TRUE(runs.count("3000")) << "the last point runs to the cap";

    options.Jobs = 3;
    for (const TableFormat format : {TableFormat::Csv, TableFormat::Json}) {
        options.Format = format;
        SweepOptions merge;
        for (int k = 0; k < 2; ++k) {
            options.Shard.emplace(std::to_string(k) + "/2");
            const CommandResult share = Sweep(options, CleanChannel);
            ASSERT_EQ(share.Code, 0) << share.Err;
            merge.Merge.push_back(File("share" + std::to_string(k)));
            WriteFile(merge.Merge.back(), share.Out);
        }
        const CommandResult merged = Merge(merge);
        ASSERT_EQ(merged.Code, 0) << merged.Err;
        EXPECT_EQ(merged.Out, one.Out);
    }
    // Share 1/2 runs the points 2.5 and 7.5 dB; the others' rows are empty.
    options.Format = TableFormat::Csv;
    options.Shard.emplace("1/2");
    for (const std::vector<std::string>& row : Rows(Sweep(options, CleanChannel).Out))
        EXPECT_EQ(row[2] != "0", row[0] == "2.5" || row[0] == "7.5") << row[0] << ": " << row[2];

    options.Shard.reset();
    options.Plan = true;
    const CommandResult plan = Sweep(options, CleanChannel);
    ASSERT_EQ(plan.Code, 0) << plan.Err;
    const auto lines = Rows(plan.Out);
    EXPECT_EQ(plan.Out.substr(plan.Out.find('\n') + 1, 25), "EbN0,runs,from,seconds\n0,");
    ASSERT_EQ(lines.size(), 6u);  // five points and the line of the whole
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(lines[p][2], "theory") << lines[p][0];
        const std::uint64_t n = std::stoull(lines[p][1]);
        EXPECT_TRUE(n == 3000 || n % 64 == 0) << lines[p][0] << ": " << n;
    }
    EXPECT_EQ(lines[4][1], "3000");  // 10 dB: far beyond the cap
    EXPECT_EQ(lines[5][0].rfind("# ", 0), 0u) << lines[5][0];
}

// Without a theory column the plan takes a point's rate from its pilot,
// and a point whose pilot fails nowhere is expected to run to its cap.
TEST(SweepCommand, APlanWithoutTheoryTakesThePilotsRateOrTheCap) {
    SweepOptions options;
    options.Vary = {"NoiseLevel=0,40"};
    options.Errors = 500;
    options.MaxRuns = 7000;
    options.Seed = 3;
    options.Plan = true;
    // The busy channel errs in every few runs; the clean one never.
    const CommandResult busy = Sweep(options);
    ASSERT_EQ(busy.Code, 0) << busy.Err;
    const auto rows = Rows(busy.Out);
    ASSERT_EQ(rows.size(), 3u) << busy.Out;
    for (std::size_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rows[p][2], "pilot") << rows[p][0];
        const std::uint64_t n = std::stoull(rows[p][1]);
        EXPECT_TRUE(n > 0 && n < 7000 && n % 64 == 0) << rows[p][0] << ": " << n;
    }
    const CommandResult clean = Sweep(options, CleanChannel);
    ASSERT_EQ(clean.Code, 0) << clean.Err;
    for (const std::vector<std::string>& row : Rows(clean.Out))
        if (row[0].rfind("#", 0) != 0) {
            EXPECT_EQ(row[1], "7000") << row[0];
            EXPECT_EQ(row[2], "cap") << row[0];
        }
}

// The quantised decision's rate is not its theory column's (for M = 2 its
// undecided symbols make it three times the theory's at 8 dB): its plan
// takes the pilot, and expects about the runs the sweep then takes, where
// the theory would expect up to three times as many.
TEST(SweepCommand, AQuantisedPlanExpectsTheRunsOfItsOwnRateNotOfTheTheory) {
    SweepOptions options;
    options.Vary = {"EbN0=4..8:2"};
    options.Set = {{FindParameterField("PhaseLevels"), 2, "--set"}};
    options.Errors = 100;
    options.MaxRuns = 100000;
    options.Seed = 1;
    const CommandResult swept = Sweep(options, CleanChannel);
    ASSERT_EQ(swept.Code, 0) << swept.Err;
    options.Plan = true;
    const CommandResult plan = Sweep(options, CleanChannel);
    ASSERT_EQ(plan.Code, 0) << plan.Err;
    const auto took = Rows(swept.Out);
    const auto expected = Rows(plan.Out);
    ASSERT_EQ(took.size(), 3u) << swept.Out;
    ASSERT_EQ(expected.size(), 4u) << plan.Out;  // and the line of the whole
    for (std::size_t p = 0; p < 3; ++p) {
        EXPECT_EQ(expected[p][2], "pilot") << expected[p][0];
        const double ratio = std::stod(expected[p][1]) / std::stod(took[p][1]);
        EXPECT_TRUE(ratio > 1 / 1.5 && ratio < 1.5)
            << expected[p][0] << ": expected " << expected[p][1] << ", took " << took[p][1];
    }
}

// Shares of more than a mebibyte (the grid of every EbN0 a sweep takes,
// a row per subcarrier) merge into the whole sweep's table in either
// format; a file larger than any sweep's table is refused as too large,
// without being read.
TEST_F(SweepShareTest, TablesOfAnySizeASweepWritesMergeAndLargerOnesAreRefusedAsTooLarge) {
    for (const TableFormat format : {TableFormat::Json, TableFormat::Csv}) {
        SweepOptions options;
        options.Vary = {"EbN0=-10..40:0.1"};
        if (format == TableFormat::Csv) options.Vary.push_back("PhaseMode=0..3");
        options.Runs = 20;
        options.Seed = 1;
        options.BySubcarrier = true;
        options.Format = format;
        const CommandResult whole = Sweep(options);
        ASSERT_EQ(whole.Code, 0) << whole.Err;
        SweepOptions merge;
        merge.Format = format;
        for (int k = 0; k < 2; ++k) {
            merge.Merge.push_back(WriteShare(options, k, 2));
            EXPECT_GT(ReadFile(merge.Merge.back()).size(), std::size_t{1} << 20);
        }
        const CommandResult merged = Merge(merge);
        EXPECT_EQ(merged.Code, 0) << merged.Err;
        EXPECT_TRUE(merged.Out == whole.Out) << merged.Out.size() << " bytes";
    }

    const std::string huge = File("huge.csv");
    WriteFile(huge, "# psk1207m 1.1.0 sweep");
    ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(MaxSweepTableBytes() + 1)), 0);
    SweepOptions merge;
    merge.Merge = {huge};
    EXPECT_EQ(Merge(merge).Err, "psk1207m sweep: --merge " + huge +
                                    ": larger than any table of a sweep (" +
                                    std::to_string(MaxSweepTableBytes()) + " bytes at most)\n");
    EXPECT_EQ(Merge(merge).Code, 2);
}

// Each with the system's reason, as the picture's --output gives it.
TEST_F(SweepShareTest, APlotThatCannotBeCreatedEndsBeforeTheRunsWithItsReason) {
    std::filesystem::create_symlink("/dev/full", File("full.png"));
    std::string deep = File("");
    while (deep.size() <= PATH_MAX)
        deep += std::string(200, 'd') + "/";
    const struct {
        std::string Plot;
        const char* Reason;
    } cases[] = {
        {File("no such folder/plot.png"), "No such file or directory"},
        {File(std::string(252, 'n') + ".png"), "File name too long"},
        {File("full.png"), "not a regular file"},
        {deep + "plot.png", "File name too long"},
    };
    for (const auto& c : cases) {
        SweepOptions options = NoiseSweep();
        options.Plot.emplace(c.Plot);
        const CommandResult result = Sweep(options);
        EXPECT_EQ(result.Code, 1);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "psk1207m sweep: cannot create " + c.Plot + ": " + c.Reason + "\n");
    }
}

TEST(SweepCommand, ProgressGoesToItsTerminalAndIsClearedAtTheEnd) {
    SweepOptions options = NoiseSweep();
    int ends[2];
    // A pipe takes the place of the terminal. Nothing reads it until the sweep is over, so all
    // that the bar writes has to fit into the pipe's buffer, or the sweep would block.
    ASSERT_EQ(pipe(ends), 0);
    std::string bar;
    {
        ProgressBar progress(ends[1]);
        const SweepOutcome outcome = RunSweepRequest(options, testing::BusyChannel, &progress);
        progress.Clear();
        // The write end must be closed before the loop below: read() returns 0 only when no writer
        // is left, and would wait for ever otherwise.
        close(ends[1]);
        ASSERT_EQ(outcome.ExitCode, 0);
        // Showing progress must not change the table.
        EXPECT_EQ(outcome.Table, Sweep(options).Out);
        char buffer[4096];
        for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
            bar.append(buffer, static_cast<std::size_t>(n));
        close(ends[0]);
    }
    const std::string last = "] 100 % 2257 of 2257 runs";
    EXPECT_NE(bar.find(last), std::string::npos) << bar;
    // The bar is redrawn on one line with carriage returns, so a line break would leave old bars
    // behind.
    EXPECT_EQ(bar.find('\n'), std::string::npos);
    // Cleared: a line of blanks and the cursor back at its start.
    EXPECT_EQ(bar.back(), '\r');
    // The search starts one before the final carriage return and finds the one before it; what
    // follows that is the last thing written over the bar, which must be blanks.
    EXPECT_EQ(bar.substr(bar.rfind('\r', bar.size() - 2) + 1, 5), "     ");
}

}  // namespace
}  // namespace psk::app

namespace psk::app {
namespace {

using testing::CommandResult;
using testing::Merge;
using testing::Sweep;
using testing::WriteFile;

// Few runs with an error among many: their seeds are spread out.
constexpr ModelParams RareErrors{3, 1, 4, 1, 0, 25, 10, 6, 3, 4};

SweepOptions ErrorSeedsSweep(std::uint64_t keep) {
    SweepOptions options;
    options.Vary = {"NoiseLevel=25,0"};  // the second point makes no error
    options.Runs = 1500;
    options.Seed = 4294967000u;
    options.BySubcarrier = true;
    options.Format = TableFormat::Json;
    options.KeepErrorSeeds = keep;
    return options;
}

// The error seeds of a JSON table are the same for any jobs, and the
// shares' merge into those of the whole sweep, exactly those of the share
// that keeps the fewest; the CSV table is the one without them.
TEST_F(SweepShareTest, ErrorSeedsAreTheSameForAnyJobsAndMergeFromSharesIntoTheWholes) {
    SweepOptions options = ErrorSeedsSweep(10);
    options.Jobs = 1;
    const CommandResult one = Sweep(options, RareErrors);
    ASSERT_EQ(one.Code, 0) << one.Err;
    EXPECT_NE(one.Out.find("\"keep_error_seeds\": 10,\n"), std::string::npos);
    EXPECT_NE(one.Out.find("\"error_seeds\": []}"), std::string::npos);  // the clean point
    options.Jobs = 7;
    EXPECT_EQ(Sweep(options, RareErrors).Out, one.Out);

    options.Format = TableFormat::Csv;
    SweepOptions without = options;
    without.KeepErrorSeeds = 0;
    EXPECT_EQ(Sweep(options, RareErrors).Out, Sweep(without, RareErrors).Out);

    const auto share = [&](SweepOptions o, int k, int n = 3) {
        o.Shard.emplace(std::to_string(k) + "/" + std::to_string(n));
        const CommandResult written = Sweep(o, RareErrors);
        EXPECT_EQ(written.Code, 0) << written.Err;
        const std::string path = File("seeds" + std::to_string(k) + "of" + std::to_string(n) + "-" +
                                      std::to_string(o.KeepErrorSeeds) +
                                      (o.Errors ? "-stopping" : "") + ".json");
        WriteFile(path, written.Out);
        return path;
    };
    SweepOptions merge;
    merge.Format = TableFormat::Json;
    merge.Merge = {share(ErrorSeedsSweep(10), 2), share(ErrorSeedsSweep(10), 0),
                   share(ErrorSeedsSweep(10), 1)};
    EXPECT_EQ(Merge(merge).Out, one.Out);
    merge.Merge[1] = share(ErrorSeedsSweep(4), 0);
    const CommandResult fewest = Sweep(ErrorSeedsSweep(4), RareErrors);
    EXPECT_NE(one.Out, fewest.Out);
    EXPECT_EQ(Merge(merge).Out, fewest.Out);

    // With a stopping rule, whose shares split the points.
    SweepOptions stopping = ErrorSeedsSweep(10);
    stopping.Runs = SweepOptions{}.Runs;  // not given: --max-runs caps the runs
    stopping.Errors = 20;
    stopping.MaxRuns = 3000;
    const CommandResult whole = Sweep(stopping, RareErrors);
    ASSERT_EQ(whole.Code, 0) << whole.Err;
    EXPECT_NE(whole.Out.find("\"error_seeds\": [4294967"), std::string::npos) << whole.Out;
    merge.Merge = {share(stopping, 1, 2), share(stopping, 0, 2)};
    const CommandResult merged = Merge(merge);
    EXPECT_EQ(merged.Err, "");
    EXPECT_EQ(merged.Out, whole.Out);
    // A run past those its row counted is none the sweep kept.
    const auto parsed = ParseSweepJson(whole.Out);
    ASSERT_TRUE(parsed) << parsed.error().Text;
    const SweepRow& row = parsed->Rows.front();
    ASSERT_FALSE(row.ErrorRuns.empty());
    ASSERT_LT(row.Counts.Runs, 3000u);
    const auto seedOf = [&](std::uint64_t run) {
        return std::to_string(static_cast<std::uint32_t>(parsed->Description.Seed + run));
    };
    const std::string last = ", " + seedOf(row.ErrorRuns.back()) + "]}";
    std::string damaged = whole.Out;
    damaged.replace(damaged.find(last), last.size(), ", " + seedOf(row.Counts.Runs) + "]}");
    EXPECT_FALSE(ParseSweepJson(damaged));
}

// Error seeds that no share of the sweep keeps make no table: the edit of
// a share's first list of seeds, or of its count.
TEST(SweepCommand, AJsonTableWithErrorSeedsNoShareKeepsIsRefused) {
    SweepOptions options = ErrorSeedsSweep(3);
    options.Shard.emplace("1/2");
    const CommandResult share = Sweep(options, RareErrors);
    ASSERT_EQ(share.Code, 0) << share.Err;
    const auto parsed = ParseSweepJson(share.Out);
    ASSERT_TRUE(parsed) << parsed.error().Text;
    const SweepTable& table = *parsed;
    ASSERT_EQ(table.KeptErrorRuns, 3u);
    const SweepRow& first = table.Rows.front();
    ASSERT_EQ(first.ErrorRuns.size(), 3u);
    const auto seed = [&](std::uint64_t run) {
        return std::to_string(static_cast<std::uint32_t>(table.Description.Seed + run));
    };
    const std::string list = "\"error_seeds\": [" + seed(first.ErrorRuns[0]) + ", " +
                             seed(first.ErrorRuns[1]) + ", " + seed(first.ErrorRuns[2]) + "]";
    ASSERT_NE(share.Out.find(list), std::string::npos) << share.Out;
    const std::string a = seed(first.ErrorRuns[0]), b = seed(first.ErrorRuns[1]),
                      c = seed(first.ErrorRuns[2]);
    struct Case {
        const char* What;
        std::string From, To;
    };
    const Case cases[] = {
        {"out of order", list, "\"error_seeds\": [" + b + ", " + a + ", " + c + "]"},
        {"a run twice", list, "\"error_seeds\": [" + a + ", " + a + ", " + c + "]"},
        {"more than kept", list, "\"error_seeds\": [" + a + ", " + b + ", " + c + ", " + seed(1499) + "]"},
        {"fewer than the errors need", list, "\"error_seeds\": [" + a + "]"},
        {"a run of the other share", list,
         "\"error_seeds\": [" + a + ", " + b + ", " + seed(first.ErrorRuns[2] + 1) + "]"},
        {"a run past the runs", list, "\"error_seeds\": [" + a + ", " + b + ", " + seed(1501) + "]"},
        {"no list", ", " + list, ""},
        {"not a list", list, "\"error_seeds\": " + a},
        {"none kept", "\"keep_error_seeds\": 3,\n", "\"keep_error_seeds\": 0,\n"},
        {"more than any sweep keeps", "\"keep_error_seeds\": 3,\n", "\"keep_error_seeds\": 101,\n"},
        {"seeds of a clean row", "\"error_seeds\": []}", "\"error_seeds\": [" + seed(1) + "]}"},
    };
    for (const Case& k : cases) {
        std::string damaged = share.Out;
        const std::size_t at = damaged.find(k.From);
        ASSERT_NE(at, std::string::npos) << k.What;
        damaged.replace(at, k.From.size(), k.To);
        EXPECT_FALSE(ParseSweepJson(damaged)) << k.What;
    }
}

}  // namespace
}  // namespace psk::app
