// A picture drawn again from the run it records (--from), its values
// written out as a parameter file (--params-out), the pictures that record
// no whole run refused, and the committed sample picture checked against
// what the program draws.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/png_file.h"
#include "support/png_reading.h"
#include "support/program_runner.h"
#include "support/sample_file.h"
#include "support/temp_folder.h"

using namespace psk::render;
using namespace psk::io;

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

// The tests here run the whole program and judge it by exit code, printed text and the files it
// leaves. Run starts it on the test's own temporary folder, so plain names such as first.png in
// the arguments mean the same files that Folder.Write, Folder.Read and WritePicture handle.
class RecordedPictureTest : public psk::testing::TempFolderTest {
  protected:
    ProgramOutcome Run(std::vector<std::string> args) const {
        return RunProgram({.Folder = Folder.Path(), .Args = std::move(args)});
    }

    // A PNG of a blank picture with these text entries.
    void WritePicture(const std::string& name, const std::vector<PictureText>& text) const {
        const auto picture = std::make_unique<Framebuffer>();
        std::FILE* file = std::fopen((Folder.Path() / name).c_str(), "wb");
        // A failed ASSERT returns from this helper alone, not from the test that called it, and it
        // compiles here only because the helper returns void.
        ASSERT_NE(file, nullptr);
        // An EXPECT, so that the file is still closed when the write fails.
        EXPECT_TRUE(WritePng(file, *picture, text));
        std::fclose(file);
    }
};

// Splits at white space, so the newline that ends a printed line adds no empty word: "--seed 77
// --set EbN0=-2.5\n" gives four words. There is no quoting; a value with a blank in it would come
// apart.
std::vector<std::string> Words(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

// Every kind of draw (random phases and symbols, noise and echo), a single
// harmonic, receiver noise: --from draws each picture again, byte for byte
// (pixels and entries), and --params-out gives the file it came from.
TEST_F(RecordedPictureTest, APictureIsDrawnAgainFromWhatItRecords) {
    struct Case {
        std::string File;
        std::vector<std::string> Options;
        std::string Printed;  // by --params-out
    };
    // The numbers given to SampleWith are line numbers of the parameter file, each with the text
    // that replaces that line. The second case takes the largest 32-bit seed, which a signed or
    // narrower number on the way would change. The third gives --ebn0 and expects it back as --set
    // EbN0=-2.5, since out.txt must equal the input file and so cannot carry it.
    const Case cases[] = {
        {SampleWith({}), {"--seed", "0"}, "--seed 0\n"},
        {SampleWith({{20, "3 PhaseMode"},
                     {33, "8 PhaseLevels"},
                     {43, "1 RandomSymbols"},
                     {56, "45 NoiseLevel"},
                     {76, "8 EchoGain"},
                     {85, "10 EchoExtraDelay"}}),
         {"--seed", "4294967295"},
         "--seed 4294967295\n"},
        {SampleWith({{20, "3 PhaseMode"},
                     {43, "1 RandomSymbols"},
                     {52, "13 SingleHarmonic"},
                     {61, "35 WindowStart"},
                     {70, "20 EchoDelay"}}),
         {"--seed", "77", "--ebn0", "-2.5"},
         "--seed 77 --set EbN0=-2.5\n"},
    };
    for (const Case& c : cases) {
        // Printed differs from case to case, so it is enough to name the one that failed.
        SCOPED_TRACE(c.Printed);
        Folder.Write("run.txt", c.File);
        std::vector<std::string> args = {"--params", "run.txt", "--output", "first.png",
                                         "--no-wait"};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        // Everything below is compared with first.png, so a failure here ends the test.
        ASSERT_EQ(Run(args).ExitCode, 0);

        // No parameter file, seed or other option is passed: whatever the second drawing needs has
        // to come out of first.png.
        const ProgramOutcome again =
            Run({"--from", "first.png", "--output", "again.png", "--no-wait"});
        EXPECT_EQ(again.ExitCode, 0) << again.Err;
        EXPECT_EQ(again.Out, "picture written to again.png\n");
        EXPECT_EQ(Folder.Read("again.png"), Folder.Read("first.png"));

        const ProgramOutcome out = Run({"--from", "first.png", "--params-out", "out.txt"});
        EXPECT_EQ(out.ExitCode, 0) << out.Err;
        EXPECT_EQ(out.Err, "");
        EXPECT_EQ(out.Out, c.Printed);
        // The sample's text and CR LF line ends with the picture's values.
        EXPECT_EQ(Folder.Read("out.txt"), c.File);
        // The printed options are all the rest: the same picture again.
        std::vector<std::string> redraw = {"--params", "out.txt", "--output", "third.png",
                                           "--no-wait"};
        // For the first case this makes the command --params out.txt --output third.png --no-wait
        // --seed 0.
        for (const std::string& word : Words(out.Out))
            redraw.push_back(word);
        const ProgramOutcome third = Run(redraw);
        ASSERT_EQ(third.ExitCode, 0) << third.Err;
        EXPECT_EQ(Folder.Read("third.png"), Folder.Read("first.png"));
        std::vector<std::string> written = {"again.png", "first.png", "out.txt", "run.txt",
                                            "third.png"};
        std::sort(written.begin(), written.end());
        // The exact list also catches a stray file, such as a picture drawn by the --params-out
        // run.
        EXPECT_EQ(Folder.Names(), written);
        // Without this the next case could pass on a picture left by this one. run.txt may stay,
        // as each case writes it anew.
        for (const char* name : {"first.png", "again.png", "third.png", "out.txt"})
            fs::remove(Folder / name);
    }
}

TEST_F(RecordedPictureTest, APictureThatRecordsNoWholeRunIsRefusedNamingWhatIsWrong) {
    // A complete record, from which the refused ones are made by one change each. It has no EbN0,
    // which the messages below do not count among the entries a picture must have.
    std::vector<PictureText> whole = {
        {"PhaseMode", "1"},  {"FrameModulation", "1"}, {"PhaseLevels", "4"},
        {"RandomSymbols", "0"}, {"SingleHarmonic", "0"}, {"NoiseLevel", "0"},
        {"WindowStart", "10"}, {"EchoDelay", "5"},     {"EchoGain", "0"},
        {"EchoExtraDelay", "0"}, {"Seed", "5"},        {"Software", "psk1207m"},
    };
    // Drops the entries with these keys and keeps the others in their order.
    const auto without = [&](std::vector<std::string> keys) {
        std::vector<PictureText> text;
        for (const PictureText& entry : whole)
            if (std::find(keys.begin(), keys.end(), entry.Key) == keys.end())
                text.push_back(entry);
        return text;
    };
    // Changes the entry in place, or appends it when the key is new. PhaseLevels keeps the count
    // at 12 entries, while EbN0 makes it 13.
    const auto with = [&](const std::string& key, const std::string& value) {
        std::vector<PictureText> text = whole;
        bool replaced = false;
        for (PictureText& entry : text)
            if (entry.Key == key) replaced = true, entry.Text = value;
        if (!replaced) text.push_back({key, value});
        return text;
    };
    const std::string records = " (a picture of psk1207m records the ten parameters and the Seed)";
    struct Case {
        std::vector<PictureText> Text;
        std::string Says;
    };
    // Missing entries are gathered into one message, while a bad value is named with its range and
    // quoted, which makes the blank in "3 " visible. 4294967296 is one more than a 32-bit seed can
    // hold, and "+5" is refused although 5 lies within the range.
    const Case cases[] = {
        {without({"Seed"}), "x.png records no Seed" + records},
        // Every missing entry at once, in file order and the seed last.
        {without({"Seed", "EchoGain", "PhaseMode"}),
         "x.png records no PhaseMode, EchoGain, Seed" + records},
        {{}, "x.png records no PhaseMode, FrameModulation, PhaseLevels, RandomSymbols, "
             "SingleHarmonic, NoiseLevel, WindowStart, EchoDelay, EchoGain, EchoExtraDelay, "
             "Seed" + records},
        {with("PhaseLevels", "3"), "x.png: PhaseLevels must be 2, 4 or 8, found \"3\""},
        {with("WindowStart", "+5"), "x.png: WindowStart must be 0 to 35, found \"+5\""},
        {with("EchoGain", "3 "), "x.png: EchoGain must be 0 to 15, found \"3 \""},
        {with("Seed", "4294967296"), "x.png: Seed must be 0 to 4294967295, found \"4294967296\""},
        {with("Seed", "-1"), "x.png: Seed must be 0 to 4294967295, found \"-1\""},
        {with("EbN0", "12.55"),
         "x.png: EbN0 must be off, or -10 to 40 in steps of 0.1, found \"12.55\""},
        {[&] {
             // with() would overwrite the Seed of 5, so the second one is appended by hand.
             std::vector<PictureText> text = whole;
             text.push_back({"Seed", "6"});
             return text;
         }(),
         "x.png records Seed twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Says);
        WritePicture("x.png", c.Text);
        // Drawing and writing parameters must refuse the same picture with the same words.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--from", "x.png", "--output", "y.png", "--no-wait"},
              std::vector<std::string>{"--from", "x.png", "--params-out", "y.txt"}}) {
            const ProgramOutcome outcome = Run(args);
            EXPECT_EQ(outcome.ExitCode, 2);
            EXPECT_EQ(outcome.Out, "");
            EXPECT_EQ(outcome.Err, "psk1207m: " + c.Says + "\n");
        }
        // Neither y.png nor y.txt may exist, not even empty, after a refusal.
        EXPECT_EQ(Folder.Names(), std::vector<std::string>{"x.png"});
    }

    // No PNG, a PNG cut short, a file that is not there, the picture itself
    // as the output.
    WritePicture("whole.png", whole);
    // The first 120 bytes still hold the eight-byte PNG signature, so this file counts as a
    // damaged PNG and not as some other kind of file.
    Folder.Write("cut.png", Folder.Read("whole.png").substr(0, 120));
    Folder.Write("text.png", "PhaseMode 1\n");
    // Exit code 2 stands for input or options that are refused, 1 for a file the system cannot
    // open or create. "./whole.png" spells the input's name differently, so comparing the two
    // names as text would not find that they are one file.
    const struct {
        std::vector<std::string> Args;
        int ExitCode;
        std::string Err;
    } files[] = {
        {{"--from", "text.png", "--no-wait"}, 2, "psk1207m: text.png: not a PNG file\n"},
        {{"--from", "cut.png", "--no-wait"}, 2, "psk1207m: cut.png: a damaged PNG file\n"},
        {{"--from", "none.png", "--no-wait"}, 1,
         "psk1207m: cannot read none.png: No such file or directory\n"},
        {{"--from", "whole.png", "--output", "./whole.png", "--no-wait"}, 2,
         "psk1207m: the picture ./whole.png would replace the picture whole.png: name another "
         "with --output\n"},
        {{"--from", "whole.png", "--params-out", "whole.png"}, 2,
         "psk1207m: --params-out whole.png would replace the picture whole.png\n"},
        {{"--from", "whole.png", "--params-out", "nowhere/p.txt"}, 1,
         "psk1207m: cannot create nowhere/p.txt: No such file or directory\n"},
    };
    // Kept to show that the refused runs, two of which name this picture as their output, leave
    // its bytes alone.
    const std::string before = Folder.Read("whole.png");
    for (const auto& c : files) {
        const ProgramOutcome outcome = Run(c.Args);
        EXPECT_EQ(outcome.ExitCode, c.ExitCode) << c.Err;
        EXPECT_EQ(outcome.Err, c.Err);
    }
    EXPECT_EQ(Folder.Read("whole.png"), before);
    // x.png is still there from the loop above; no run may have added a file, including those that
    // name no output.
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"cut.png", "text.png", "whole.png", "x.png"}));
}

// docs/sample-picture.png is what the program draws from the sample file
// with the seed it records: pixels, palette and every entry but the
// program's version. Made, from the top of the tree, with
//   psk1207m --seed 1207 --output docs/sample-picture.png --no-wait
TEST(SamplePicture, IsTheProgramsPictureOfTheSampleFile) {
    const fs::path committed = fs::path(PSK_SOURCE_DIR) / "docs" / "sample-picture.png";
    PngFile sample;
    ASSERT_TRUE(ReadPng(committed.string(), sample));
    std::string seed;
    for (const auto& [key, text] : sample.Text)
        if (key == "Seed") seed = text;
    // An empty seed would reach the program as an empty argument and fail there with a less
    // helpful message.
    ASSERT_FALSE(seed.empty()) << "the sample picture records no Seed";

    psk::testing::TempFolder folder;
    // The run below gives no --params, so the sample has to lie in the folder under the name the
    // program looks for by itself.
    folder.Write("PSK1207m.txt", ReadFile(fs::path(PSK_SOURCE_DIR) / "PSK1207m.txt"));
    // The seed comes from the committed picture, so a picture made again with another seed needs
    // no change here.
    const ProgramOutcome drawn = RunProgram(
        {.Folder = folder.Path(), .Args = {"--seed", seed, "--output", "drawn.png", "--no-wait"}});
    ASSERT_EQ(drawn.ExitCode, 0) << drawn.Err;
    PngFile program;
    ASSERT_TRUE(ReadPng((folder.Path() / "drawn.png").string(), program));
    EXPECT_EQ(sample.Width, program.Width);
    EXPECT_EQ(sample.Height, program.Height);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print the rows themselves on a mismatch.
    EXPECT_TRUE(sample.Rows == program.Rows) << "the pixels differ: regenerate the picture";
    // The loop indexes both palettes with one counter, so unequal sizes must stop the test first.
    // The same holds for the text entries below.
    ASSERT_EQ(sample.Palette.size(), program.Palette.size());
    for (std::size_t i = 0; i < sample.Palette.size(); ++i) {
        EXPECT_EQ(sample.Palette[i].red, program.Palette[i].red) << i;
        EXPECT_EQ(sample.Palette[i].green, program.Palette[i].green) << i;
        EXPECT_EQ(sample.Palette[i].blue, program.Palette[i].blue) << i;
    }
    ASSERT_EQ(sample.Text.size(), program.Text.size());
    for (std::size_t i = 0; i < sample.Text.size(); ++i) {
        // Entries are paired by position, so a changed order fails as well as a changed key.
        EXPECT_EQ(sample.Text[i].first, program.Text[i].first);
        // Only the start of the committed entry is checked, the program's name and a blank, so a
        // new version does not make the picture out of date.
        if (sample.Text[i].first == "Software")
            EXPECT_EQ(sample.Text[i].second.rfind("psk1207m ", 0), 0u);
        else
            EXPECT_EQ(sample.Text[i].second, program.Text[i].second) << sample.Text[i].first;
    }
}

}  // namespace
}  // namespace psk::app
