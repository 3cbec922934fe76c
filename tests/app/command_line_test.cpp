// The built program driven by its command line, as a script drives it:
// standard input a pipe that never ends (so that any wait would hang and
// show), standard output and error captured apart, the exit code, and the
// files left in a scratch folder.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "session/version.h"
#include "model/parameters.h"
#include "model/run_model.h"
#include "model/text.h"
#include "render/run_picture.h"
#include "render/screen_layout.h"
#include "support/png_reading.h"
#include "support/program_runner.h"
#include "support/sample_file.h"
#include "support/scripted_draws.h"
#include "support/temp_folder.h"

using namespace psk::model;
using namespace psk::render;

namespace psk::app {
namespace {

namespace fs = std::filesystem;
using psk::testing::PngFile;
using psk::testing::ProgramOutcome;
using psk::testing::ProgramStart;
using psk::testing::ReadFile;
using psk::testing::ReadPng;
using psk::testing::RunProgram;
using psk::testing::SampleWith;

// Random start phases, random symbols, noise and echo: every kind of draw.
std::string NoisyFile() {
    return SampleWith(
        {{20, "3"}, {26, "1"}, {33, "8"}, {43, "1"}, {52, "0"}, {56, "45"}, {76, "8"}});
}

std::string TextEntry(const PngFile& png, const std::string& key) {
    for (const auto& [k, text] : png.Text)
        if (k == key) return text;
    return "";
}

class CommandLineTest : public psk::testing::TempFolderTest {
  protected:
    void SetUp() override {
        Folder.Write("PSK1207m.txt", ReadFile(fs::path(PSK_SOURCE_DIR) / "PSK1207m.txt"));
    }

    // The program started in the folder with `args`, headless; `input` is
    // written to its standard input, which then stays open.
    ProgramStart Start(std::vector<std::string> args, std::string input = "") const {
        return {.Folder = Folder.Path(), .Args = std::move(args), .Input = std::move(input)};
    }
    ProgramOutcome Run(std::vector<std::string> args, std::string input = "") const {
        return RunProgram(Start(std::move(args), std::move(input)));
    }

    // Names in the folder other than the sample parameter file.
    std::vector<std::string> NewFiles() const {
        std::vector<std::string> names = Folder.Names();
        names.erase(std::remove(names.begin(), names.end(), "PSK1207m.txt"), names.end());
        return names;
    }
};

TEST_F(CommandLineTest, HelpAndVersionEndAtOnce) {
    const ProgramOutcome help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_EQ(help.Err, "");
    for (const char* option :
         {"--seed", "--params", "--ebn0", "--output", "--no-wait", "--from", "--params-out",
          "--help", "--version", "psk1207m sweep --help"})
        EXPECT_NE(help.Out.find(option), std::string::npos) << option;
    EXPECT_EQ(Run({"-h"}).Out, help.Out);

    const ProgramOutcome sweepHelp = Run({"sweep", "--help"});
    EXPECT_EQ(sweepHelp.ExitCode, 0);
    EXPECT_EQ(sweepHelp.Out.rfind("Usage: psk1207m sweep ", 0), 0u) << sweepHelp.Out;
    for (const char* option :
         {"--vary", "--runs", "--seed", "--jobs", "--shard", "--params", "--ebn0", "--decision",
          "--by-subcarrier", "--plot", "--plot-rate", "nearest", "--merge", "--loss", "--target",
          "quantised,exact,nearest"})
        EXPECT_NE(sweepHelp.Out.find(option), std::string::npos) << option;

    const ProgramOutcome version = Run({"--version"});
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
        // A forgotten value: the next option is not taken for it, neither
        // as a file name nor as any other value.
        {{"--output", "--no-wait"},
         "psk1207m: option '--output' needs a value ('--no-wait' is an option; write "
         "./--no-wait for a file of that name)\n"},
        {{"--params=--help"},
         "psk1207m: option '--params' needs a value ('--help' is an option; write ./--help for "
         "a file of that name)\n"},
        {{"--seed", "--output", "x.png"},
         "psk1207m: option '--seed' needs a value ('--output' is an option)\n"},
        {{"sweep", "--plot", "--runs", "5"},
         "psk1207m sweep: option '--plot' needs a value ('--runs' is an option; write ./--runs "
         "for a file of that name)\n"},
        {{"sweep", "--decision", "--by-subcarrier"},
         "psk1207m sweep: option '--decision' needs a value ('--by-subcarrier' is an option)\n"},
        // An option of another command is the program's own too.
        {{"plot", "a.csv", "--output", "--seed"},
         "psk1207m plot: option '--output' needs a value ('--seed' is an option; write ./--seed "
         "for a file of that name)\n"},
        // --from draws what the picture records; --params-out goes with it.
        {{"--from", "a.png", "--params", "p.txt"},
         "psk1207m: --from takes no --params: the picture records the run" + help},
        {{"--seed", "3", "--from", "a.png"},
         "psk1207m: --from takes no --seed: the picture records the run" + help},
        {{"--from", "a.png", "--set", "EbN0=3"},
         "psk1207m: --from takes no --set: the picture records the run" + help},
        {{"--params-out", "p.txt"}, "psk1207m: --params-out goes with --from PICTURE" + help},
        {{"--from", "a.png", "--params-out", "p.txt", "--output", "b.png"},
         "psk1207m: --params-out draws no picture: it takes no --output" + help},
        {{"--seed", "1", "--seed", "2"}, "psk1207m: '--seed' given twice\n"},
        {{"--no-wait", "--no-wait"}, "psk1207m: '--no-wait' given twice\n"},
        {{"--seed", "12x"}, "psk1207m: --seed: '12x'" + seedRange},
        {{"--seed", "x"}, "psk1207m: --seed: 'x'" + seedRange},
        {{"--seed", "4294967296"}, "psk1207m: --seed: '4294967296'" + seedRange},
        {{"--seed=-1"}, "psk1207m: --seed: '-1'" + seedRange},
        {{"--seed", "0x10"}, "psk1207m: --seed: '0x10'" + seedRange},
        {{"--seed", " 5"}, "psk1207m: --seed: ' 5'" + seedRange},
        {{"--ebn0", "abc"},
         "psk1207m: --ebn0: 'abc' is not a number from -10 to 40 in steps of 0.1\n"},
        // --set takes the table's words: a name in another case or a slip
        // of a key gets the field meant, a far one the list.
        {{"--set", "phaselevels=8"},
         "psk1207m: --set phaselevels=8: no field called \"phaselevels\" (did you mean "
         "PhaseLevels?)\n"},
        {{"--set", "EchoGian=3"},
         "psk1207m: --set EchoGian=3: no field called \"EchoGian\" (did you mean EchoGain?)\n"},
        {{"--set", "Noise=3"},
         "psk1207m: --set Noise=3: no field called \"Noise\" (the fields are PhaseMode, "
         "FrameModulation, PhaseLevels, RandomSymbols, SingleHarmonic, NoiseLevel, WindowStart, "
         "EchoDelay, EchoGain, EchoExtraDelay, EbN0, EsN0, FrequencyOffset, Fading, RicianK, Doppler, "
         "PhaseNoise)\n"},
        {{"--set", "PhaseLevels=3"},
         "psk1207m: --set PhaseLevels=3: \"3\" is not accepted (PhaseLevels takes 2, 4 or 8)\n"},
        {{"--set", "EbN0=50"},
         "psk1207m: --set EbN0=50: \"50\" is not accepted (EbN0 takes off, or -10 to 40 in steps "
         "of 0.1)\n"},
        {{"--set", "PhaseLevels"}, "psk1207m: --set PhaseLevels: \"PhaseLevels\" is not FIELD=VALUE\n"},
        {{"--set", "EchoGain=1", "--set", "EchoGain=2"}, "psk1207m: '--set EchoGain' given twice\n"},
        {{"--ebn0", "4", "--set", "EbN0=5"},
         "psk1207m: --ebn0 and --set EbN0 both set EbN0: give one of them\n"},
        {{"--set", "EbN0=1", "sweep"},
         "psk1207m: --set is an option of a picture run; give it after \"sweep\" if the sweep "
         "has it (see psk1207m sweep --help)\n"},
        {{"sweep", "--set", "PhaseLevels=2", "--vary", "PhaseLevels=2,4"},
         "psk1207m sweep: --set PhaseLevels and --vary PhaseLevels both set PhaseLevels: give one "
         "of them\n"},
        {{"sweep", "--ebn0", "5", "--vary", "EbN0=1..2"},
         "psk1207m sweep: --ebn0 and --vary EbN0 both set the receiver noise: give one of them\n"},
        {{"sweep", "--set", "EbN0=5", "--vary", "EbN0=1..2"},
         "psk1207m sweep: --set EbN0 and --vary EbN0 both set the receiver noise: give one of "
         "them\n"},
        // EbN0 and EsN0 are one noise: at most one of them, named in table
        // order.
        {{"--ebn0", "5", "--esn0", "5"},
         "psk1207m: --ebn0 and --esn0 both set the receiver noise: give one of them\n"},
        {{"--esn0", "5", "--set", "EbN0=4"},
         "psk1207m: --set EbN0 and --esn0 both set the receiver noise: give one of them\n"},
        {{"--esn0", "x"}, "psk1207m: --esn0: 'x' is not a number from -10 to 40 in steps of 0.1\n"},
        {{"sweep", "--ebn0", "5", "--vary", "EsN0=1..2"},
         "psk1207m sweep: --ebn0 and --vary EsN0 both set the receiver noise: give one of them\n"},
        {{"sweep", "--vary", "EsN0=0..3", "--vary", "EbN0=1..2"},
         "psk1207m sweep: --vary EbN0 and --vary EsN0 both set the receiver noise: give one of "
         "them\n"},
        {{"sweep", "--esn0", "5", "--set", "EbN0=2"},
         "psk1207m sweep: --set EbN0 and --esn0 both set the receiver noise: give one of them\n"},
        {{"sweep", "--vary", "phaselevels=2,4"},
         "psk1207m sweep: --vary phaselevels=2,4: no field called \"phaselevels\" (did you mean "
         "PhaseLevels?)\n"},
        {{"sweep", "--merge", "a.csv", "--set", "EchoGain=2"},
         "psk1207m sweep: --merge takes no --set: the shares' tables say what they are (see "
         "psk1207m sweep --help)\n"},
        // A flag takes no value.
        {{"--no-wait=0"}, "psk1207m: option '--no-wait' takes no value" + help},
        {{"--seed", "3", "sweep"},
         "psk1207m: --seed is an option of a picture run; give it after \"sweep\" if the sweep "
         "has it (see psk1207m sweep --help)\n"},
        {{"sweep", "--rnus", "3"},
         "psk1207m sweep: unknown option '--rnus' (did you mean '--runs'?)\n"},
        {{"sweep", "--s", "3"}, "psk1207m sweep: option '--s' is ambiguous (--seed, --shard, --set)\n"},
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
        {{"sweep", "--keep-error-seeds", "101"},
         "psk1207m sweep: --keep-error-seeds: '101' is not a number from 0 to 100\n"},
        {{"sweep", "--merge", "a.json", "--keep-error-seeds", "3"},
         "psk1207m sweep: --merge takes no --keep-error-seeds: the shares' tables say what they "
         "are (see psk1207m sweep --help)\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.Args)
            shown += "[" + a + "]";
        const ProgramOutcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitCode, 2) << shown;
        EXPECT_EQ(outcome.Out, "") << shown;
        EXPECT_EQ(outcome.Err, c.Line) << shown;
    }
    EXPECT_TRUE(NewFiles().empty());
}

TEST_F(CommandLineTest, LongOptionsTakeTheGnuForms) {
    // An unambiguous abbreviation, "=" or a separate value, "--" before nothing.
    const ProgramOutcome outcome =
        Run({"--see=7", "--out", "seven.png", "--no-w", "--"});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    EXPECT_EQ(outcome.Out, "picture written to seven.png\n");
    PngFile png;
    ASSERT_TRUE(ReadPng((Folder / "seven.png").string(), png));
    EXPECT_EQ(TextEntry(png, "Seed"), "7");
}

TEST_F(CommandLineTest, NoWaitWritesThePictureAndEnds) {
    const ProgramOutcome outcome = Run({"--no-wait"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_NE(outcome.Out.find("picture written to PSK1207m.png\n"), std::string::npos)
        << outcome.Out;
    EXPECT_EQ(outcome.Out.find("ENTER"), std::string::npos);
    EXPECT_EQ(NewFiles(), std::vector<std::string>{"PSK1207m.png"});
}

TEST_F(CommandLineTest, ParamsAndOutputNameOtherFiles) {
    fs::create_directory(Folder / "pictures");
    Folder.Write("other.txt", SampleWith({{61, "20"}}));
    // A display is announced (and unreachable): --output still writes the file.
    ProgramStart withDisplay =
        Start({"--params", "other.txt", "--output=pictures/run one.png", "--seed", "3"}, "\n");
    withDisplay.Environment["DISPLAY"] = ":97";
    const ProgramOutcome outcome = RunProgram(withDisplay);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Out;
    EXPECT_NE(outcome.Out.find("picture written to pictures/run one.png, press ENTER to end"),
              std::string::npos)
        << outcome.Out;
    PngFile png;
    ASSERT_TRUE(ReadPng((Folder / "pictures" / "run one.png").string(), png));
    EXPECT_EQ(TextEntry(png, "WindowStart"), "20");
    EXPECT_EQ(TextEntry(png, "Seed"), "3");

    // Numbers are decimal: a leading zero does not make an octal one.
    ASSERT_EQ(Run({"--seed", "010", "--no-wait", "--output", "ten.png"}).ExitCode, 0);
    PngFile ten;
    ASSERT_TRUE(ReadPng((Folder / "ten.png").string(), ten));
    EXPECT_EQ(TextEntry(ten, "Seed"), "10");
    fs::remove(Folder / "ten.png");
    // A file whose name is an option's is written with a folder before it.
    ASSERT_EQ(Run({"--output", "./--no-wait", "--no-wait"}).ExitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(Folder / "--no-wait"));
    fs::remove(Folder / "--no-wait");
    EXPECT_EQ(NewFiles(), (std::vector<std::string>{"other.txt", "pictures"}));
    EXPECT_EQ(fs::directory_iterator(Folder / "pictures")->path().filename(), "run one.png");
}

TEST_F(CommandLineTest, FailuresNameTheFilesAsGiven) {
    Folder.Write("bad.txt", SampleWith({{61, "36"}}));
    fs::create_directory(Folder / "adir");
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        const char* Line;
        const char* Reason;  // the line on standard error with the system's reason
    };
    const Case cases[] = {
        {{"--params", "missing.txt", "--no-wait"}, 1, "file missing.txt not found\n", ""},
        {{"--params", "adir", "--no-wait"}, 1, "file adir not found\n",
         "psk1207m: adir is a folder\n"},
        {{"--params", "bad.txt", "--no-wait"}, 1, "Error in file bad.txt line number 61\n", ""},
        {{"--output", "nowhere/p.png", "--no-wait"}, 1, "init error -3\n",
         "psk1207m: cannot create nowhere/p.png: No such file or directory\n"},
        // Fails before any wait.
        {{"--output", "nowhere/p.png"}, 1, "init error -3\n",
         "psk1207m: cannot create nowhere/p.png: No such file or directory\n"},
        {{"--output", "adir", "--no-wait"}, 1, "init error -3\n",
         "psk1207m: cannot create adir: Is a directory\n"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Line;
        // With --no-wait no line asks for a key that no one waits for.
        EXPECT_EQ(outcome.Out, c.Line);
        EXPECT_NE(outcome.Err.find(c.Reason), std::string::npos) << outcome.Err;
    }
    EXPECT_EQ(NewFiles(), (std::vector<std::string>{"adir", "bad.txt"}));
}

// An output of the same name as an input, or through a link to it, would
// replace it: refused as bad input before any run, the input left alone.
TEST_F(CommandLineTest, AnOutputThatIsAnInputIsRefused) {
    // A figure's name ends in .png, .svg or .pdf: inputs named so.
    Folder.Write("a.csv", "a share's table");
    Folder.Write("b.svg", "another share's table");
    fs::create_symlink("PSK1207m.txt", Folder / "link.txt");
    fs::create_symlink("PSK1207m.txt", Folder / "link.pdf");
    struct Case {
        std::vector<std::string> Args;
        const char* Says;
    };
    const Case cases[] = {
        {{"--params", "PSK1207m.txt", "--output", "PSK1207m.txt", "--no-wait"},
         "psk1207m: the picture PSK1207m.txt would replace the parameter file PSK1207m.txt"},
        {{"--params", "link.txt", "--output", "./PSK1207m.txt", "--no-wait"},
         "psk1207m: the picture ./PSK1207m.txt would replace the parameter file link.txt"},
        {{"sweep", "--runs", "2", "--plot", "link.pdf"},
         "psk1207m sweep: --plot link.pdf would replace the parameter file PSK1207m.txt"},
        {{"sweep", "--merge", "a.csv", "b.svg", "--plot", "b.svg"},
         "psk1207m sweep: --plot b.svg would replace the table b.svg"},
        {{"plot", "a.csv", "b.svg", "--output", "b.svg"},
         "psk1207m plot: --output b.svg would replace the table b.svg"},
    };
    const std::string parameters = Folder.Read("PSK1207m.txt");
    for (const Case& c : cases) {
        const ProgramOutcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitCode, 2) << c.Says;
        EXPECT_EQ(outcome.Out, "") << c.Says;
        EXPECT_EQ(outcome.Err.rfind(c.Says, 0), 0u) << outcome.Err;
        EXPECT_EQ(Folder.Read("PSK1207m.txt"), parameters);
        EXPECT_EQ(Folder.Read("a.csv"), "a share's table");
        EXPECT_EQ(Folder.Read("b.svg"), "another share's table");
        EXPECT_TRUE(fs::is_symlink(Folder / "link.txt"));
        EXPECT_TRUE(fs::is_symlink(Folder / "link.pdf"));
        EXPECT_EQ(NewFiles(), (std::vector<std::string>{"a.csv", "b.svg", "link.pdf", "link.txt"}));
    }
}

// For a pipeline: standard output gets the PNG, byte for byte the file
// that --output FILE writes, and nothing else; the run waits for nothing.
TEST_F(CommandLineTest, OutputDashWritesThePictureToStandardOutputAlone) {
    Folder.Write("PSK1207m.txt", NoisyFile());
    const ProgramOutcome piped = Run({"--seed", "77", "--output", "-"});
    EXPECT_EQ(piped.ExitCode, 0) << piped.Err;
    EXPECT_EQ(piped.Err, "");
    EXPECT_EQ(NewFiles(), std::vector<std::string>{}) << "nothing written to the folder";
    ASSERT_EQ(Run({"--seed", "77", "--output", "file.png", "--no-wait"}).ExitCode, 0);
    EXPECT_EQ(piped.Out, Folder.Read("file.png"));

    // Its failures go to standard error too, and nothing waits for a key.
    const ProgramOutcome missing = Run({"--params", "missing.txt", "--output", "-"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_EQ(missing.Out, "");
    EXPECT_EQ(missing.Err, "file missing.txt not found\n");
}

// Arguments and file text repeated in messages reach the terminal with
// their control bytes escaped, on standard output and standard error alike.
TEST_F(CommandLineTest, MessagesEscapeControlBytes) {
    const std::string title = "x\x1b]0;PWNED\a";  // sets a terminal's title
    Folder.Write(title + ".txt", SampleWith({{33, "3\x1b[2J"}}));
    struct Case {
        std::vector<std::string> Args;
        std::string Shown;  // where it shows, escaped
    };
    const Case cases[] = {
        {{"--no-wait", "--params=" + title}, "file x\\x1B]0;PWNED\\x07 not found\n"},
        {{"--no-wait", "--params", title + ".txt"},
         "Error in file x\\x1B]0;PWNED\\x07.txt line number 33\n"},
        {{"--no-wait", "--params", title + ".txt"},
         "x\\x1B]0;PWNED\\x07.txt line 33: PhaseLevels must be 2, 4 or 8, found "
         "\"3\\x1B[2J\" (read as 3)\n"},
        {{"--no-wait", "--output", title + ".png"}, "picture written to x\\x1B]0;PWNED\\x07.png\n"},
        {{"--" + title},
         "psk1207m: unknown option '--x\\x1B]0;PWNED\\x07' (see psk1207m --help)\n"},
        {{"sweep", "--merge", title},
         "psk1207m sweep: --merge x\\x1B]0;PWNED\\x07: cannot read it: No such file or directory\n"},
        {{"sweep", "--params", "\x9b" + title}, "file \\x9Bx\\x1B]0;PWNED\\x07 not found\n"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = Run(c.Args);
        const std::string all = outcome.Out + outcome.Err;
        EXPECT_NE(all.find(c.Shown), std::string::npos) << all;
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [](char b) {
                                    const auto c = static_cast<unsigned char>(b);
                                    return (c < 0x20 && c != '\n') || c >= 0x7F;
                                }),
                  0)
            << all;
    }
}

// A failed write of any output is exit code 1, and so is output that only
// went to /dev/null because standard output was closed.
TEST_F(CommandLineTest, OutputThatCannotBeWrittenEndsWithCodeOne) {
    const std::vector<std::string> sweep = {"sweep", "--runs", "3", "--seed", "1"};
    const std::string tableLost = "psk1207m sweep: cannot write the table: Broken pipe\n";
    const std::string tableFull = "psk1207m sweep: cannot write the table: No space left on device\n";
    const std::string full = "psk1207m: cannot write to standard output: No space left on device\n";
    struct Case {
        std::vector<std::string> Args;
        bool Closed;       // standard output closed, as `>&-` does
        bool ReaderGone;   // a pipe that no one reads
        const char* File;  // or a file, /dev/full
        std::string Err;
    };
    const Case cases[] = {
        {sweep, true, false, nullptr,
         "psk1207m sweep: standard output is closed: the table has nowhere to go\n"},
        {{"sweep", "--merge", "a.csv"},
         true,
         false,
         nullptr,
         "psk1207m sweep: standard output is closed: the table has nowhere to go\n"},
        {sweep, false, true, nullptr, tableLost},
        {sweep, false, false, "/dev/full", tableFull},
        {{"--help"}, true, false, nullptr, "psk1207m: standard output is closed\n"},
        {{"--version"}, true, false, nullptr, "psk1207m: standard output is closed\n"},
        {{"--help"}, false, false, "/dev/full", full},
        {{"--version"}, false, false, "/dev/full", full},
        {{"sweep", "--help"}, false, false, "/dev/full", full},
    };
    for (const Case& c : cases) {
        ProgramStart start = Start(c.Args);
        start.CloseOutput = c.Closed;
        start.OutputReaderGone = c.ReaderGone;
        start.OutputFile = c.File;
        const ProgramOutcome outcome = RunProgram(start);
        EXPECT_EQ(outcome.Signal, 0) << c.Args[0] << " " << c.Err;
        EXPECT_EQ(outcome.ExitCode, 1) << c.Args[0] << " " << c.Err;
        EXPECT_EQ(outcome.Err, c.Err);
    }
    EXPECT_TRUE(NewFiles().empty());
}

// Every command checks at its end that standard output got its lines: a
// run whose "picture written to" line was lost ends with code 1 and one
// line saying so (the picture itself is complete), and so does a failed
// run, with its own code. A command that writes nothing there (a plot)
// has lost nothing.
TEST_F(CommandLineTest, LinesLostOnStandardOutputFailTheCommand) {
    const std::string full = "psk1207m: cannot write to standard output: No space left on device\n";
    ASSERT_EQ(Run({"sweep", "--runs", "3", "--seed", "1"}).ExitCode, 0);
    Folder.Write("a.csv", Run({"sweep", "--runs", "3", "--seed", "1"}).Out);
    struct Case {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Err;
        const char* Made;  // the file the command writes, or none
    };
    const Case cases[] = {
        {{"--seed", "1", "--no-wait"}, 1, full, "PSK1207m.png"},
        {{"--seed", "1", "--output", "p.png", "--no-wait"}, 1, full, "p.png"},
        // The console's line went nowhere, the reason only here.
        {{"--params", "missing.txt", "--no-wait"}, 1, full, nullptr},
        {{"plot", "a.csv", "--output", "f.svg"}, 0, "", "f.svg"},
        {{"plot", "--help"}, 1, full, nullptr},
    };
    for (const Case& c : cases) {
        for (const char* name : {"PSK1207m.png", "p.png", "f.svg"})
            fs::remove(Folder / name);
        ProgramStart start = Start(c.Args);
        start.OutputFile = "/dev/full";
        const ProgramOutcome outcome = RunProgram(start);
        EXPECT_EQ(outcome.Signal, 0) << c.Args[0];
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Args[0];
        EXPECT_EQ(outcome.Err, c.Err) << c.Args[0];
        if (c.Made) {
            EXPECT_TRUE(fs::is_regular_file(Folder / c.Made)) << c.Made;
        }
    }
}

// A standard output that takes nothing for a moment (a non-blocking pipe
// whose reader is behind) still gets the whole table: the write waits.
TEST_F(CommandLineTest, AFullNonBlockingStandardOutputGetsTheWholeTable) {
    const std::vector<std::string> sweep = {"sweep", "--runs", "3", "--seed", "1"};
    const ProgramOutcome plain = Run(sweep);
    ASSERT_EQ(plain.ExitCode, 0);
    ProgramStart start = Start(sweep);
    start.OutputFullAndNonBlocking = true;
    const ProgramOutcome outcome = RunProgram(start);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const std::size_t filler = outcome.Out.find_first_not_of('.');
    ASSERT_NE(filler, std::string::npos);
    EXPECT_GT(filler, 0u);
    EXPECT_EQ(outcome.Out.substr(filler), plain.Out);
}

// Under a limit of the address space that leaves too little for the run,
// the run ends with a line and exit code 1, never with an abort. Where the
// limits lie depends on the build: each is found by halving a range. Just
// below the least a run needs it fails late in the run. Just above the
// least the program can be loaded in, memory is short from the start, too
// short even for the exception that says so: every limit there is tried.
TEST_F(CommandLineTest, OutOfMemoryEndsWithALineAndCodeOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit";
#else
    const ProgramOutcome table = Run({"sweep", "--vary", "EbN0=-10..40:0.1", "--runs", "1",
                                      "--seed", "1", "--format", "json"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    Folder.Write("table.json", table.Out);
    struct Case {
        std::vector<std::string> Args;
        const char* Line;
        bool LateFailure;  // tried just below the least it needs (the figure
                           // module's failures to load have lines of their own)
    };
    const Case cases[] = {
        {{"--no-wait", "--output", "p.png", "--seed", "1"}, "psk1207m: out of memory\n", true},
        {{"sweep", "--runs", "50", "--seed", "1", "--jobs", "1"},
         "psk1207m sweep: out of memory\n", true},
        {{"plot", "table.json", "--output", "p.png"}, "psk1207m plot: out of memory\n", false},
    };
    // Before the command line is read, the line cannot name the command.
    const std::string early = "psk1207m: out of memory\n";
    constexpr rlim_t Step = rlim_t{16} << 10;
    constexpr rlim_t FineStep = rlim_t{4} << 10;
    for (const Case& c : cases) {
        const auto run = [&](rlim_t limit) {
            fs::remove(Folder / "p.png");
            ProgramStart start = Start(c.Args);
            start.AddressSpaceLimit = limit;
            return RunProgram(start);
        };
        const auto halve = [&](rlim_t low, rlim_t high, rlim_t step, auto enough) {
            while (high - low > step) {
                const rlim_t middle = (low + high) / 2 / step * step;
                (enough(run(middle)) ? high : low) = middle;
            }
            return high;
        };
        const rlim_t loads = halve(rlim_t{1} << 20, rlim_t{64} << 20, FineStep,
                                   [](const ProgramOutcome& o) { return o.ExitCode != 127; });
        std::vector<rlim_t> limits;
        for (rlim_t limit = loads; limit < loads + 40 * FineStep; limit += FineStep)
            limits.push_back(limit);
        if (c.LateFailure) {
            ASSERT_EQ(run(rlim_t{64} << 20).ExitCode, 0) << c.Line;
            const rlim_t enough = halve(rlim_t{1} << 20, rlim_t{64} << 20, Step,
                                        [](const ProgramOutcome& o) { return o.ExitCode == 0; });
            limits.push_back(enough - Step);
            limits.push_back(enough - 4 * Step);
        }
        bool named = false;
        for (const rlim_t limit : limits) {
            const ProgramOutcome outcome = run(limit);
            EXPECT_EQ(outcome.Signal, 0) << limit << " " << c.Line;
            EXPECT_EQ(outcome.ExitCode, 1) << limit << " " << c.Line;
            EXPECT_TRUE(outcome.Err == c.Line || outcome.Err == early) << limit << " " << outcome.Err;
            named = named || outcome.Err == c.Line;
            // Nothing half written stays behind.
            EXPECT_TRUE(NewFiles() == std::vector<std::string>{"table.json"}) << limit;
        }
        EXPECT_TRUE(named) << c.Line;
    }
#endif
}

// A share of 3 kB whose comment line is edited to promise the largest grid
// (1 803 600 points, 21 643 200 rows), its rows kept: refused as bad input
// by the command that read it, within a limit of memory that the grid's
// rows would pass many times over.
TEST_F(CommandLineTest, ATableThatPromisesTheLargestGridIsRefusedWithoutTheMemoryOfIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than any limit";
#else
    const ProgramOutcome share = Run({"sweep", "--vary", "EbN0=0..3", "--runs", "10", "--seed",
                                      "1", "--by-subcarrier", "--shard", "0/2"});
    ASSERT_EQ(share.ExitCode, 0) << share.Err;
    std::string hostile = share.Out;
    const auto edit = [&](const std::string& from, const std::string& to) {
        const std::size_t at = hostile.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        hostile.replace(at, from.size(), to);
    };
    edit("vary EbN0=0..3", "vary EbN0=-10..40:0.1 NoiseLevel=0..99 WindowStart=0..35");
    edit(" NoiseLevel=0 ", " ");
    edit(" WindowStart=10 ", " ");
    edit("\nEbN0,harmonic,", "\nEbN0,NoiseLevel,WindowStart,harmonic,");
    Folder.Write("hostile.csv", hostile);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"plot", "hostile.csv", "--output", "f.png"},
          std::vector<std::string>{"sweep", "--merge", "hostile.csv"}}) {
        ProgramStart start = Start(args);
        start.AddressSpaceLimit = rlim_t{256} << 20;
        const ProgramOutcome outcome = RunProgram(start);
        EXPECT_EQ(outcome.ExitCode, 2) << args[0];
        const std::string says = args[0] == "plot" ? "psk1207m plot: hostile.csv: " : "psk1207m sweep: --merge hostile.csv: ";
        EXPECT_EQ(outcome.Err, says + "not the table of a sweep or a share (line 51: missing (the "
                                      "comment line promises 21643200 rows, the file holds 48))\n");
    }
#endif
}

// The plot's failures: a file that cannot be created says why, as the
// picture's --output does (exit 1); more tables than a panel holds curves
// is bad input (exit 2), refused before the file is touched.
TEST_F(CommandLineTest, PlotFailuresSayWhyAndTooManyCurvesIsBadInput) {
    const ProgramOutcome table = Run({"sweep", "--vary", "PhaseLevels=2..8", "--runs", "2", "--seed", "1"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    Folder.Write("t.csv", table.Out);
    fs::create_symlink("/dev/full", Folder / "full.png");
    const std::string longName = std::string(252, 'n') + ".png";
    struct Case {
        std::string Output;
        std::string Err;
    };
    const Case cases[] = {
        {"no/f.png", "psk1207m plot: cannot create no/f.png: No such file or directory\n"},
        {longName, "psk1207m plot: cannot create " + longName + ": File name too long\n"},
        {"full.png", "psk1207m plot: cannot create full.png: not a regular file\n"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = Run({"plot", "t.csv", "--output", c.Output});
        EXPECT_EQ(outcome.ExitCode, 1) << c.Output;
        EXPECT_EQ(outcome.Err, c.Err);
    }
    std::vector<std::string> nine = {"plot", "--output", "f.png"};
    for (int t = 0; t < 9; ++t)
        nine.push_back("t.csv");
    const ProgramOutcome tooMany = Run(nine);
    EXPECT_EQ(tooMany.ExitCode, 2);
    EXPECT_EQ(tooMany.Err,
              "psk1207m plot: 9 curves in a panel, and a panel holds at most 8 (a curve per table)\n");
    EXPECT_FALSE(fs::exists(Folder / "f.png"));
}

// Without the figures' font (a fontconfig that finds none) no figure is
// drawn with boxes for its minus signs: the failure is said, exit 1, and the
// sweep's table still goes out.
TEST_F(CommandLineTest, AFigureWithoutItsFontFailsAndTheTableIsStillWritten) {
    Folder.Write("empty.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const std::vector<std::string> sweep = {"sweep", "--runs", "2", "--seed", "1"};
    const ProgramOutcome plain = Run(sweep);
    ASSERT_EQ(plain.ExitCode, 0) << plain.Err;
    Folder.Write("t.csv", plain.Out);
    const std::string missing = "cannot draw the figure: the figures' font DejaVu Sans is missing";
    for (const char* figure : {"f.png", "f.svg", "f.pdf"}) {
        std::vector<std::string> withPlot = sweep;
        withPlot.insert(withPlot.end(), {"--plot", figure});
        ProgramStart start = Start(withPlot);
        start.Environment["FONTCONFIG_FILE"] = (Folder / "empty.conf").string();
        const ProgramOutcome swept = RunProgram(start);
        EXPECT_EQ(swept.ExitCode, 1) << figure;
        EXPECT_EQ(swept.Out, plain.Out) << figure;
        EXPECT_EQ(swept.Err.rfind("psk1207m sweep: " + missing, 0), 0u) << swept.Err;

        start = Start({"plot", "t.csv", "--output", figure});
        start.Environment["FONTCONFIG_FILE"] = (Folder / "empty.conf").string();
        const ProgramOutcome plotted = RunProgram(start);
        EXPECT_EQ(plotted.ExitCode, 1) << figure;
        EXPECT_EQ(plotted.Err.rfind("psk1207m plot: " + missing, 0), 0u) << plotted.Err;
        EXPECT_FALSE(fs::exists(Folder / figure)) << figure;
    }
}

TEST_F(CommandLineTest, TheRecordedSeedDrawsTheSamePictureAgain) {
    Folder.Write("PSK1207m.txt", NoisyFile());
    // Unseeded: the seed comes from the clock and is recorded.
    ASSERT_EQ(Run({"--no-wait", "--output", "clock.png"}).ExitCode, 0);
    PngFile first;
    ASSERT_TRUE(ReadPng((Folder / "clock.png").string(), first));
    const std::string seed = TextEntry(first, "Seed");
    ASSERT_FALSE(seed.empty());

    ASSERT_EQ(Run({"--no-wait", "--output", "again.png", "--seed", seed}).ExitCode, 0);
    ASSERT_EQ(Run({"--no-wait", "--output", "third.png", "--seed", seed}).ExitCode, 0);
    EXPECT_EQ(ReadFile(Folder / "clock.png"), ReadFile(Folder / "again.png"));
    EXPECT_EQ(ReadFile(Folder / "again.png"), ReadFile(Folder / "third.png"));

    // Another seed draws another picture.
    const std::string other = std::to_string((std::stoul(seed) + 1) % 4294967296u);
    ASSERT_EQ(Run({"--no-wait", "--output", "other.png", "--seed", other}).ExitCode, 0);
    PngFile second;
    ASSERT_TRUE(ReadPng((Folder / "other.png").string(), second));
    EXPECT_NE(first.Rows, second.Rows);
}

TEST_F(CommandLineTest, ASeedWithReceiverNoiseDrawsTheSamePictureAgain) {
    const auto picture = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"--no-wait", "--seed", "5", "--output", name};
        args.insert(args.end(), more.begin(), more.end());
        EXPECT_EQ(Run(args).ExitCode, 0) << name;
        PngFile png;
        EXPECT_TRUE(ReadPng((Folder / name).string(), png)) << name;
        return png;
    };
    const PngFile noisy = picture("noisy.png", {"--ebn0", "6"});
    picture("again.png", {"--ebn0=6"});
    EXPECT_EQ(ReadFile(Folder / "noisy.png"), ReadFile(Folder / "again.png"));
    EXPECT_EQ(TextEntry(noisy, "EbN0"), "6");
    EXPECT_EQ(TextEntry(noisy, "Seed"), "5");

    const PngFile quiet = picture("quiet.png", {});
    EXPECT_NE(quiet.Rows, noisy.Rows);
    EXPECT_EQ(quiet.Text.size() + 1, noisy.Text.size());
    EXPECT_EQ(TextEntry(quiet, "EbN0"), "");
}

TEST_F(CommandLineTest, SeedFiveFourEightNineIsTheStandardGeneratorsDraws) {
    // The draws of std::mt19937's standard sequence through the mapping
    // (its values are checked by hand in the model's tests), handed to the
    // model through a script: the program's picture must be that one.
    Folder.Write("PSK1207m.txt", NoisyFile());
    ASSERT_EQ(Run({"--no-wait", "--seed", "5489"}).ExitCode, 0);
    PngFile png;
    ASSERT_TRUE(ReadPng((Folder / "PSK1207m.png").string(), png));

    const ModelParams params{3, 1, 8, 1, 0, 45, 10, 5, 8, 0};
    for (const ParameterEntry& entry : ListParameters(params))
        ASSERT_EQ(TextEntry(png, entry.Name), entry.Value) << entry.Name;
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
         "\"x\\x1B[2J\"; value lines are lines 20, 26, 33, 43, 52, 56, 61, 70, 76 and 85: was a "
         "line added or removed above line 52?\n"},
        {SampleWith({{70, ""}}), 1, "Error in file p.txt line number 70\n",
         "p.txt line 70: EchoDelay must be 3 to 20, found an empty line\n"},
        {SampleWith({{20, " 1 PhaseMode"}}), 1, "Error in file p.txt line number 20\n",
         "p.txt line 20: PhaseMode must be 0 to 3, found \" 1\"; a value line must begin with "
         "its digits\n"},
        {SampleWith({{61, "369"}}), 1, "Error in file p.txt line number 61\n",
         "p.txt line 61: \"369\" is read as 36 (only the first digits count)\n"
         "p.txt line 61: WindowStart must be 0 to 35, found \"369\" (read as 36)\n"},
        {lineFeedsOnly, 1, "Error in file p.txt line number 20\n",
         "p.txt: its lines end in LF alone; lines must end in CR or CR LF (convert with: sed -i "
         "'s/\\r*$/\\r/' p.txt)\n"},
        // A build file picked up by "for f in *.txt": no advice that would
        // damage it.
        {"cmake_minimum_required(VERSION 3.25)\nproject(x)\n" + std::string(40, '\n') +
             "add_subdirectory(src)\n",
         1, "Error in file p.txt line number 20\n",
         "p.txt: does not look like a parameter file, which holds ten numbers among lines of "
         "text (on lines 20, 26, 33, 43, 52, 56, 61, 70, 76 and 85)\n"},
        // Run-on numbers are a warning only: the run goes on with what was read.
        {SampleWith({{56, "100"}, {26, "1.5 frames"}}), 0, "picture written to PSK1207m.png",
         "p.txt line 26: \"1.5\" is read as 1 (only the first digits count)\n"
         "p.txt line 56: \"100\" is read as 10 (only the first digits count)\n"},
        {SampleWith({}), 0, "picture written to PSK1207m.png", ""},
    };
    for (const Case& c : cases) {
        Folder.Write("p.txt", c.Contents);
        // Not --no-wait: the details come with the usual key wait, which the
        // newline ends.
        const ProgramOutcome outcome = Run({"--params", "p.txt"}, "\n");
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Console;
        EXPECT_EQ(outcome.Err, c.Err);
        EXPECT_NE(outcome.Out.find(c.Console), std::string::npos) << outcome.Out;
        fs::remove(Folder / "PSK1207m.png");
    }
}

TEST_F(CommandLineTest, AProgramCopiedAwayFromItsModulesStillTakesItsOptions) {
    // The command line and the sweep are the program's own: only the window
    // is a module.
    const fs::path copy = Folder / "copy";
    fs::copy_file(PSK_PROGRAM_PATH, copy);
    const auto runCopy = [&](std::vector<std::string> args, std::string input) {
        ProgramStart start = Start(std::move(args), std::move(input));
        start.Program = copy.string();
        return RunProgram(start);
    };
    const ProgramOutcome version = runCopy({"--version"}, "");
    EXPECT_EQ(version.ExitCode, 0) << version.Err;
    EXPECT_EQ(version.Out, std::string("psk1207m ") + PSK_VERSION + "\n");
    const ProgramOutcome sweep = runCopy({"sweep", "--runs", "2", "--seed", "1"}, "");
    EXPECT_EQ(sweep.ExitCode, 0) << sweep.Err;
    EXPECT_EQ(sweep.Out.rfind("# psk1207m ", 0), 0u) << sweep.Out;
    const ProgramOutcome plain = runCopy({}, "\n");
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_TRUE(fs::exists(Folder / "PSK1207m.png"));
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
    Folder.Write(
        "PSK1207m.txt",
        SampleWith(
            {{20, "3"}, {26, "1"}, {33, "8"}, {43, "1"}, {56, "99"}, {61, "20"}, {76, "15"}}));
    int marked = 0;
    for (const char* seed : {"11", "12", "4294967295"}) {
        const ProgramOutcome sweep = Run({"sweep", "--runs", "1", "--seed", seed});
        ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
        const auto rows = TableRows(sweep.Out);
        ASSERT_EQ(rows.size(), 1u) << sweep.Out;
        ASSERT_EQ(rows[0][1], "1");   // runs
        ASSERT_EQ(rows[0][2], "36");  // symbols

        ASSERT_EQ(Run({"--seed", seed, "--no-wait", "--output", "p.png"}).ExitCode, 0);
        PngFile png;
        ASSERT_TRUE(ReadPng((Folder / "p.png").string(), png));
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
    Folder.Write("PSK1207m.txt", SampleWith({{20, "3"}, {43, "1"}, {56, "60"}, {76, "9"}}));
    const std::vector<std::string> sweep = {"sweep",  "--runs",          "3000", "--seed", "77",
                                            "--vary", "PhaseLevels=2..8"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = sweep;
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    };
    const ProgramOutcome one = with({"--jobs", "1"});
    const ProgramOutcome eight = with({"--jobs", "8"});
    ASSERT_EQ(one.ExitCode, 0) << one.Err;
    EXPECT_EQ(one.Out, eight.Out);
    EXPECT_EQ(TableRows(one.Out).size(), 3u);  // 2, 4 and 8 levels

    Folder.Write("share0.csv", with({"--shard", "0/2"}).Out);
    Folder.Write("share1.csv", with({"--shard", "1/2"}).Out);
    const ProgramOutcome merged = Run({"sweep", "--merge", "share1.csv", "share0.csv"});
    ASSERT_EQ(merged.ExitCode, 0) << merged.Err;
    EXPECT_EQ(merged.Out, one.Out);
}

TEST_F(CommandLineTest, ASweepOfAFieldWithoutEffectSaysSoAndGoesOn) {
    // The sample has EchoGain 0.
    const ProgramOutcome outcome = Run({"sweep", "--vary", "NoiseLevel=0..2", "--runs", "2"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Err,
              "psk1207m sweep: NoiseLevel has no effect while EchoGain is 0: the noise term "
              "reaches the receiver only through the echo\n");
    EXPECT_NE(outcome.Out.find("\n2,2,72,"), std::string::npos) << outcome.Out;
}

// Every varied field without effect gets its line, those of one cause
// together: the echo's before the frame modulation's, whatever the order
// of --vary.
TEST_F(CommandLineTest, ASweepOfFieldsWithoutEffectSaysSoForEachGroupedByCause) {
    Folder.Write("still.txt", SampleWith({{26, "0"}}));
    const ProgramOutcome outcome =
        Run({"sweep", "--params", "still.txt", "--vary", "RandomSymbols=0,1", "--vary",
             "EchoExtraDelay=0,1", "--vary", "NoiseLevel=0,1", "--runs", "1"});
    EXPECT_EQ(outcome.ExitCode, 0);
    EXPECT_EQ(outcome.Err,
              "psk1207m sweep: NoiseLevel has no effect while EchoGain is 0: the noise term "
              "reaches the receiver only through the echo\n"
              "psk1207m sweep: EchoExtraDelay has no effect while EchoGain is 0: there is no echo\n"
              "psk1207m sweep: RandomSymbols has no effect while FrameModulation is 0: the phases "
              "never change\n");
}

TEST_F(CommandLineTest, BadSweepsEndWithOneLineAndNoTable) {
    Folder.Write("bad.txt", SampleWith({{61, "36"}}));
    // Read as the parameter file is: a named pipe that nobody writes to, or
    // a device, is no table and must not hold the merge.
    ASSERT_EQ(mkfifo((Folder / "pipe.csv").c_str(), 0600), 0);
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
        {{"sweep", "--merge", "pipe.csv"}, 2, "--merge pipe.csv: cannot read it"},
        {{"sweep", "--merge", "/dev/zero"}, 2, "--merge /dev/zero: cannot read it"},
        {{"sweep", "--ebn0", "abc"}, 2,
         "psk1207m sweep: --ebn0: 'abc' is not a number from -10 to 40 in steps of 0.1"},
        {{"sweep", "--ebn0", "40.5"}, 2, "'40.5' is not a number from -10 to 40"},
        {{"sweep", "--decision", "foo"}, 2,
         "psk1207m sweep: --decision: 'foo' is not quantised, exact or nearest"},
        {{"sweep", "--decision", "exact,nearest,exact"}, 2,
         "--decision: 'exact,nearest,exact' is not quantised, exact or nearest, or a list of "
         "them with each once"},
        {{"sweep", "--decision", "exact,"}, 2, "--decision: 'exact,' is not"},
        {{"sweep", "--target", "0"}, 2, "--target: '0' is not a rate above 0 and below 1"},
        {{"sweep", "--target", "1e-3x"}, 2, "--target: '1e-3x' is not a rate"},
        {{"sweep", "--merge", "missing.csv", "--loss", "l.csv"}, 2,
         "--merge takes no --loss: the losses' intervals need the groups of runs"},
        {{"sweep", "--decision", "exact,nearest", "--plot-rate", "bit"}, 2,
         "--plot-rate bit: only the nearest decision counts bits"},
        {{"sweep", "--decision", "exact,nearest", "--vary", "EbN0=0..4", "--loss", "PSK1207m.txt"},
         2, "--loss PSK1207m.txt: the name must end in .csv or .json"},
        {{"sweep", "--ebn0", "3", "--vary", "EbN0=0..4"}, 2, "--ebn0 and --vary EbN0 both"},
        {{"sweep", "--vary", "EbN0=-20..-11"}, 2,
         "--vary EbN0=-20..-11: -20 is not accepted (EbN0 takes -10 to 40 in steps of 0.1)"},
        {{"sweep", "--plot", "x.gif"}, 2, "--plot x.gif: the name must end in .png, .svg or .pdf"},
        {{"sweep", "--format", "xml"}, 2, "--format: 'xml' is not csv or json"},
        {{"sweep", "--plot-style", "pie"}, 2, "--plot-style: 'pie' is not curves or map"},
        {{"sweep", "--plot-rate", "byte"}, 2, "--plot-rate: 'byte' is not symbol or bit"},
        {{"sweep", "--plot-rate", "bit", "--decision", "exact"}, 2,
         "--plot-rate bit: only the nearest decision counts bits"},
        {{"plot", "missing.csv", "--output", "x.png"}, 2, "psk1207m plot: missing.csv: cannot read it"},
        {{"plot", "--output", "x.png"}, 2, "psk1207m plot: no table"},
        {{"sweep", "--merge", "missing.csv", "--ebn0", "3"}, 2, "--merge takes no --ebn0"},
        // The stopping rule: its numbers, and what it goes with.
        {{"sweep", "--errors", "0", "--max-runs", "10"}, 2,
         "--errors: '0' is not a number from 1 to 1000000000"},
        {{"sweep", "--errors", "5", "--max-runs", "1000000001"}, 2,
         "--max-runs: '1000000001' is not a number from 1 to 1000000000"},
        {{"sweep", "--errors", "5", "--max-runs", "10", "--min-runs", "x"}, 2,
         "--min-runs: 'x' is not a number"},
        {{"sweep", "--errors", "5"}, 2, "--errors 5: give --max-runs R too"},
        {{"sweep", "--errors", "5", "--runs", "100", "--max-runs", "10"}, 2,
         "--runs 100 and --errors 5: with a stopping rule --max-runs R caps"},
        {{"sweep", "--max-runs", "10"}, 2, "--max-runs 10: goes with --errors N"},
        {{"sweep", "--min-runs", "10", "--runs", "50"}, 2, "--min-runs 10: goes with --errors N"},
        {{"sweep", "--errors", "5", "--max-runs", "100", "--min-runs", "101"}, 2,
         "--min-runs 101 is more than --max-runs 100"},
        {{"sweep", "--plan"}, 2, "--plan goes with --errors N"},
        {{"sweep", "--errors", "5", "--max-runs", "100", "--plan", "--plot", "x.png"}, 2,
         "--plan takes no --plot: it writes no table"},
        {{"sweep", "--errors", "5", "--max-runs", "100", "--plan", "--shard", "0/2"}, 2,
         "--plan takes no --shard"},
        {{"sweep", "--merge", "missing.csv", "--errors", "3"}, 2, "--merge takes no --errors"},
        {{"sweep", "--merge", "missing.csv", "--max-runs", "3"}, 2, "--merge takes no --max-runs"},
        {{"sweep", "--params", "missing.txt"}, 1, "file missing.txt not found"},
        {{"sweep", "--params", "bad.txt"}, 1, "Error in file bad.txt line number 61"},
    };
    for (const Case& c : cases) {
        const ProgramOutcome outcome = Run(c.Args);  // an open input: a wait would hang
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

// The first line of the docs page `page` that begins with `start`, as the
// arguments of the program it runs (no quotes in these examples).
std::vector<std::string> DocumentedCommand(const char* page, const std::string& start) {
    const std::string text = ReadFile(fs::path(PSK_SOURCE_DIR) / "docs" / page);
    const std::size_t at = text.find("\n" + start);
    EXPECT_NE(at, std::string::npos) << page << ": " << start;
    if (at == std::string::npos) return {};
    std::string line = text.substr(at + 1 + 4, text.find('\n', at + 1) - at - 1 - 4);
    std::vector<std::string> args;
    for (std::size_t word = 0; word < line.size();) {
        const std::size_t blank = std::min(line.find(' ', word), line.size());
        args.push_back(line.substr(word, blank - word));
        word = blank + 1;
    }
    EXPECT_EQ(args.front(), "psk1207m");
    args.erase(args.begin());
    return args;
}

// The examples of docs/pictures.md and docs/sweeps.md as written: --set
// gives exactly what the parameter file with those values gives, and a
// picture records them.
TEST_F(CommandLineTest, SetDrawsAndSweepsWhatTheEditedFileDoes) {
    const std::vector<std::string> picture =
        DocumentedCommand("pictures.md", "    psk1207m --set PhaseLevels=8 --set EchoGain=3");
    ASSERT_EQ(Run(picture).ExitCode, 0);
    Folder.Write("edited.txt", SampleWith({{33, "8"}, {76, "3"}}));
    ASSERT_EQ(Run({"--params", "edited.txt", "--seed", "7", "--output", "edited.png", "--no-wait"})
                  .ExitCode,
              0);
    EXPECT_EQ(Folder.Read("echo.png"), Folder.Read("edited.png"));
    PngFile png;
    ASSERT_TRUE(ReadPng((Folder / "echo.png").string(), png));
    EXPECT_EQ(TextEntry(png, "PhaseLevels"), "8");
    EXPECT_EQ(TextEntry(png, "EchoGain"), "3");

    // --set over the file's value, and --ebn0 as the shorthand it is.
    ASSERT_EQ(Run({"--params", "edited.txt", "--set", "EchoGain=0", "--set", "EbN0=12.5", "--seed",
                   "9", "--output", "set.png", "--no-wait"})
                  .ExitCode,
              0);
    Folder.Write("eight.txt", SampleWith({{33, "8"}}));
    ASSERT_EQ(Run({"--params", "eight.txt", "--ebn0", "12.5", "--seed", "9", "--output", "ebn0.png",
                   "--no-wait"})
                  .ExitCode,
              0);
    EXPECT_EQ(Folder.Read("set.png"), Folder.Read("ebn0.png"));

    const std::vector<std::string> sweep =
        DocumentedCommand("sweeps.md", "    psk1207m sweep --set PhaseLevels=2 --set EchoGain=0");
    const ProgramOutcome set = Run(sweep);
    ASSERT_EQ(set.ExitCode, 0) << set.Err;
    Folder.Write("dbpsk.txt", SampleWith({{33, "2"}, {76, "0"}}));
    const ProgramOutcome edited = Run(
        {"sweep", "--params", "dbpsk.txt", "--vary", "EbN0=0..10", "--runs", "2000", "--seed", "1"});
    ASSERT_EQ(edited.ExitCode, 0) << edited.Err;
    EXPECT_EQ(set.Out, edited.Out);
    EXPECT_NE(set.Out.find(" PhaseLevels=2 "), std::string::npos) << set.Out;
}

// The example of docs/sweeps.md as written: the picture it draws is of a
// seed that the sweep's JSON table lists as a run that erred, and it marks
// errors in the ERRORS band.
TEST_F(CommandLineTest, APictureOfAnErrorSeedOfTheJsonTableMarksErrors) {
    const ProgramOutcome sweep = Run(DocumentedCommand(
        "sweeps.md", "    psk1207m sweep --set NoiseLevel=30 --set EchoGain=3 --runs 1000"));
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    const std::vector<std::string> picture = DocumentedCommand(
        "sweeps.md", "    psk1207m --set NoiseLevel=30 --set EchoGain=3 --seed ");
    ASSERT_GE(picture.size(), 6u);
    const std::string seed = picture[5];
    const std::size_t list = sweep.Out.find("\"error_seeds\": [");
    ASSERT_NE(list, std::string::npos) << sweep.Out;
    const std::string seeds = sweep.Out.substr(list, sweep.Out.find(']', list) - list);
    EXPECT_NE(seeds.find(" " + seed + ","), std::string::npos) << seeds;
    EXPECT_NE(seeds.find("[13, 80, 106, "), std::string::npos) << seeds;  // as the page says

    ASSERT_EQ(Run(picture).ExitCode, 0);
    PngFile png;
    ASSERT_TRUE(ReadPng((Folder / "erred.png").string(), png));
    EXPECT_EQ(TextEntry(png, "Seed"), seed);
    int marks = 0;
    for (int x = PlotLeft + 1; x < PlotRight; ++x)
        marks += png.Rows[PlotTop + ErrorMarkRow][x] == ColourWhite;
    EXPECT_GT(marks, 0);
}

// The indented block of the docs page `page` that follows the line that
// begins with `after` (the first indented lines after a paragraph of text),
// without the indent, each line ending in LF.
std::string DocumentedOutput(const char* page, const std::string& after) {
    const std::string text = ReadFile(fs::path(PSK_SOURCE_DIR) / "docs" / page);
    std::size_t at = text.find("\n" + after);
    EXPECT_NE(at, std::string::npos) << page << ": " << after;
    if (at == std::string::npos) return {};
    at = text.find("\n\n    ", text.find("\n\n", at + 1) + 2);
    std::string block;
    for (std::size_t line = at + 2; text.compare(line, 4, "    ") == 0;) {
        const std::size_t end = text.find('\n', line);
        block += text.substr(line + 4, end - line - 4) + "\n";
        line = end + 1;
    }
    return block;
}

// The lines of `table` with only the first `columns` cells of each.
std::string FirstColumns(const std::string& table, int columns) {
    std::string cut;
    for (std::size_t line = 0; line < table.size();) {
        const std::size_t end = table.find('\n', line);
        std::size_t stop = line;
        for (int c = 0; c < columns && stop <= end; ++c)
            stop = std::min(table.find(',', stop), end) + 1;
        cut += table.compare(line, 1, "#") == 0 ? table.substr(line, end + 1 - line)
                                                : table.substr(line, stop - 1 - line) + "\n";
        line = end + 1;
    }
    return cut;
}

// The stopping rule's examples of docs/sweeps.md as written: the table's
// first nine columns as the page shows them, and the plan's runs and where
// they come from (its seconds are the machine's).
TEST_F(CommandLineTest, TheStoppingExamplesOfTheSweepsPageWriteWhatItShows) {
    const std::string start =
        "    psk1207m sweep --set PhaseMode=3 --set RandomSymbols=1 --set EchoGain=0 --vary "
        "EbN0=0..12:3 --decision nearest --errors 100 --max-runs 200000 --seed 1";
    const ProgramOutcome sweep = Run(DocumentedCommand("sweeps.md", start + "\n"));
    ASSERT_EQ(sweep.ExitCode, 0) << sweep.Err;
    EXPECT_EQ(FirstColumns(sweep.Out, 9), DocumentedOutput("sweeps.md", start + "\n"));

    const ProgramOutcome plan = Run(DocumentedCommand("sweeps.md", start + " --plan"));
    ASSERT_EQ(plan.ExitCode, 0) << plan.Err;
    const std::string shown = DocumentedOutput("sweeps.md", start + " --plan");
    // The points' lines, then the line of the whole: the same runs, some
    // seconds, the threads.
    const auto lastFrom = [](const std::string& text) { return text.rfind('\n', text.size() - 2) + 1; };
    const std::size_t ran = lastFrom(plan.Out);
    const std::size_t told = lastFrom(shown);
    EXPECT_EQ(FirstColumns(plan.Out.substr(0, ran), 3), FirstColumns(shown.substr(0, told), 3));
    EXPECT_EQ(plan.Out.substr(ran, plan.Out.find(" about ", ran) - ran),
              shown.substr(told, shown.find(" about ", told) - told));
    EXPECT_NE(plan.Out.find(" s on 4 threads\n"), std::string::npos) << plan.Out;
    // The engine's 4 threads share a point's blocks once the other points
    // are done, so the whole takes a quarter of the points' seconds, not
    // the longest point's (which here is nearly all of them). The seconds
    // are written to 3 digits.
    double pointsSeconds = 0;
    for (std::size_t line = plan.Out.find('\n') + 1; line < ran;
         line = plan.Out.find('\n', line) + 1) {
        if (plan.Out.compare(line, 5, "EbN0,") == 0) continue;
        pointsSeconds += std::stod(plan.Out.substr(plan.Out.rfind(',', plan.Out.find('\n', line)) + 1));
    }
    const std::size_t about = plan.Out.find(" about ", ran) + 7;
    EXPECT_NEAR(std::stod(plan.Out.substr(about)), pointsSeconds / 4, 0.02 * pointsSeconds / 4)
        << plan.Out;
}

// The rows of a sweep's table as maps from its column names to the cells.
std::vector<std::map<std::string, std::string>> NamedTableRows(const std::string& table) {
    // One line more in front makes the header the first of TableRows.
    const std::vector<std::string> names = TableRows("\n" + table).at(0);
    std::vector<std::map<std::string, std::string>> rows;
    for (const std::vector<std::string>& cells : TableRows(table)) {
        if (cells.size() != names.size()) continue;  // the empty line after the last
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < names.size(); ++c)
            row[names[c]] = cells[c];
        rows.push_back(std::move(row));
    }
    return rows;
}

// The README's worked example as written, with a fifth of its runs and
// without its figures: the quantised decision leaves symbols undecided,
// the others none; the nearest decision's bit error rate lies on its
// theory; and each loss the README states lies within the interval of the
// losses these runs, the first fifth of its own, find.
TEST_F(CommandLineTest, TheReadmesWorkedExampleShowsWhatItSays) {
    const std::string readme = ReadFile(fs::path(PSK_SOURCE_DIR) / "README.md");
    const std::size_t loop = readme.find("\n    for m in 2 4 8; do\n");
    ASSERT_NE(loop, std::string::npos);
    const std::size_t start = readme.find("psk1207m sweep --params m$m.txt", loop);
    ASSERT_NE(start, std::string::npos);
    std::string line = readme.substr(start, readme.find("\n    done\n", start) - start);
    for (std::size_t at; (at = line.find("\\\n")) != std::string::npos;)
        line.erase(at, 2);
    std::vector<std::string> written;
    for (std::size_t word = 0; word < line.size();) {
        const std::size_t blank = std::min(line.find(' ', word), line.size());
        if (blank > word) written.push_back(line.substr(word, blank - word));
        word = blank + 1;
    }
    ASSERT_GE(written.size(), 4u);
    ASSERT_EQ(written[written.size() - 2], ">");
    written.resize(written.size() - 2);  // "> m$m.csv"
    written.erase(written.begin());      // "psk1207m"

    // The losses as the README's table states them: quantised against
    // exact, against nearest, exact against nearest, for M = 2, 4 and 8.
    const std::size_t table = readme.find("| M | quantised against exact |");
    ASSERT_NE(table, std::string::npos);
    std::map<std::string, double> stated;  // "M decision reference"
    const char* pairs[3] = {"quantised exact", "quantised nearest", "exact nearest"};
    std::size_t row = readme.find('\n', readme.find('\n', table) + 1) + 1;
    for (int r = 0; r < 3; ++r, row = readme.find('\n', row) + 1) {
        std::string text = readme.substr(row, readme.find('\n', row) - row);
        for (std::size_t at; (at = text.find("\u2212")) != std::string::npos;)
            text.replace(at, std::string("\u2212").size(), "-");
        const std::string m = text.substr(2, 1);
        std::size_t cell = text.find('|', 2);
        for (const char* pair : pairs) {
            stated[m + " " + pair] = std::stod(text.substr(cell + 2));
            cell = text.find('|', cell + 1);
        }
    }
    ASSERT_EQ(stated.size(), 9u);

    for (const char* m : {"2", "4", "8"}) {
        SCOPED_TRACE(std::string("M = ") + m);
        Folder.Write(std::string("m") + m + ".txt", SampleWith({{20, "3"}, {33, m}, {43, "1"}}));
        std::vector<std::string> args;
        for (std::string arg : written) {
            for (std::size_t at; (at = arg.find("$m")) != std::string::npos;)
                arg.replace(at, 2, m);
            args.push_back(arg);
        }
        const auto runs = std::find(args.begin(), args.end(), "--runs");
        ASSERT_NE(runs, args.end());
        *(runs + 1) = "20000";
        const auto plot = std::find(args.begin(), args.end(), "--plot");
        ASSERT_NE(plot, args.end());
        args.erase(plot, plot + 2);
        const ProgramOutcome swept = Run(args);
        ASSERT_EQ(swept.ExitCode, 0) << swept.Err;
        std::map<std::string, std::map<std::string, std::string>> at;  // "EbN0 decision"
        for (const auto& cells : NamedTableRows(swept.Out))
            at[cells.at("EbN0") + " " + cells.at("decision")] = cells;
        ASSERT_EQ(at.size(), 21u * 3u) << swept.Out;
        // Two levels: the quantised rule's 6 777 undecided symbols of the
        // README's runs at 8 dB, a fifth of them here.
        if (std::string(m) == "2") {
            EXPECT_NEAR(std::stoi(at.at("8 quantised").at("undecided")), 6777 / 5.0, 6777 / 25.0);
        }
        EXPECT_EQ(at.at("8 exact").at("undecided"), "0");
        EXPECT_EQ(at.at("8 nearest").at("undecided"), "0");
        const auto& nearest = at.at("8 nearest");
        const double low = std::stod(nearest.at("bit_error_rate_low"));
        const double high = std::stod(nearest.at("bit_error_rate_high"));
        EXPECT_NEAR(std::stod(nearest.at("bit_theory")), (low + high) / 2, high - low);

        const std::string losses = Folder.Read(std::string("m") + m + "-loss.csv");
        int found = 0;
        for (const auto& loss : NamedTableRows(losses)) {
            const std::string key = std::string(m) + " " + loss.at("decision") + " " + loss.at("reference");
            ASSERT_TRUE(stated.count(key)) << key;
            const double value = std::stod(loss.at("loss_db"));
            const double width = std::stod(loss.at("loss_db_high")) - std::stod(loss.at("loss_db_low"));
            // The interval's whole width about the loss: about four of its
            // standard errors, and 0.01 dB for the rounding of both.
            EXPECT_NEAR(stated.at(key), value, width + 0.01) << key;
            ++found;
        }
        EXPECT_EQ(found, 3);
        // docs/sweeps.md shows M = 8's table of losses: the line this sweep
        // writes but for its runs, and the losses the README states.
        if (std::string(m) != "8") continue;
        const std::string docs = ReadFile(fs::path(PSK_SOURCE_DIR) / "docs" / "sweeps.md");
        std::string comment = losses.substr(0, losses.find('\n'));
        comment.replace(comment.find(", runs 20000,"), 13, ", runs 100000,");
        EXPECT_NE(docs.find("\n    " + comment + "\n"), std::string::npos) << comment;
        const std::size_t shown = docs.find("\n    decision,reference,decision_db,");
        ASSERT_NE(shown, std::string::npos);
        const std::string block = docs.substr(shown, docs.find("\n\n", shown) - shown);
        for (const char* pair : pairs) {
            std::string rule = pair;
            rule.replace(rule.find(' '), 1, ",");
            const std::size_t at = block.find("\n    " + rule + ",");
            ASSERT_NE(at, std::string::npos) << pair;
            std::size_t cell = at;
            for (int comma = 0; comma < 4; ++comma)
                cell = block.find(',', cell + 1);
            EXPECT_EQ(std::stod(block.substr(cell + 1)), stated.at(std::string("8 ") + pair)) << pair;
        }
    }
}

// The README's example of fading and a frequency offset as written, with a
// quarter or a tenth of its runs and without its figure: block fading's
// rates lie on the theory and fall on; a moving gain ends in a floor above
// the approximate theory, its only one; an offset makes errors where its
// turn reaches the decision boundary; and docs/phase-plane-offset.png is
// the picture its third command draws.
TEST_F(CommandLineTest, TheReadmesFadingAndOffsetExampleShowsWhatItSays) {
    Folder.Write("random.txt", SampleWith({{20, "3"}, {43, "1"}}));
    const auto fewer = [](std::vector<std::string> args, const std::string& runs) {
        const auto at = std::find(args.begin(), args.end(), "--runs");
        EXPECT_NE(at, args.end());
        if (at != args.end()) *(at + 1) = runs;
        const auto plot = std::find(args.begin(), args.end(), "--plot");
        if (plot != args.end()) args.erase(plot, plot + 2);
        return args;
    };
    const auto rate = [](const std::map<std::string, std::string>& row) {
        return std::stod(row.at("error_rate"));
    };

    std::vector<std::string> fading = DocumentedCommand(
        "../README.md", "    psk1207m sweep --params random.txt --set Fading=rayleigh");
    ASSERT_GE(fading.size(), 4u);
    fading.resize(fading.size() - 2);  // "> fading.csv"
    const ProgramOutcome faded = Run(fewer(fading, "5000"));
    ASSERT_EQ(faded.ExitCode, 0) << faded.Err;
    std::map<std::string, std::map<std::string, std::string>> at;  // "EbN0 Doppler M"
    for (const auto& row : NamedTableRows(faded.Out))
        at[row.at("EbN0") + " " + row.at("Doppler") + " " + row.at("PhaseLevels")] = row;
    ASSERT_EQ(at.size(), 9u * 3u * 2u) << faded.Out;
    for (const auto& [point, row] : at) {
        const bool block = row.at("Doppler") == "0";
        EXPECT_EQ(row.at("theory").empty(), !block) << point;
        EXPECT_EQ(row.at("theory_approx").empty(), block) << point;
    }
    for (const char* m : {"2", "4"}) {
        const std::string M = std::string(" ") + m;
        // One gain ties a run's decisions together: the table's interval over
        // runs, widened by half (about 99.9 %), holds the theory.
        for (const char* db : {"0", "10", "20"}) {
            const auto& row = at.at(std::string(db) + " 0" + M);
            const double low = std::stod(row.at("error_rate_low"));
            const double high = std::stod(row.at("error_rate_high"));
            EXPECT_NEAR(std::stod(row.at("theory")), (low + high) / 2, high - low) << db << M;
        }
        EXPECT_LT(rate(at.at("40 0" + M)), 0.001) << M;
        // A moving gain: the floor lies at the classic one of theory_approx,
        // at most a quarter above it (the gain also moves within a window,
        // which the formula leaves out).
        for (const char* doppler : {" 0.01", " 0.05"}) {
            const auto& top = at.at("40" + std::string(doppler) + M);
            const double approx = std::stod(top.at("theory_approx"));
            EXPECT_GE(std::stod(top.at("error_rate_high")), approx) << doppler << M;
            EXPECT_LE(std::stod(top.at("error_rate_low")), 1.25 * approx) << doppler << M;
            EXPECT_GT(rate(top), 10 * rate(at.at("40 0" + M))) << doppler << M;
        }
        // The faster fading's floor: ten more dB win less than a factor 1.2.
        EXPECT_LT(rate(at.at("30 0.05" + M)), 1.2 * rate(at.at("40 0.05" + M))) << M;
    }

    std::vector<std::string> offset = DocumentedCommand(
        "../README.md",
        "    psk1207m sweep --params random.txt --decision nearest --vary FrequencyOffset");
    ASSERT_GE(offset.size(), 4u);
    offset.resize(offset.size() - 2);  // "> offset.csv"
    const ProgramOutcome turned = Run(fewer(offset, "500"));
    ASSERT_EQ(turned.ExitCode, 0) << turned.Err;
    std::map<std::string, double> turnedRate;  // "Delta M"
    for (const auto& row : NamedTableRows(turned.Out))
        turnedRate[row.at("FrequencyOffset") + " " + row.at("PhaseLevels")] = rate(row);
    ASSERT_EQ(turnedRate.size(), 21u * 2u) << turned.Out;
    for (const char* clean : {"0 2", "0.08 4", "0.16 2"})
        EXPECT_EQ(turnedRate.at(clean), 0) << clean;
    EXPECT_GT(turnedRate.at("0.14 4"), 0.2);
    EXPECT_GT(turnedRate.at("0.16 4"), 0.5);
    EXPECT_GT(turnedRate.at("0.3 2"), 0.4);
    EXPECT_LT(turnedRate.at("0.3 2"), 0.6);

    const std::vector<std::string> picture = DocumentedCommand(
        "../README.md",
        "    psk1207m --params random.txt --set PhaseLevels=4 --set FrequencyOffset");
    const ProgramOutcome drawn = Run(picture);
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    PngFile program, committed;
    ASSERT_TRUE(ReadPng((Folder / "offset.png").string(), program));
    ASSERT_TRUE(ReadPng(std::string(PSK_SOURCE_DIR) + "/docs/phase-plane-offset.png", committed));
    EXPECT_EQ(TextEntry(program, "FrequencyOffset"), "0.14");
    EXPECT_TRUE(program.Rows == committed.Rows) << "the pixels differ: draw the picture again";
    ASSERT_EQ(program.Palette.size(), committed.Palette.size());
    for (std::size_t i = 0; i < program.Palette.size(); ++i)
        EXPECT_TRUE(program.Palette[i].red == committed.Palette[i].red &&
                    program.Palette[i].green == committed.Palette[i].green &&
                    program.Palette[i].blue == committed.Palette[i].blue)
            << "palette entry " << i;
}

// What a field does to the link stands in --help and in the manual page
// as the table says it.
TEST_F(CommandLineTest, HelpAndManualPageDescribeEveryField) {
    const auto words = [](std::string text) {
        std::string joined;
        for (std::size_t at = 0; (at = text.find("\\-", at)) != std::string::npos;)
            text.erase(at, 1);
        for (const char c : text) {
            const bool blank = c == ' ' || c == '\n';
            if (!blank || (!joined.empty() && joined.back() != ' ')) joined += blank ? ' ' : c;
        }
        return joined;
    };
    const std::string help = words(Run({"--help"}).Out);
    const std::string manual = words(ReadFile(fs::path(PSK_SOURCE_DIR) / "docs" / "psk1207m.1.in"));
    for (const ParameterField& field : ParameterFields) {
        const std::string accepted = AcceptedWithOff(field);
        EXPECT_NE(help.find(Text(field.Name, " (", accepted)), std::string::npos) << field.Name;
        EXPECT_NE(help.find(field.Description), std::string::npos) << field.Name;
        EXPECT_NE(manual.find(Text(field.Name, " \" (", accepted)), std::string::npos) << field.Name;
        EXPECT_NE(manual.find(field.Description), std::string::npos) << field.Name;
    }
}

}  // namespace
}  // namespace psk::app
