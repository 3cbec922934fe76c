// sweep --explain's columns: only with the option, so that tables without
// it stay as they were, and empty where a point has no such cause. What
// they count, against reruns made apart: tests/python/test_explain.py and
// tests/model/error_causes_test.cpp.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/program_runner.h"
#include "support/sample_file.h"
#include "support/temp_folder.h"

namespace psk::testing {
namespace {

// Runs the program's sweep command in a folder that SetUp has given a sample file, and compares
// the tables it prints as text. Row reads a table of one row into pairs of column name and cell,
// which Cell looks up, and leaves the raw output in last_ for comparisons of the whole table. Each
// call of Row overwrites last_, so a test that needs an earlier table copies it first. The tests
// on the docs, on shares and on several rules start the program themselves, because they need more
// than one row or the exact bytes.
class SweepExplainTest : public TempFolderTest {
  protected:
    void SetUp() override { Folder.Write("PSK1207m.txt", SampleWith({})); }

    // The sweep's one row as column name -> cell.
    std::vector<std::pair<std::string, std::string>> Row(const std::vector<std::string>& args) {
        ProgramStart start;
        start.Folder = Folder.Path();
        start.Args = {"sweep"};
        start.Args.insert(start.Args.end(), args.begin(), args.end());
        const ProgramOutcome outcome = RunProgram(start);
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
        // returning the row can't do. After a failed run the parsing below still goes on, over
        // whatever was printed.
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        std::istringstream lines(outcome.Out);
        std::string comment, header, row;
        std::getline(lines, comment);
        std::getline(lines, header);
        std::getline(lines, row);
        auto split = [](const std::string& line) {
            std::vector<std::string> cells;
            std::istringstream in(line);
            for (std::string cell; std::getline(in, cell, ',');)
                cells.push_back(cell);
            // getline yields no last cell when the line ends in a comma: "a,b," gives "a" and "b"
            // only. The empty cell is added here, since an explained row may well end in one and
            // would otherwise lose its last column.
            if (!line.empty() && line.back() == ',') cells.push_back("");
            return cells;
        };
        const std::vector<std::string> names = split(header), cells = split(row);
        std::vector<std::pair<std::string, std::string>> named;
        // Stops at the shorter of the two, so a column without a cell is left out and Cell answers
        // "(none)" for it.
        for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
            named.push_back({names[i], cells[i]});
        last_ = outcome.Out;
        return named;
    }

    static std::string Cell(const std::vector<std::pair<std::string, std::string>>& row,
                            const std::string& name) {
        for (const auto& [column, cell] : row)
            if (column == name) return cell;
        // Differs from the empty string, so that a column missing from the table is not taken for
        // one with an empty cell.
        return "(none)";
    }

    std::string last_;
};

TEST_F(SweepExplainTest, OnlyWithTheOptionAndEmptyWhereAPointHasNoSuchCause) {
    // Without an echo: no echo, no echo noise; without receiver noise: none
    // of it; the window at EchoDelay + 1 already: no window either.
    const std::vector<std::string> common = {"--runs", "50", "--seed", "3", "--set",
                                             "PhaseMode=3", "--set", "RandomSymbols=1",
                                             "--set", "PhaseLevels=8", "--set", "WindowStart=6",
                                             "--set", "EchoDelay=5"};
    std::vector<std::string> explained = common;
    explained.push_back("--explain");
    const auto row = Row(explained);
    // A copy, because the run without --explain further down replaces last_.
    const std::string table = last_;
    for (const char* column : {"explain_receiver_noise", "explain_echo", "explain_echo_noise",
                               "explain_window"})
        EXPECT_EQ(Cell(row, column), "") << column << "\n" << table;
    EXPECT_NE(Cell(row, "explain_decision"), "");
    EXPECT_NE(table.find(", explained,"), std::string::npos) << table;
    // Without --explain the table is the one it was: the same lines, less
    // the comment's word and the columns at its end.
    Row(common);
    std::string expected = table;
    // The 11 characters are those of ", explained": comma, space and nine letters. Only the first
    // occurrence goes, the one in the comment line.
    expected.replace(expected.find(", explained"), 11, "");
    std::istringstream in(expected);
    std::string stripped;
    for (std::string line; std::getline(in, line);) {
        // The comment line has commas of its own and must keep them. From the header and the row,
        // each pass cuts the last comma and what follows, so an empty cell counts as a column too:
        // "7,2,,,,5," becomes "7,2" after five passes.
        if (line[0] != '#')
            for (int c = 0; c < 5; ++c)
                line.erase(line.rfind(','));
        stripped += line + "\n";
    }
    EXPECT_EQ(last_, stripped);
}

TEST_F(SweepExplainTest, TheExampleOfTheDocsWritesTheTableItShows) {
    // docs/sweeps.md: the command, then "writes" and its table, indented.
    const std::string docs = ReadFile(std::filesystem::path(PSK_SOURCE_DIR) / "docs" / "sweeps.md");
    // The search is anchored on the end of the command together with "writes", so another mention
    // of --explain in the docs doesn't match. The command's start is then sought backwards from
    // there.
    const std::size_t explain = docs.find(" --explain\n\nwrites\n");
    ASSERT_NE(explain, std::string::npos);
    const std::size_t at = docs.rfind("\n    psk1207m sweep ", explain) + 1;
    const std::size_t end = docs.find('\n', at);
    // Split at white space only, with no shell quoting: the docs' command has to do without quoted
    // arguments and stay on one line.
    std::istringstream words(docs.substr(at, end - at));
    std::vector<std::string> args;
    for (std::string word; words >> word;)
        args.push_back(word);
    ASSERT_EQ(args.front(), "psk1207m");
    ASSERT_EQ(args.back(), "--explain");
    // The program's name goes, as Args holds only what follows it.
    args.erase(args.begin());
    const std::size_t table = docs.find("writes\n\n", end);
    ASSERT_NE(table, std::string::npos);
    std::string shown;
    // Skips the 8 characters of "writes" and its two line ends. The table ends at the first line
    // not indented by four spaces, and the indent is taken off to match the printed lines.
    std::istringstream lines(docs.substr(table + 8));
    for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;)
        shown += line.substr(4) + "\n";
    ProgramStart start;
    start.Folder = Folder.Path();
    start.Args = args;
    const ProgramOutcome outcome = RunProgram(start);
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Err;
    // The version aside, which the docs name as they were written.
    std::string written = outcome.Out;
    const std::size_t version = written.find(" sweep, seed");
    // Only the text before " sweep, seed" is taken from the output; from there on the docs must
    // agree to the character.
    shown.replace(0, shown.find(" sweep, seed"), written.substr(0, version));
    EXPECT_EQ(written, shown);
}

TEST_F(SweepExplainTest, SharesOfAnExplainedSweepMergeIntoTheWholeSweepsTable) {
    const std::vector<std::string> sweep = {
        "sweep", "--set", "PhaseMode=3", "--set", "RandomSymbols=1", "--set", "PhaseLevels=8",
        "--set", "NoiseLevel=40", "--set", "EchoGain=3", "--vary", "WindowStart=3,6", "--ebn0",
        "14", "--runs", "300", "--seed", "1", "--explain"};
    auto run = [&](std::vector<std::string> args) {
        ProgramStart start;
        start.Folder = Folder.Path();
        start.Args = std::move(args);
        const ProgramOutcome outcome = RunProgram(start);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        return outcome.Out;
    };
    const std::string whole = run(sweep);
    std::vector<std::string> first = sweep, second = sweep;
    first.insert(first.end(), {"--shard", "0/2"});
    // One share stays CSV and the other is JSON, so the merge also has to combine causes read from
    // two formats.
    second.insert(second.end(), {"--shard", "1/2", "--format", "json"});
    Folder.Write("first.csv", run(first));
    Folder.Write("second.json", run(second));
    // The merge is not given --explain: the columns have to come from the shares themselves. The
    // file names are relative to the folder that both shares were written to.
    EXPECT_EQ(run({"sweep", "--merge", "first.csv", "second.json"}), whole);
    EXPECT_NE(whole.find(",explain_window\n"), std::string::npos) << whole;
}

TEST_F(SweepExplainTest, EachRuleOfSeveralExplainsItsOwnErrorsAsItsOwnSweepDoes) {
    const std::vector<std::string> sweep = {
        "sweep", "--set", "PhaseMode=3", "--set", "RandomSymbols=1", "--set", "PhaseLevels=8",
        "--set", "NoiseLevel=40", "--set", "EchoGain=3", "--set", "WindowStart=3", "--ebn0", "14",
        "--runs", "200", "--seed", "5", "--explain", "--decision"};
    auto explained = [&](const std::string& rules) {
        ProgramStart start;
        start.Folder = Folder.Path();
        start.Args = sweep;
        // Has to be the last argument, as the list above ends with --decision and this is its
        // value.
        start.Args.push_back(rules);
        const ProgramOutcome outcome = RunProgram(start);
        EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
        // Each row's last five cells: the causes' columns.
        std::vector<std::string> tails;
        std::istringstream lines(outcome.Out);
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] == '#' || line.rfind("point", 0) == 0) continue;
            // Walks back over five commas and keeps the fifth: "9,1,2,3,,4" gives ",1,2,3,,4". The
            // cells before it are dropped because a table of several rules has a decision column
            // there that a single rule's table lacks.
            std::size_t at = line.size();
            for (int c = 0; c < 5; ++c)
                at = line.rfind(',', at - 1);
            tails.push_back(line.substr(at));
        }
        return tails;
    };
    const std::vector<std::string> both = explained("quantised,nearest");
    ASSERT_EQ(both.size(), 2u);
    // Rows follow the order in which the rules were named, quantised first. at(0) throws if a run
    // printed no row, which fails the test instead of reading past the end.
    EXPECT_EQ(both[0], explained("quantised").at(0));
    EXPECT_EQ(both[1], explained("nearest").at(0));
    // The nearest rule has no decision rule to take away: ",R,E,N,,W".
    std::vector<std::string> cells;
    // Without the leading comma, which would add an empty first cell and shift the indices below.
    std::istringstream in(both[1].substr(1));
    for (std::string cell; std::getline(in, cell, ',');)
        cells.push_back(cell);
    // getline drops an empty last cell, so a count of five also shows that the window's cell is
    // filled.
    ASSERT_EQ(cells.size(), 5u) << both[1];
    EXPECT_EQ(cells[3], "") << both[1];
    EXPECT_NE(cells[1], "") << both[1];
}

}  // namespace
}  // namespace psk::testing
