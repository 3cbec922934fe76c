// Exploring from the window, without the window: saving pictures and
// writing the values back into the parameter file, with the console's lines.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/exploration.h"
#include "io/console.h"
#include "io/console_testing.h"
#include "io/parameter_writer.h"
#include "model/parameter_file.h"
#include "model/parameters.h"
#include "session/version.h"
#include "support/png_reading.h"
#include "support/sample_file.h"
#include "support/temp_folder.h"

using namespace psk::model;
using namespace psk::render;
using namespace psk::session;
using namespace psk::io;

namespace psk::app {
namespace {

using Key = ExploreKey;

// No random draw at all: start phases from a pattern, fixed steps, no noise.
constexpr ModelParams NoDraws{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};

bool SamePixels(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(&a, &b, sizeof(Framebuffer)) == 0;
}

// A run drawn and explored, as the window explores it.
struct Explored {
    Explored(const ModelParams& params, std::uint32_t seed, std::optional<ParameterFileCopy> file)
        : Run(std::make_unique<ExploredRun>(params, seed)) {
        Run->Draw();
        Keys = std::make_unique<Exploration>(*Run, std::move(file), "PSK1207m.txt");
    }
    bool Apply(ExploreKey key) { return Keys->Apply(key); }
    const ExplorationState& State() const { return Run->State(); }

    std::unique_ptr<ExploredRun> Run;
    std::unique_ptr<Exploration> Keys;
};

// The picture that a fresh run with these parameters and seed draws.
std::unique_ptr<ExploredRun> FreshRun(const ModelParams& params, std::uint32_t seed) {
    auto run = std::make_unique<ExploredRun>(params, seed);
    run->Draw();
    return run;
}

// The console's lines, read from a pipe the console writes to.
class ConsoleCapture {
  public:
    ConsoleCapture() {
        if (pipe(fds_) != 0) return;
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        ConsoleUseDescriptors(0, fds_[1]);
    }
    ~ConsoleCapture() {
        ConsoleUseDescriptors(0, 1);
        close(fds_[0]);
        close(fds_[1]);
    }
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
    testing::WorkingFolder InFolder{Folder.Path()};
};

TEST_F(ExplorationFiles, SaveTakesTheFirstFreeNumberedName) {
    testing::WriteFile("PSK1207m-2.png", "someone else's");
    auto exploration = std::make_unique<Explored>(NoDraws, 42, std::nullopt);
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
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            ASSERT_EQ(png.Rows[y][x], exploration->Run->Picture().Pixels[y][x]) << x << "," << y;
    EXPECT_EQ(Folder.Names(),
              (std::vector<std::string>{"PSK1207m-1.png", "PSK1207m-2.png", "PSK1207m-3.png"}));
}

TEST_F(ExplorationFiles, WriteChangesTheValueDigitsAndRefusesAChangedFile) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    testing::WriteFile("PSK1207m.txt", original);
    const ParameterParse parse = ParseParameterFile(original);
    ASSERT_TRUE(parse.Parsed);
    auto exploration = std::make_unique<Explored>(
        parse.Parsed->Params, 5, ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values});
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextValue);
    exploration->Apply(Key::NextValue);

    ConsoleCapture console;
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), testing::SampleWith({{61, "12 WindowStart"}}));

    // A second change is written over the first: the copy follows the file.
    exploration->Apply(Key::NextValue);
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
    params.EbN0Tenths = 60;
    auto exploration = std::make_unique<Explored>(
        params, 5, ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values});
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextValue);  // WindowStart 11, in the run only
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
    EXPECT_EQ(exploration->State(), (ExplorationState{expected, 5, 6}));
    EXPECT_TRUE(SamePixels(exploration->Run->Picture(), FreshRun(expected, 5)->Picture()));

    exploration->Apply(Key::NextValue);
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

TEST_F(ExplorationFiles, WriteLeavesTheReceiverNoiseOut) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    testing::WriteFile("PSK1207m.txt", original);
    const ParameterParse parse = ParseParameterFile(original);
    ASSERT_TRUE(parse.Parsed);
    ModelParams params = parse.Parsed->Params;
    params.EbN0Tenths = 60;  // as --ebn0 6 gives it
    auto exploration = std::make_unique<Explored>(
        params, 5, ParameterFileCopy{"PSK1207m.txt", original, parse.Parsed->Values});
    for (int row = FieldCount; row > FindParameterField("EbN0"); --row)
        exploration->Apply(Key::PreviousField);
    exploration->Apply(Key::NextValue);  // EbN0 7
    for (int row = FindParameterField("EbN0"); row != FindParameterField("WindowStart");
         row = (row + 1) % FieldCount)
        exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Run->Title(), "WindowStart 10");
    exploration->Apply(Key::NextValue);

    ConsoleCapture console;
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "parameters written to PSK1207m.txt\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), testing::SampleWith({{61, "11 WindowStart"}}));
    EXPECT_EQ(exploration->State().Params.EbN0Tenths, 70);
}

}  // namespace
}  // namespace psk::app

namespace psk::app {
namespace {

// E says on the console when no seed within its reach errs, and changes
// nothing in the window; one that errs is a change the window shows.
TEST(Exploration, ESaysWhenNoSeedErrsWithinItsReach) {
    const ModelParams clean{1, 1, 4, 0, 0, 0, 10, 5, 0, 2};  // no echo, no noise
    auto exploration = std::make_unique<Explored>(clean, 7, std::nullopt);
    ConsoleCapture console;
    EXPECT_FALSE(exploration->Apply(ExploreKey::NextError));
    EXPECT_EQ(console.Text(),
              "no run with a wrong decision under the quantised rule in the 10000 seeds after 7: "
              "the seed stays\n");
    const ModelParams busy{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};
    auto erring = std::make_unique<Explored>(busy, 7, std::nullopt);
    EXPECT_TRUE(erring->Apply(ExploreKey::NextError));
    EXPECT_TRUE(erring->Apply(ExploreKey::NextDecision));
    EXPECT_EQ(console.Text(), "");
}

}  // namespace
}  // namespace psk::app
