// Exploring from the window, without the window: the keys' effect on the
// pictures, saving pictures and writing the values back into the parameter
// file, with the console's lines.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/explored_run.h"
#include "app/version.h"
#include "io/console.h"
#include "io/console_testing.h"
#include "io/parameter_writer.h"
#include "model/parameter_file.h"
#include "model/parameters.h"
#include "render/status_strip.h"
#include "support/png_reading.h"
#include "support/sample_file.h"
#include "support/temp_folder.h"

namespace psk {
namespace {

using Key = ExploreKey;

// No random draw at all: start phases from a pattern, fixed steps, no noise.
constexpr ModelParams NoDraws{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
// Every kind of draw.
constexpr ModelParams Noisy{3, 1, 8, 1, 0, 45, 12, 7, 9, 4};

// Compares the whole struct byte by byte, so a different Background makes two pictures unequal
// even where all their Pixels agree.
bool SamePixels(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(&a, &b, sizeof(Framebuffer)) == 0;
}

// Draws the first picture and only then starts exploring, the order each test here follows. The
// nullopt stands where other tests hand over a ParameterFileCopy, so runs made here have no
// parameter file text to write back to.
std::unique_ptr<ExploredRun> Explore(const ModelParams& params, std::uint32_t seed) {
    auto exploration = std::make_unique<ExploredRun>(params, seed);
    exploration->Draw();
    exploration->StartExploring(std::nullopt, "PSK1207m.txt");
    return exploration;
}

// The picture that a fresh run with these parameters and seed draws.
std::unique_ptr<ExploredRun> FreshRun(const ModelParams& params, std::uint32_t seed) {
    // This reference run gets neither StartExploring nor any key. A match with an explored run
    // therefore shows that key presses end at the very picture the same values and seed give from
    // the start.
    auto run = std::make_unique<ExploredRun>(params, seed);
    run->Draw();
    return run;
}

// Follows the keys from the first row to a changed value, checking state, title and pixels at the
// end.
TEST(ExploredRun, DownSixAndRightThreeGiveThePictureOfWindowStartPlusThree) {
    auto exploration = Explore(NoDraws, 77);
    EXPECT_EQ(ParameterFields[exploration->State().Selected].Name, std::string("PhaseMode"));
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
    // The selection starts at row 0, PhaseMode, and WindowStart is row 6, so six steps reach it.
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "WindowStart 10");
    // Apply returns true when the key changed something. Here the value goes 10, 11, 12, 13, so
    // each of the three presses must report a change.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(exploration->Apply(Key::NextValue));
    ModelParams expected = NoDraws;
    expected.WindowStart = 13;
    EXPECT_EQ(exploration->State().Params, expected);
    EXPECT_EQ(exploration->Title(), "WindowStart 13");
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(expected, 77)->Picture()));
    // Without this check the comparison above would also pass if WindowStart had no effect on the
    // picture at all.
    EXPECT_FALSE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
}

// The two directions end differently: stepping past the last row comes round to the first, while a
// value at its limit stays put and Apply returns false.
TEST(ExploredRun, FieldsWrapAndValuesStopAtTheirEnds) {
    auto exploration = Explore(NoDraws, 1);
    exploration->Apply(Key::PreviousField);  // from the first to the last, the receiver noise
    EXPECT_EQ(exploration->Title(), "EbN0 off");
    exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "PhaseMode 1");

    // PhaseLevels: 4 -> 8 -> 8, and back to 2 -> 2.
    exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextField);
    EXPECT_TRUE(exploration->Apply(Key::NextValue));
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 8);
    // Held by value, so the keys pressed next cannot alter the picture it is compared with.
    const Framebuffer atEight = exploration->Picture();
    EXPECT_FALSE(exploration->Apply(Key::NextValue));
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 8);
    EXPECT_TRUE(SamePixels(exploration->Picture(), atEight));
    // Ten steps back from 8 would pass the lower end, so the value stops at 2. It still moved,
    // hence true; the single step after it starts at 2, moves nothing and returns false.
    EXPECT_TRUE(exploration->Apply(Key::TenValuesBack));
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 2);
    EXPECT_FALSE(exploration->Apply(Key::PreviousValue));
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 2);
}

// Starts from the largest 32-bit seed, so that one NewSeed also covers the wrap to 0.
TEST(ExploredRun, AChangeKeepsTheSeedAndSpaceTakesTheNext) {
    auto exploration = Explore(Noisy, 4294967295u);
    const Framebuffer first = exploration->Picture();
    for (int i = 0; i < 5; ++i)
        exploration->Apply(Key::NextField);  // NoiseLevel
    exploration->Apply(Key::NextValue);
    EXPECT_EQ(exploration->State().Seed, 4294967295u);
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
    // Noisy uses random draws, so getting the first picture back needs both the old NoiseLevel and
    // draws that restart from the seed on each redraw. Draws that carried on from the last picture
    // would fail here.
    exploration->Apply(Key::PreviousValue);
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));  // the same draws again

    EXPECT_TRUE(exploration->Apply(Key::NewSeed));
    EXPECT_EQ(exploration->State().Seed, 0u);  // wraps
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(Noisy, 0)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
}

// The receiver noise is the last row, so one PreviousField from row 0 selects it. Its scale begins
// with off, and the next value after that is -10 dB.
TEST(ExploredRun, TheReceiverNoiseRedrawsWithTheSameSeed) {
    auto exploration = Explore(Noisy, 4242);
    const Framebuffer first = exploration->Picture();
    const Framebuffer firstStrip = exploration->Strip();
    exploration->Apply(Key::PreviousField);
    EXPECT_TRUE(exploration->Apply(Key::NextValue));
    EXPECT_EQ(exploration->Title(), "EbN0 -10");
    ModelParams noisy = Noisy;
    // The field counts tenths of a dB: -100 is the -10 shown in the title.
    noisy.EbN0Tenths = -100;
    EXPECT_EQ(exploration->State().Seed, 4242u);
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(noisy, 4242)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
    EXPECT_TRUE(exploration->Apply(Key::PreviousValue));  // off again: the first picture
    EXPECT_EQ(exploration->Title(), "EbN0 off");
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));
    // The picture is back to the first one but the selection is not, so the strips must differ
    // although the pictures match.
    EXPECT_FALSE(SamePixels(exploration->Strip(), firstStrip));  // the noise row is selected

    // A value of the command line between whole dB steps to its neighbour.
    noisy.EbN0Tenths = 125;
    // Starting at 125 tenths, 12.5 dB, a step back lands on the whole value 12 dB, 120 tenths, and
    // not on 11.5.
    auto given = Explore(noisy, 9);
    given->Apply(Key::PreviousField);
    EXPECT_EQ(given->Title(), "EbN0 12.5");
    EXPECT_TRUE(given->Apply(Key::PreviousValue));
    noisy.EbN0Tenths = 120;
    EXPECT_TRUE(SamePixels(given->Picture(), FreshRun(noisy, 9)->Picture()));
}

// The expected list is ordered: the ten fields, then EbN0 if the noise is on, then Seed and
// Software. An entry in the wrong place fails as a missing one does.
TEST(DescribePicture, TheReceiverNoiseFollowsTheTenFieldsWhenItIsOn) {
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"PhaseMode", "3"},   {"FrameModulation", "1"}, {"PhaseLevels", "8"}, {"RandomSymbols", "1"},
        {"SingleHarmonic", "0"}, {"NoiseLevel", "45"},  {"WindowStart", "12"}, {"EchoDelay", "7"},
        {"EchoGain", "9"},    {"EchoExtraDelay", "4"}};
    struct Case {
        int EbN0Tenths;
        const char* Shown;  // nullptr: no entry
    };
    // The cases cover the ways tenths are written: 125 keeps its fraction as 12.5, -5 keeps its
    // sign although the whole part is 0, and 400 drops the fraction and shows 40.
    const Case cases[] = {{ReceiverNoiseOff, nullptr}, {125, "12.5"}, {-5, "-0.5"}, {400, "40"}};
    for (const Case& c : cases) {
        ModelParams params = Noisy;
        params.EbN0Tenths = static_cast<std::int16_t>(c.EbN0Tenths);
        std::vector<std::pair<std::string, std::string>> expected = fields;
        if (c.Shown) expected.push_back({"EbN0", c.Shown});
        expected.push_back({"Seed", "4294967295"});
        expected.push_back({"Software", "psk1207m " PSK_VERSION});
        std::vector<std::pair<std::string, std::string>> text;
        for (const PictureText& entry : DescribePicture(params, 4294967295u))
            text.push_back({entry.Key, entry.Text});
        EXPECT_EQ(text, expected) << c.EbN0Tenths;
    }
}

// Moves the selection, then the seed, and expects a different strip each time. The values
// themselves stay as they were throughout.
TEST(ExploredRun, TheStripShowsTheValuesTheSelectionAndTheSeed) {
    auto exploration = Explore(NoDraws, 123);
    const Framebuffer before = exploration->Strip();
    exploration->Apply(Key::NextField);
    const Framebuffer moved = exploration->Strip();
    EXPECT_FALSE(SamePixels(before, moved));
    exploration->Apply(Key::NewSeed);
    EXPECT_FALSE(SamePixels(moved, exploration->Strip()));
    // Only its rows are drawn; the background is the picture's.
    int drawn = 0;
    // Pixel value 0 counts as not drawn. Any other value must lie in rows 0 to StripHeight - 1,
    // and the first one below that ends the test.
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (exploration->Strip().Pixels[y][x] != 0) {
                ASSERT_LT(y, StripHeight);
                ++drawn;
            }
    // A blank strip would pass the loop above, so at least one drawn pixel is required.
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(exploration->Strip().Background, exploration->Picture().Background);
}

// The console's lines, read from a pipe the console writes to.
class ConsoleCapture {
  public:
    // The read end is non-blocking because the write end stays open: with nothing written, a
    // blocking read in Text would wait for ever. Lines are caught only from construction on, so a
    // test creates the capture before the keys whose messages it checks.
    ConsoleCapture() {
        if (pipe(fds_) != 0) return;
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        ConsoleUseDescriptors(0, fds_[1]);
    }
    ~ConsoleCapture() {
        // Points the console back at standard output before the pipe is closed, so later messages
        // do not go to a closed descriptor.
        ConsoleUseDescriptors(0, 1);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Reading empties the pipe, so each call returns only what was written since the last one, up
    // to 4096 bytes. An empty pipe or a failed read gives an empty string, which is how a test
    // sees that nothing was said.
    std::string Text() {
        char buffer[4096];
        const ssize_t n = read(fds_[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }

  private:
    int fds_[2] = {-1, -1};
};

// Saves and write-backs go to the working folder: a fresh one.
class ExplorationFiles : public testing::TempFolderTest {
  protected:
    // Folder is a member of the base class, so it exists before InFolder is built from its path
    // and is destroyed after it.
    testing::WorkingFolder InFolder{Folder.Path()};
};

TEST_F(ExplorationFiles, SaveTakesTheFirstFreeNumberedName) {
    // Number 2 is taken beforehand: the first save gets 1, and the second must skip to 3 without
    // touching this file.
    testing::WriteFile("PSK1207m-2.png", "someone else's");
    auto exploration = Explore(NoDraws, 42);
    ConsoleCapture console;
    exploration->Apply(Key::SavePicture);
    exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextValue);  // FrameModulation stays 1: no change
    exploration->Apply(Key::NewSeed);
    exploration->Apply(Key::SavePicture);
    EXPECT_EQ(console.Text(), "picture saved to PSK1207m-1.png\npicture saved to PSK1207m-3.png\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m-2.png"), "someone else's");

    testing::PngFile png;
    ASSERT_TRUE(testing::ReadPng("PSK1207m-3.png", png));
    // The values of NoDraws and the seed after one NewSeed.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PhaseMode", "1"},  {"FrameModulation", "1"}, {"PhaseLevels", "4"},
        {"RandomSymbols", "0"}, {"SingleHarmonic", "0"}, {"NoiseLevel", "0"},
        {"WindowStart", "10"}, {"EchoDelay", "5"},     {"EchoGain", "7"},
        {"EchoExtraDelay", "2"}, {"Seed", "43"},       {"Software", "psk1207m " PSK_VERSION}};
    EXPECT_EQ(png.Text, expected);
    // No key was pressed after the second save, so the run still holds the picture that the file
    // should contain.
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            ASSERT_EQ(png.Rows[y][x], exploration->Picture().Pixels[y][x]) << x << "," << y;
    EXPECT_EQ(Folder.Names(),
              (std::vector<std::string>{"PSK1207m-1.png", "PSK1207m-2.png", "PSK1207m-3.png"}));
}

// Three writes in turn: one onto the file as read, one onto the program's own result, and one
// refused because another hand changed the text.
TEST_F(ExplorationFiles, WriteChangesTheValueDigitsAndRefusesAChangedFile) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    testing::WriteFile("PSK1207m.txt", original);
    const ParameterParse parse = ParseParameterFile(original);
    ASSERT_TRUE(parse.Parsed);
    auto exploration = std::make_unique<ExploredRun>(parse.Parsed->Params, 5);
    exploration->Draw();
    // The copy carries the text exactly as it was parsed. A later write depends on it to tell
    // whether the file on disk is still the one that was read.
    exploration->StartExploring(
        ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values}, "PSK1207m.txt");
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextValue);
    exploration->Apply(Key::NextValue);

    ConsoleCapture console;
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    // The whole text is compared, so the write must turn 10 into 12 and leave every other byte
    // alone.
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), testing::SampleWith({{61, "12 WindowStart"}}));

    // A second change is written over the first: the copy follows the file.
    exploration->Apply(Key::NextValue);
    // The disk now says 12, not the 10 first read. Had the copy kept the first text, this write
    // would be refused as a foreign change.
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), testing::SampleWith({{61, "13 WindowStart"}}));

    // Someone else edits the file: it is left as they wrote it.
    const std::string theirs = testing::SampleWith({{61, "13 WindowStart, edited"}});
    testing::WriteFile("PSK1207m.txt", theirs);
    exploration->Apply(Key::NextValue);
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(),
              "PSK1207m.txt changed on disk since it was read: not written (R reads it again)\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), theirs);
    EXPECT_EQ(Folder.Names(), std::vector<std::string>{"PSK1207m.txt"});  // no temporary file left
}

// After a W that found the file changed, R takes the file's values: the
// seed, the selected row and the receiver noise stay, and W then writes.
TEST_F(ExplorationFiles, ReadAgainTakesTheFilesValuesAndKeepsTheSeedAndTheSelection) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    testing::WriteFile("PSK1207m.txt", original);
    const ParameterParse parse = ParseParameterFile(original);
    ASSERT_TRUE(parse.Parsed);
    ModelParams params = parse.Parsed->Params;
    // The receiver noise is set on the run and not taken from the file, so reading the file again
    // must not reset it.
    params.EbN0Tenths = 60;
    auto exploration = std::make_unique<ExploredRun>(params, 5);
    exploration->Draw();
    exploration->StartExploring(
        ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values}, "PSK1207m.txt");
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextValue);  // WindowStart 11, in the run only
    // Their edit sets EchoGain to 12 and leaves WindowStart at 10, so R has to bring in the one
    // and drop the run's own 11 for the other.
    const std::string theirs = testing::SampleWith({{61, "10 WindowStart"}, {76, "12 EchoGain"}});
    testing::WriteFile("PSK1207m.txt", theirs);

    ConsoleCapture console;
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(),
              "PSK1207m.txt changed on disk since it was read: not written (R reads it again)\n");
    EXPECT_TRUE(exploration->Apply(Key::ReadParameters));
    EXPECT_EQ(console.Text(), "parameters read again from PSK1207m.txt, seed 5 and selection kept\n");
    ModelParams expected = ParseParameterFile(theirs).Parsed->Params;
    expected.EbN0Tenths = 60;
    // Seed 5 and row 6 come from the run, the noise of 60 tenths too, and the other values from
    // the file.
    EXPECT_EQ(exploration->State(), (ExplorationState{expected, 5, 6}));
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(expected, 5)->Picture()));

    exploration->Apply(Key::NextValue);
    // This succeeds where the earlier W was refused, because R also renewed the copy. Only
    // WindowStart changes, to 11, and their EchoGain line survives.
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"),
              testing::SampleWith({{61, "11 WindowStart"}, {76, "12 EchoGain"}}));

    // A file that no longer reads well leaves the run as it is.
    testing::WriteFile("PSK1207m.txt", testing::SampleWith({{61, "36 WindowStart"}}));
    const ExplorationState before = exploration->State();
    EXPECT_FALSE(exploration->Apply(Key::ReadParameters));
    EXPECT_EQ(console.Text(),
              "cannot read PSK1207m.txt again (PSK1207m.txt line 61: WindowStart must be 0 to "
              "35, found \"36\"): the values stay as they were\n");
    EXPECT_EQ(exploration->State(), before);
}

// Changes the noise and a file value in the same run, then checks that only the file value reaches
// the disk.
TEST_F(ExplorationFiles, WriteLeavesTheReceiverNoiseOut) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    testing::WriteFile("PSK1207m.txt", original);
    const ParameterParse parse = ParseParameterFile(original);
    ASSERT_TRUE(parse.Parsed);
    ModelParams params = parse.Parsed->Params;
    params.EbN0Tenths = 60;  // as --ebn0 6 gives it
    auto exploration = std::make_unique<ExploredRun>(params, 5);
    exploration->Draw();
    exploration->StartExploring(
        ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values}, "PSK1207m.txt");
    exploration->Apply(Key::PreviousField);
    exploration->Apply(Key::NextValue);  // EbN0 7
    // The noise is the last row: one step wraps to PhaseMode and six more reach WindowStart.
    for (int i = 0; i < 7; ++i)
        exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "WindowStart 10");
    exploration->Apply(Key::NextValue);

    ConsoleCapture console;
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), testing::SampleWith({{61, "11 WindowStart"}}));
    // Leaving the noise out of the file does not reset it in the run: it keeps the 7 dB, 70
    // tenths, that the key gave it.
    EXPECT_EQ(exploration->State().Params.EbN0Tenths, 70);
}

}  // namespace
}  // namespace psk
