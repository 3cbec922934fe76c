// The built program driven by its command line, as a script drives it:
// standard input a pipe that never ends (so that any wait would hang and
// show), standard output and error captured apart, the exit code, and the
// files left in a scratch folder.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/png_reading.h"
#include "render/run_picture.h"
#include "model/run_model.h"
#include "support/scripted_draws.h"
#include "app/version.h"
#include "support/sample_file.h"

namespace psk {
namespace {

namespace fs = std::filesystem;
using psk::testing::PngFile;
using psk::testing::ReadFile;
using psk::testing::ReadPng;
using psk::testing::SampleWith;

constexpr int RunLimitMs = 10000;

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Random start phases, random symbols, noise and echo: every kind of draw.
std::string NoisyFile() {
    return SampleWith(
        {{20, "3"}, {26, "1"}, {33, "8"}, {43, "1"}, {52, "0"}, {56, "45"}, {76, "8"}});
}

struct Outcome {
    int ExitCode = -1;  // -1: did not end in time and was killed
    std::string Out;
    std::string Err;
};

// Runs the program in `dir` with `args`; `display` set announces a display.
// `input` is written to its standard input, which then stays open.
Outcome RunProgram(const fs::path& dir, const std::vector<std::string>& args,
                   const char* display = nullptr, const std::string& input = "",
                   const char* program = PSK_PROGRAM_PATH) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        if (chdir(dir.c_str()) != 0) _exit(127);
        unsetenv("WAYLAND_DISPLAY");
        if (display != nullptr)
            setenv("DISPLAY", display, 1);
        else
            unsetenv("DISPLAY");
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("psk1207m"));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return {};
    Outcome outcome;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&outcome.Out, &outcome.Err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(RunLimitMs);
    int open = 2;
    bool killed = false;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!killed && WIFEXITED(status)) outcome.ExitCode = WEXITSTATUS(status);
    return outcome;
}

std::string TextEntry(const PngFile& png, const std::string& key) {
    for (const auto& [k, text] : png.Text)
        if (k == key) return text;
    return "";
}

class CommandLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/psk-command-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        WriteFile(Dir / "PSK1207m.txt", ReadFile(fs::path(PSK_SOURCE_DIR) / "PSK1207m.txt"));
    }
    void TearDown() override { fs::remove_all(Dir); }

    // Names in the folder other than the sample parameter file.
    std::vector<std::string> NewFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Dir))
            if (entry.path().filename() != "PSK1207m.txt")
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path Dir;
};

TEST_F(CommandLineTest, HelpAndVersionEndAtOnce) {
    const Outcome help = RunProgram(Dir, {"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Err, "");
    for (const char* option :
         {"--seed", "--params", "--output", "--no-wait", "--help", "--version", "psk1207m sweep --help"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(RunProgram(Dir, {"-h"}).Out, help.Out);

    const Outcome sweepHelp = RunProgram(Dir, {"sweep", "--help"});
    EXPECT_EQ(sweepHelp.ExitCode, 0);
    EXPECT_EQ(sweepHelp.Out.rfind("Usage: psk1207m sweep ", 0), 0u) << sweepHelp.Out;
    for (const char* option :
         {"--vary", "--runs", "--seed", "--jobs", "--shard", "--params", "--plot", "--merge"})
        EXPECT_NE(sweepHelp.Out.find(option), std::string::npos) << option;

    const Outcome version = RunProgram(Dir, {"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, std::string("psk1207m ") + PSK_VERSION + "\n");
    EXPECT_EQ(version.Err, "");
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(CommandLineTest, BadCommandLinesEndWithOneLineAndCodeTwo) {
    struct Case {
        std::vector<std::string> Args;
        std::string Line;  // all of standard error
    };
    const std::string help = " (see psk1207m --help)\n";
    const std::string seedRange = " is not a number from 0 to 4294967295\n";
    const Case cases[] = {
        {{"--bogus"}, "psk1207m: unknown option '--bogus'" + help},
        {{"--bogus=3"}, "psk1207m: unknown option '--bogus'" + help},
        {{"--sed", "5"}, "psk1207m: unknown option '--sed' (did you mean '--seed'?)\n"},
        {{"--no-wiat"}, "psk1207m: unknown option '--no-wiat' (did you mean '--no-wait'?)\n"},
        {{"-x"}, "psk1207m: unknown option '-x'" + help},
        {{"extra"}, "psk1207m: unexpected argument 'extra'" + help},
        {{"--", "--seed"}, "psk1207m: unexpected argument '--seed'" + help},
        {{"--no-wait", "--seed", "1", "more"}, "psk1207m: unexpected argument 'more'" + help},
        {{"--seed"}, "psk1207m: option '--seed' needs a value\n"},
        {{"--params"}, "psk1207m: option '--params' needs a value\n"},
        {{"--output"}, "psk1207m: option '--output' needs a value\n"},
        // "--opt=" is an empty value, not a request for the next argument.
        {{"--output=", "--no-wait"}, "psk1207m: option '--output' needs a value\n"},
        {{"--params=", "--no-wait"}, "psk1207m: option '--params' needs a value\n"},
        {{"--seed=", "5"}, "psk1207m: option '--seed' needs a value\n"},
        {{"--seed", ""}, "psk1207m: option '--seed' needs a value\n"},
        {{"--seed", "1", "--seed", "2"}, "psk1207m: '--seed' given twice\n"},
        {{"--no-wait", "--no-wait"}, "psk1207m: '--no-wait' given twice\n"},
        {{"--seed", "12x"}, "psk1207m: --seed: '12x'" + seedRange},
        {{"--seed", "x"}, "psk1207m: --seed: 'x'" + seedRange},
        {{"--seed", "4294967296"}, "psk1207m: --seed: '4294967296'" + seedRange},
        {{"--seed=-1"}, "psk1207m: --seed: '-1'" + seedRange},
        {{"--seed", "0x10"}, "psk1207m: --seed: '0x10'" + seedRange},
        {{"--seed", " 5"}, "psk1207m: --seed: ' 5'" + seedRange},
        // A flag takes no value.
        {{"--no-wait=0"}, "psk1207m: option '--no-wait' takes no value" + help},
        {{"--seed", "3", "sweep"},
         "psk1207m: --seed is an option of a picture run; give it after \"sweep\" if the sweep "
         "has it (see psk1207m sweep --help)\n"},
        {{"sweep", "--rnus", "3"},
         "psk1207m sweep: unknown option '--rnus' (did you mean '--runs'?)\n"},
        {{"sweep", "--s", "3"}, "psk1207m sweep: option '--s' is ambiguous (--seed, --shard)\n"},
        {{"sweep", "--runs", "0"},
         "psk1207m sweep: --runs: '0' is not a number from 1 to 1000000000\n"},
        {{"sweep", "--jobs", "+2"}, "psk1207m sweep: --jobs: '+2' is not a number from 1 to 4096\n"},
        {{"sweep", "--bogus"}, "psk1207m sweep: unknown option '--bogus' (see psk1207m sweep --help)\n"},
        {{"sweep", "x.csv"},
         "psk1207m sweep: unexpected argument 'x.csv' (see psk1207m sweep --help)\n"},
        {{"sweep", "sweep"}, "psk1207m sweep: \"sweep\" is given twice (see psk1207m sweep --help)\n"},
        {{"sweep", "--merge", "a.csv", "--runs", "5"},
         "psk1207m sweep: --merge takes no --runs: the shares' tables say what they are (see "
         "psk1207m sweep --help)\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.Args)
            shown += "[" + a + "]";
        const Outcome outcome = RunProgram(Dir, c.Args);
        EXPECT_EQ(outcome.ExitCode, 2) << shown;
        EXPECT_EQ(outcome.Out, "") << shown;
        EXPECT_EQ(outcome.Err, c.Line) << shown;
    }
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(CommandLineTest, LongOptionsTakeTheGnuForms) {
    // An unambiguous abbreviation, "=" or a separate value, "--" before nothing.
    const Outcome outcome =
        RunProgram(Dir, {"--se=7", "--out", "seven.png", "--no-w", "--"});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Out, "picture written to seven.png\n");
    PngFile png;
    ASSERT_TRUE(ReadPng((Dir / "seven.png").string(), png));
    EXPECT_EQ(TextEntry(png, "Seed"), "7");
}

TEST_F(CommandLineTest, NoWaitWritesThePictureAndEnds) {
    const Outcome outcome = RunProgram(Dir, {"--no-wait"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_NE(outcome.Out.find("picture written to PSK1207m.png\n"), std::string::npos)
        << outcome.Out;
    EXPECT_EQ(outcome.Out.find("ENTER"), std::string::npos);
    EXPECT_EQ(NewFiles(), std::vector<std::string>{"PSK1207m.png"});
}

TEST_F(CommandLineTest, ParamsAndOutputNameOtherFiles) {
    fs::create_directory(Dir / "pictures");
    WriteFile(Dir / "other.txt", SampleWith({{61, "20"}}));
    // A display is announced (and unreachable): --output still writes the file.
    const Outcome outcome =
        RunProgram(Dir, {"--params", "other.txt", "--output=pictures/run one.png", "--seed", "3"},
                   ":97", "\n");
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Out;
    EXPECT_NE(outcome.Out.find("picture written to pictures/run one.png, press ENTER to end"),
              std::string::npos)
        << outcome.Out;
    PngFile png;
    ASSERT_TRUE(ReadPng((Dir / "pictures" / "run one.png").string(), png));
    EXPECT_EQ(TextEntry(png, "WindowStart"), "20");
    EXPECT_EQ(TextEntry(png, "Seed"), "3");

    // Numbers are decimal: a leading zero does not make an octal one.
    ASSERT_EQ(RunProgram(Dir, {"--seed", "010", "--no-wait", "--output", "ten.png"}).ExitCode, 0);
    PngFile ten;
    ASSERT_TRUE(ReadPng((Dir / "ten.png").string(), ten));
    EXPECT_EQ(TextEntry(ten, "Seed"), "10");
    fs::remove(Dir / "ten.png");
    EXPECT_EQ(NewFiles(), (std::vector<std::string>{"other.txt", "pictures"}));
    EXPECT_EQ(fs::directory_iterator(Dir / "pictures")->path().filename(), "run one.png");
}

TEST_F(CommandLineTest, FailuresNameTheFilesAsGiven) {
    WriteFile(Dir / "bad.txt", SampleWith({{61, "36"}}));
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Line;
    };
    const Case cases[] = {
        {{"--params", "missing.txt", "--no-wait"}, 1, "file missing.txt not found\n"},
        {{"--params", "bad.txt", "--no-wait"}, 1, "Error in file bad.txt line number 61\n"},
        {{"--output", "nowhere/p.png", "--no-wait"}, 1, "init error -3\n"},
        {{"--output", "nowhere/p.png"}, 1, "init error -3\n"},  // fails before any wait
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(Dir, c.Args);
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Line;
        EXPECT_NE(outcome.Out.find(c.Line), std::string::npos) << outcome.Out;
    }
    EXPECT_EQ(NewFiles(), std::vector<std::string>{"bad.txt"});
}

TEST_F(CommandLineTest, TheRecordedSeedDrawsTheSamePictureAgain) {
    WriteFile(Dir / "PSK1207m.txt", NoisyFile());
    // Unseeded: the seed comes from the clock and is recorded.
    ASSERT_EQ(RunProgram(Dir, {"--no-wait", "--output", "clock.png"}).ExitCode, 0);
    PngFile first;
    ASSERT_TRUE(ReadPng((Dir / "clock.png").string(), first));
    const std::string seed = TextEntry(first, "Seed");
    ASSERT_FALSE(seed.empty());

    ASSERT_EQ(RunProgram(Dir, {"--no-wait", "--output", "again.png", "--seed", seed}).ExitCode, 0);
    ASSERT_EQ(RunProgram(Dir, {"--no-wait", "--output", "third.png", "--seed", seed}).ExitCode, 0);
    EXPECT_EQ(ReadFile(Dir / "clock.png"), ReadFile(Dir / "again.png"));
    EXPECT_EQ(ReadFile(Dir / "again.png"), ReadFile(Dir / "third.png"));

    // Another seed draws another picture.
    const std::string other = std::to_string((std::stoul(seed) + 1) % 4294967296u);
    ASSERT_EQ(RunProgram(Dir, {"--no-wait", "--output", "other.png", "--seed", other}).ExitCode, 0);
    PngFile second;
    ASSERT_TRUE(ReadPng((Dir / "other.png").string(), second));
    EXPECT_NE(first.Rows, second.Rows);
}

TEST_F(CommandLineTest, SeedFiveFourEightNineIsTheStandardGeneratorsDraws) {
    // The draws of std::mt19937's standard sequence through the mapping
    // (its values are checked by hand in the model's tests), handed to the
    // model through a script: the program's picture must be that one.
    WriteFile(Dir / "PSK1207m.txt", NoisyFile());
    ASSERT_EQ(RunProgram(Dir, {"--no-wait", "--seed", "5489"}).ExitCode, 0);
    PngFile png;
    ASSERT_TRUE(ReadPng((Dir / "PSK1207m.png").string(), png));

    const ModelParams params{3, 1, 8, 1, 0, 45, 10, 5, 8, 0};
    for (const ParameterEntry& entry : ListParameters(params))
        ASSERT_EQ(TextEntry(png, entry.Name), std::to_string(entry.Value)) << entry.Name;
    std::mt19937 standard;  // default seed 5489
    psk::testing::ScriptedDraws draws;
    // 340 draws: twelve start phases, then per frame twelve symbols and
    // seventy noise values, with bounds 10, 31 and 10.
    std::vector<int> script;
    for (int i = 0; i < 12; ++i)
        script.push_back(MapDraw(standard(), 10));
    for (int k = 1; k <= 4; ++k) {
        for (int j = 0; j < 12; ++j)
            script.push_back(MapDraw(standard(), 31));
        for (int s = 0; s < 70; ++s)
            script.push_back(MapDraw(standard(), 10));
    }
    draws.Script(script);
    auto state = std::make_unique<ModelState>();
    auto result = std::make_unique<RunResult>();
    RunModel(*std::make_unique<RunTables>(params), draws, *state, *result);
    ASSERT_EQ(draws.Count(), script.size());
    auto surface = std::make_unique<Surface>();
    DrawPicture(*surface, params, *result);

    ASSERT_EQ(png.Rows.size(), static_cast<std::size_t>(ScreenHeight));
    int differing = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            differing += png.Rows[y][x] != surface->Picture().Pixels[y][x];
    EXPECT_EQ(differing, 0);
}

TEST_F(CommandLineTest, BadFilesSayOnStandardErrorWhatIsWrong) {
    std::string lineFeedsOnly = SampleWith({});
    lineFeedsOnly.erase(std::remove(lineFeedsOnly.begin(), lineFeedsOnly.end(), '\r'),
                        lineFeedsOnly.end());
    struct Case {
        std::string Contents;
        int ExitCode;
        const char* Console;  // the console's first line
        std::string Err;      // everything on standard error
    };
    const Case cases[] = {
        {SampleWith({{61, "36 WindowStart"}}), 1, "Error in file p.txt line number 61\n",
         "p.txt line 61: WindowStart must be 0 to 35, found \"36\"\n"},
        {SampleWith({{33, "3"}}), 1, "Error in file p.txt line number 33\n",
         "p.txt line 33: PhaseLevels must be 2, 4 or 8, found \"3\"\n"},
        {SampleWith({{52, "x\x1b[2J"}}), 1, "Error in file p.txt line number 52\n",
         "p.txt line 52: SingleHarmonic must be 0 or an odd number from 7 to 29, found "
         "\"x\\x1B[2J\"\n"},
        {SampleWith({{70, ""}}), 1, "Error in file p.txt line number 70\n",
         "p.txt line 70: EchoDelay must be 3 to 20, found an empty line\n"},
        {SampleWith({{20, " 1 PhaseMode"}}), 1, "Error in file p.txt line number 20\n",
         "p.txt line 20: PhaseMode must be 0 to 3, found \" 1\"\n"},
        {SampleWith({{61, "369"}}), 1, "Error in file p.txt line number 61\n",
         "p.txt line 61: \"369\" is read as 36 (only the first digits count)\n"
         "p.txt line 61: WindowStart must be 0 to 35, found \"369\" (read as 36)\n"},
        {lineFeedsOnly, 1, "Error in file p.txt line number 20\n",
         "p.txt: its lines end in LF alone; lines must end in CR or CR LF (convert with: sed -i "
         "'s/\\r*$/\\r/' p.txt)\n"},
        // Run-on numbers are a warning only: the run goes on with what was read.
        {SampleWith({{56, "100"}, {26, "1.5 frames"}}), 0, "picture written to PSK1207m.png",
         "p.txt line 26: \"1.5\" is read as 1 (only the first digits count)\n"
         "p.txt line 56: \"100\" is read as 10 (only the first digits count)\n"},
        {SampleWith({}), 0, "picture written to PSK1207m.png", ""},
    };
    for (const Case& c : cases) {
        WriteFile(Dir / "p.txt", c.Contents);
        // Not --no-wait: the details come with the usual key wait, which the
        // newline ends.
        const Outcome outcome = RunProgram(Dir, {"--params", "p.txt"}, nullptr, "\n");
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Console;
        EXPECT_EQ(outcome.Err, c.Err);
        EXPECT_NE(outcome.Out.find(c.Console), std::string::npos) << outcome.Out;
        fs::remove(Dir / "PSK1207m.png");
    }
}

TEST_F(CommandLineTest, AProgramCopiedAwayFromItsModulesStillTakesItsOptions) {
    // The command line and the sweep are the program's own: only the window
    // is a module.
    const fs::path copy = Dir / "copy";
    fs::copy_file(PSK_PROGRAM_PATH, copy);
    const Outcome version = RunProgram(Dir, {"--version"}, nullptr, "", copy.c_str());
    EXPECT_EQ(version.ExitCode, 0) << version.Err;
    EXPECT_EQ(version.Out, std::string("psk1207m ") + PSK_VERSION + "\n");
    const Outcome sweep = RunProgram(Dir, {"sweep", "--runs", "2", "--seed", "1"}, nullptr, "",
                                     copy.c_str());
    EXPECT_EQ(sweep.ExitCode, 0) << sweep.Err;
    EXPECT_EQ(sweep.Out.rfind("# psk1207m ", 0), 0u) << sweep.Out;
    const Outcome plain = RunProgram(Dir, {}, nullptr, "\n", copy.c_str());
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_TRUE(fs::exists(Dir / "PSK1207m.png"));
}

// The CSV rows of a sweep's table (after its comment line and header).
std::vector<std::vector<std::string>> TableRows(const std::string& table) {
    std::vector<std::vector<std::string>> rows;
    std::size_t pos = 0;
    for (int line = 0; pos < table.size(); ++line) {
        const std::size_t end = table.find('\n', pos);
        const std::string text = table.substr(pos, end - pos);
        pos = end == std::string::npos ? table.size() : end + 1;
        if (line < 2) continue;
        std::vector<std::string> cells;
        for (std::size_t at = 0;;) {
            const std::size_t comma = text.find(',', at);
            cells.push_back(text.substr(at, comma - at));
            if (comma == std::string::npos) break;
            at = comma + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

TEST_F(CommandLineTest, ASweepOfOneRunCountsThePicturesMarks) {
    // Strong noise and echo, eight levels: some symbols are wrong.
    WriteFile(
        Dir / "PSK1207m.txt",
        SampleWith(
            {{20, "3"}, {26, "1"}, {33, "8"}, {43, "1"}, {56, "99"}, {61, "20"}, {76, "15"}}));
    int marked = 0;
    for (const char* seed : {"11", "12", "4294967295"}) {
        const Outcome sweep = RunProgram(Dir, {"sweep", "--runs", "1", "--seed", seed});
        ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
        const auto rows = TableRows(sweep.Out);
        ASSERT_EQ(rows.size(), 1u) << sweep.Out;
        ASSERT_EQ(rows[0][1], "1");   // runs
        ASSERT_EQ(rows[0][2], "36");  // symbols

        ASSERT_EQ(RunProgram(Dir, {"--seed", seed, "--no-wait", "--output", "p.png"}).ExitCode, 0);
        PngFile png;
        ASSERT_TRUE(ReadPng((Dir / "p.png").string(), png));
        // The error marks sit on screen row 30 + 375, at the columns of the
        // subcarriers (harmonic h) in frames 2 to 4; the outline's sides cross
        // that row too.
        int marks = 0;
        for (int k = 2; k <= 4; ++k)
            for (int h = 7; h <= 29; h += 2)
                marks += png.Rows[405][30 + 2 * h + 50 + 140 * (k - 1)] == 15;
        EXPECT_EQ(std::to_string(marks), rows[0][4]) << "seed " << seed;
        marked += marks;
    }
    EXPECT_GT(marked, 0) << "the check needs a configuration with errors";
}

TEST_F(CommandLineTest, ASweepIsTheSameOnAnyThreadsAndInShares) {
    WriteFile(Dir / "PSK1207m.txt", SampleWith({{20, "3"}, {43, "1"}, {56, "60"}, {76, "9"}}));
    const std::vector<std::string> sweep = {"sweep",  "--runs",          "3000", "--seed", "77",
                                            "--vary", "PhaseLevels=2..8"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = sweep;
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(Dir, args);
    };
    const Outcome one = with({"--jobs", "1"});
    const Outcome eight = with({"--jobs", "8"});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    EXPECT_EQ(one.Out, eight.Out);
    EXPECT_EQ(TableRows(one.Out).size(), 3u);  // 2, 4 and 8 levels

    WriteFile(Dir / "share0.csv", with({"--shard", "0/2"}).Out);
    WriteFile(Dir / "share1.csv", with({"--shard", "1/2"}).Out);
    const Outcome merged = RunProgram(Dir, {"sweep", "--merge", "share1.csv", "share0.csv"});
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err;
    EXPECT_EQ(merged.Out, one.Out);
}

TEST_F(CommandLineTest, BadSweepsEndWithOneLineAndNoTable) {
    WriteFile(Dir / "bad.txt", SampleWith({{61, "36"}}));
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Says;  // on standard error
    };
    const Case cases[] = {
        {{"sweep", "--vary", "Nope=1..2"}, 2, "no field called \"Nope\""},
        {{"sweep", "--vary", "WindowStart=9..3"}, 2, "FROM is greater than TO"},
        {{"sweep", "--vary", "PhaseLevels=5..7"}, 2, "no accepted value"},
        {{"sweep", "--runs", "0"}, 2, "--runs"},
        {{"sweep", "--jobs", "0"}, 2, "--jobs"},
        {{"sweep", "--shard", "2/2"}, 2, "--shard"},
        {{"sweep", "--seed", "0x10"}, 2, "0x10"},
        {{"sweep", "--runs", "1000000001"}, 2, "1000000001"},
        {{"sweep", "--merge", "missing.csv"}, 2, "missing.csv"},
        {{"sweep", "--params", "missing.txt"}, 1, "file missing.txt not found"},
        {{"sweep", "--params", "bad.txt"}, 1, "Error in file bad.txt line number 61"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunProgram(Dir, c.Args);  // an open input: a wait would hang
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Args[1];
        if (c.ExitCode == 2) {
            EXPECT_EQ(outcome.Out, "") << c.Args[1];
            EXPECT_EQ(std::count(outcome.Err.begin(), outcome.Err.end(), '\n'), 1) << outcome.Err;
            EXPECT_NE(outcome.Err.find(c.Says), std::string::npos) << outcome.Err;
        } else {
            // A batch job's standard output may be a file of results: the
            // reader's report goes to standard error, without a prompt.
            EXPECT_EQ(outcome.Out, "") << c.Args[2];
            EXPECT_EQ(outcome.Err.rfind(c.Says, 0), 0u) << outcome.Err;
            EXPECT_EQ(outcome.Err.find("press"), std::string::npos) << outcome.Err;
        }
    }
}

}  // namespace
}  // namespace psk
