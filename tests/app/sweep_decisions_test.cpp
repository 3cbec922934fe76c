// A sweep that decides every run with several rules: its rows are those
// of each rule alone, its shares merge into it, and its losses go into a
// table of their own; what cannot be a loss is refused in one line.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/sweep_fixture.h"
#include "sweep/sweep_table.h"

using namespace psk::model;
using namespace psk::sweep;

namespace psk::app {
namespace {

using testing::CommandResult;
using testing::Merge;
using testing::ReadFile;
using testing::Sweep;
using testing::WriteFile;

// Random phases and symbols of four levels, a full window, no echo.
constexpr ModelParams Clean{3, 1, 4, 1, 0, 0, 10, 6, 0, 4};

const std::vector<DecisionRule> Rules = {DecisionRule::Nearest, DecisionRule::Quantised,
                                         DecisionRule::Exact};

SweepOptions Decided(const std::vector<DecisionRule>& rules) {
    SweepOptions options;
    options.Vary = {"EbN0=0..6:3", "PhaseLevels=2,8"};
    options.Runs = 67;
    options.Seed = 4294967200u;
    options.Jobs = 3;
    options.Decision = rules.front();
    options.MoreDecisions.assign(rules.begin() + 1, rules.end());
    return options;
}

// The table's lines after its comment line.
std::vector<std::string> Lines(const std::string& table) {
    std::vector<std::string> lines;
    for (std::size_t start = table.find('\n') + 1; start < table.size();) {
        const std::size_t end = table.find('\n', start);
        lines.push_back(table.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The line without its third cell, the rule after the two varied fields.
std::string WithoutThirdCell(const std::string& line) {
    const std::size_t second = line.find(',', line.find(',') + 1);
    return line.substr(0, second) + line.substr(line.find(',', second + 1));
}

class SweepDecisionsTest : public testing::SweepFilesTest {};

TEST_F(SweepDecisionsTest, EachRulesRowsAreTheRowsItWritesAlone) {
    for (const bool bySubcarrier : {false, true}) {
        SCOPED_TRACE(bySubcarrier ? "by subcarrier" : "by point");
        SweepOptions options = Decided(Rules);
        options.BySubcarrier = bySubcarrier;
        const CommandResult several = Sweep(options, Clean);
        ASSERT_EQ(several.Code, 0) << several.Err;
        EXPECT_NE(several.Out.find(", decisions nearest,quantised,exact" +
                                   std::string(bySubcarrier ? ", by subcarrier" : "") +
                                   ", rate (errors + undecided) / symbols, bit rate "),
                  std::string::npos)
            << several.Out;
        const std::vector<std::string> lines = Lines(several.Out);
        EXPECT_EQ(lines.front().rfind(bySubcarrier ? "EbN0,PhaseLevels,decision,harmonic,runs,"
                                                   : "EbN0,PhaseLevels,decision,runs,",
                                      0),
                  0u)
            << lines.front();
        // A point's rows: one per rule (and subcarrier), in the order given.
        const std::size_t perRule = bySubcarrier ? SubcarrierCount : 1;
        ASSERT_EQ(lines.size(), 1 + 3 * 2 * Rules.size() * perRule);
        for (std::size_t k = 0; k < Rules.size(); ++k) {
            SweepOptions aloneOptions = Decided({Rules[k]});
            aloneOptions.BySubcarrier = bySubcarrier;
            const std::vector<std::string> expected = Lines(Sweep(aloneOptions, Clean).Out);
            std::vector<std::string> rows;
            const std::string rule = std::string(",") + DecisionName(Rules[k]) + ",";
            for (std::size_t i = 1; i < lines.size(); ++i)
                if (lines[i].find(rule) != std::string::npos) rows.push_back(WithoutThirdCell(lines[i]));
            EXPECT_EQ(WithoutThirdCell(lines.front()), expected.front());
            EXPECT_EQ(rows, std::vector<std::string>(expected.begin() + 1, expected.end()))
                << DecisionName(Rules[k]);
        }
    }
}

TEST_F(SweepDecisionsTest, SharesAndThreadsGiveTheSameTableInEitherFormat) {
    SweepOptions options = Decided({DecisionRule::Exact, DecisionRule::Quantised});
    options.Jobs = 1;
    const CommandResult whole = Sweep(options, Clean);
    ASSERT_EQ(whole.Code, 0) << whole.Err;
    options.Jobs = 7;
    EXPECT_EQ(Sweep(options, Clean).Out, whole.Out);
    options.Format = TableFormat::Json;
    const CommandResult wholeJson = Sweep(options, Clean);
    EXPECT_NE(wholeJson.Out.find("\"decisions\": [\"exact\", \"quantised\"],\n"),
              std::string::npos)
        << wholeJson.Out;
    EXPECT_NE(wholeJson.Out.find("{\"EbN0\": 3, \"PhaseLevels\": 8, \"decision\": \"quantised\", "
                                 "\"runs\": 67,"),
              std::string::npos)
        << wholeJson.Out;
    EXPECT_EQ(wholeJson.Out.find("\"decision\": \"exact\"}"), std::string::npos);
    // CSV shares hold no error seeds, so neither does their merge.
    SweepOptions withoutSeeds = options;
    withoutSeeds.KeepErrorSeeds = 0;
    const CommandResult wholeJsonWithoutSeeds = Sweep(withoutSeeds, Clean);
    for (const TableFormat format : {TableFormat::Json, TableFormat::Csv}) {
        SweepOptions merge;
        for (int k = 0; k < 3; ++k) {
            SweepOptions share = options;
            share.Format = format;
            share.Shard = std::to_string(k) + "/3";
            const std::string path = File("share" + std::to_string(k));
            WriteFile(path, Sweep(share, Clean).Out);
            merge.Merge.push_back(path);
        }
        EXPECT_EQ(Merge(merge).Out, whole.Out);
        merge.Format = TableFormat::Json;
        EXPECT_EQ(Merge(merge).Out,
                  format == TableFormat::Json ? wholeJson.Out : wholeJsonWithoutSeeds.Out);
    }
}

// With a stopping rule a point stops only once every rule has reached it:
// the rule that fails least decides, and each rule's rows show the runs
// that rule's own sweep needs; on any number of threads alike.
TEST_F(SweepDecisionsTest, AStoppingRuleWaitsForTheRuleThatFailsLeast) {
    SweepOptions options = Decided({DecisionRule::Quantised, DecisionRule::Exact});
    options.Vary = {"EbN0=4..8:2"};
    options.Runs.reset();
    options.Errors = 60;
    options.MaxRuns = 64000;
    ModelParams two = Clean;
    two.PhaseLevels = 2;
    const CommandResult both = Sweep(options, two);
    ASSERT_EQ(both.Code, 0) << both.Err;
    options.Jobs = 7;
    EXPECT_EQ(Sweep(options, two).Out, both.Out);
    // Alone, the exact rule (fewer failures: no undecided symbols) needs
    // at least as many runs as the quantised one at every point.
    options.MoreDecisions.clear();
    options.Decision = DecisionRule::Exact;
    const std::vector<std::string> exact = Lines(Sweep(options, two).Out);
    options.Decision = DecisionRule::Quantised;
    const std::vector<std::string> quantised = Lines(Sweep(options, two).Out);
    const std::vector<std::string> lines = Lines(both.Out);
    ASSERT_EQ(lines.size(), 1u + 3 * 2);
    ASSERT_EQ(exact.size(), 4u);
    int longer = 0;  // points where the quantised rule alone stops sooner
    for (std::size_t p = 0; p < 3; ++p) {
        const auto runsOf = [](const std::string& line, int cell) {
            std::size_t at = 0;
            for (int comma = 0; comma < cell; ++comma)
                at = line.find(',', at) + 1;
            return std::stoull(line.substr(at));
        };
        const std::uint64_t exactRuns = runsOf(exact[1 + p], 1);
        EXPECT_GE(exactRuns, runsOf(quantised[1 + p], 1)) << p;
        longer += exactRuns > runsOf(quantised[1 + p], 1);
        EXPECT_LT(exactRuns, 64000u) << p;
        // Both rules' rows of the point: the exact rule's runs, and the
        // exact rule's row that of its own sweep.
        EXPECT_EQ(runsOf(lines[1 + 2 * p], 2), exactRuns) << lines[1 + 2 * p];
        EXPECT_EQ(runsOf(lines[2 + 2 * p], 2), exactRuns) << lines[2 + 2 * p];
        EXPECT_EQ(WithoutThirdCell("x," + lines[2 + 2 * p]).substr(2), exact[1 + p]);
    }
    EXPECT_GT(longer, 0);
}

TEST_F(SweepDecisionsTest, TheLossesGoIntoTheirOwnTableInTheFormatOfItsName) {
    SweepOptions options = Decided(Rules);
    options.Vary = {"EbN0=0..12", "PhaseLevels=2,4"};
    options.Runs = 3200;
    options.Loss = File("loss.csv");
    const CommandResult csv = Sweep(options, Clean);
    ASSERT_EQ(csv.Code, 0) << csv.Err;
    const std::string losses = ReadFile(File("loss.csv"));
    const std::vector<std::string> lines = Lines(losses);
    EXPECT_EQ(losses.substr(0, losses.find('\n')),
              csv.Out.substr(0, csv.Out.find('\n')) +
                  ", losses at 0.001 in dB of EbN0, 95 % interval by the jackknife over 32 "
                  "groups of runs");
    ASSERT_EQ(lines.size(), 1u + 2 * 3);
    EXPECT_EQ(lines[0], "PhaseLevels,decision,reference,decision_db,reference_db,loss_db,"
                        "loss_db_low,loss_db_high");
    EXPECT_EQ(lines[1].rfind("2,nearest,quantised,", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("2,nearest,exact,", 0), 0u) << lines[2];
    EXPECT_EQ(lines[6].rfind("4,quantised,exact,", 0), 0u) << lines[6];
    // Two levels: nearest and exact are the same decision, the quantised
    // one about a dB worse for its undecided symbols.
    const auto cellsOf = [](const std::string& line) {
        std::vector<std::string> cells;
        for (std::size_t from = 0, comma; from <= line.size(); from = comma + 1) {
            comma = std::min(line.find(',', from), line.size());
            cells.push_back(line.substr(from, comma - from));
        }
        return cells;
    };
    const std::vector<std::string> same = cellsOf(lines[2]);
    ASSERT_EQ(same.size(), 8u);
    EXPECT_EQ(same[3], same[4]);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 15), ",0.00,0.00,0.00");
    const std::vector<std::string> cells = cellsOf(lines[1]);
    ASSERT_EQ(cells.size(), 8u);
    EXPECT_LT(std::stod(cells[5]), -0.5);  // nearest better than quantised
    EXPECT_LT(std::stod(cells[6]), std::stod(cells[5]));
    EXPECT_GT(std::stod(cells[7]), std::stod(cells[5]));

    options.Loss = File("loss.json");
    options.Target = 0.01;
    ASSERT_EQ(Sweep(options, Clean).Code, 0);
    const std::string json = ReadFile(File("loss.json"));
    EXPECT_NE(json.find("\"target\": 0.01,\n  \"axis\": \"EbN0\",\n"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"PhaseLevels\": 4, \"decision\": \"quantised\", \"reference\": \"exact\", "
                        "\"decision_db\": "),
              std::string::npos)
        << json;
}

TEST_F(SweepDecisionsTest, WhatCannotBeALossIsRefusedBeforeTheRuns) {
    struct Case {
        std::vector<DecisionRule> Rules;
        std::vector<std::string> Vary;
        const char* Loss;
        const char* Says;
    };
    const Case cases[] = {
        {{DecisionRule::Exact}, {"EbN0=0..6"}, "l.csv", "--loss compares decisions on the same runs"},
        {Rules, {"NoiseLevel=0..9"}, "l.csv", "--loss is in dB of Eb/N0 or Es/N0: vary EbN0 or EsN0"},
        {Rules, {}, "l.csv", "--loss is in dB of Eb/N0 or Es/N0"},
        {Rules, {"EbN0=0..6"}, "l.txt", "the name must end in .csv or .json"},
        {Rules, {"EbN0=0..6"}, "", "--loss: no file name"},
        {Rules, {"EbN0=0..6"}, "share.csv", "--loss is of the whole sweep's runs: not with --shard"},
    };
    for (const Case& c : cases) {
        SweepOptions options = Decided(c.Rules);
        if (std::string(c.Loss) == "share.csv") options.Shard = "1/2";
        options.Vary = c.Vary;
        options.Loss = *c.Loss ? File(c.Loss) : "";
        const CommandResult result = Sweep(options, Clean);
        EXPECT_EQ(result.Code, 2) << c.Says;
        EXPECT_EQ(result.Out, "");
        EXPECT_NE(result.Err.find(c.Says), std::string::npos) << result.Err;
        if (*c.Loss) {
            EXPECT_FALSE(std::filesystem::exists(File(c.Loss))) << c.Says;
        }
    }
    // An EsN0 axis is one in dB too.
    SweepOptions esn0 = Decided(Rules);
    esn0.Vary = {"EsN0=0..6:3"};
    esn0.Loss = File("es.csv");
    EXPECT_EQ(Sweep(esn0, Clean).Code, 0);
    EXPECT_NE(ReadFile(File("es.csv")).find(" in dB of EsN0, "), std::string::npos);
}

}  // namespace
}  // namespace psk::app
