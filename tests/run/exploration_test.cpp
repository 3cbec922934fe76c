// Exploring from the window, without the window: the keys' effect on the
// parameters, the seed and the pictures, saving pictures and writing the
// values back into the parameter file.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "display/console.h"
#include "display/picture_file.h"
#include "display/png_reading.h"
#include "display/status_strip.h"
#include "model/parameters.h"
#include "run/exploration.h"
#include "run/parameter_writer.h"
#include "sample_file.h"

namespace psk {
namespace {

namespace fs = std::filesystem;
using Key = ExplorablePicture::Key;

// No random draw at all: start phases from a pattern, fixed steps, no noise.
constexpr ModelParams NoDraws{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
// Every kind of draw.
constexpr ModelParams Noisy{3, 1, 8, 1, 0, 45, 12, 7, 9, 4};

// Compares the complete Framebuffer byte by byte, so a differing Background counts as much as a
// differing pixel.
bool SamePixels(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(&a, &b, sizeof(Framebuffer)) == 0;
}

// Draw comes first, so exploring starts from an existing picture. The nullopt stands in the place
// of the parameter file copy, so tests that write parameters back set up their Exploration
// themselves.
std::unique_ptr<Exploration> Explore(const ModelParams& params, std::uint32_t seed) {
    auto exploration = std::make_unique<Exploration>(params, seed);
    exploration->Draw();
    exploration->StartExploring(std::nullopt, "PSK1207m.txt");
    return exploration;
}

// The picture that a fresh run with these parameters and seed draws.
std::unique_ptr<Exploration> FreshRun(const ModelParams& params, std::uint32_t seed) {
    // StartExploring is left out on purpose here: comparing with this picture shows that a picture
    // reached by keys equals one drawn directly from the same parameters and seed.
    auto run = std::make_unique<Exploration>(params, seed);
    run->Draw();
    return run;
}

TEST(StepAcceptedValue, StepsThroughAcceptedValuesAndStopsAtTheEnds) {
    struct Case {
        const char* Field;
        int From;
        int Steps;
        int To;
    };
    // Steps count accepted values, not units. PhaseLevels goes 2, 4, 8. From SingleHarmonic 0 one
    // step leads to 7, and ten lead through 7, 9, 11 and so on to 25; ten more stop at 29. A step
    // past an end stays at the end, as with NoiseLevel 95 plus 10 giving 99, and zero steps return
    // the value unchanged.
    const Case cases[] = {
        {"PhaseLevels", 2, 1, 4},       {"PhaseLevels", 4, 1, 8},
        {"PhaseLevels", 8, 1, 8},       {"PhaseLevels", 8, -1, 4},
        {"PhaseLevels", 2, -1, 2},      {"SingleHarmonic", 0, 1, 7},
        {"SingleHarmonic", 7, -1, 0},   {"SingleHarmonic", 0, 10, 25},
        {"SingleHarmonic", 25, 10, 29}, {"SingleHarmonic", 29, 1, 29},
        {"NoiseLevel", 95, 10, 99},     {"WindowStart", 3, -10, 0},
        {"EchoDelay", 3, -1, 3},        {"EchoDelay", 12, 1, 13},
        {"PhaseMode", 2, 0, 2},
    };
    for (const Case& c : cases) {
        // FindParameterField gives an index into ParameterFields, which is also how Selected() is
        // used below.
        const ParameterField& field = ParameterFields[FindParameterField(c.Field)];
        EXPECT_EQ(StepAcceptedValue(field, c.From, c.Steps), c.To)
            << c.Field << " " << c.From << " " << c.Steps;
    }
}

TEST(Exploration, DownSixAndRightThreeGiveThePictureOfWindowStartPlusThree) {
    auto exploration = Explore(NoDraws, 77);
    EXPECT_EQ(ParameterFields[exploration->Selected()].Name, std::string("PhaseMode"));
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
    // The selection starts at PhaseMode, index 0, so six moves reach index 6, WindowStart, whose
    // value in NoDraws is 10.
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "WindowStart 10");
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(exploration->Apply(Key::NextValue));
    ModelParams expected = NoDraws;
    expected.WindowStart = 13;
    EXPECT_EQ(exploration->Params(), expected);
    EXPECT_EQ(exploration->Title(), "WindowStart 13");
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(expected, 77)->Picture()));
    // Without this check the one before it would also pass if WindowStart had no influence on the
    // picture.
    EXPECT_FALSE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
}

TEST(Exploration, FieldsWrapAndValuesStopAtTheirEnds) {
    auto exploration = Explore(NoDraws, 1);
    exploration->Apply(Key::PreviousField);  // from the first to the last
    EXPECT_EQ(exploration->Title(), "EchoExtraDelay 2");
    exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "PhaseMode 1");

    // PhaseLevels: 4 -> 8 -> 8, and back to 2 -> 2.
    exploration->Apply(Key::NextField);
    // The second move from PhaseMode, past FrameModulation, selects PhaseLevels, which is 4 in
    // NoDraws.
    exploration->Apply(Key::NextField);
    EXPECT_TRUE(exploration->Apply(Key::NextValue));
    EXPECT_EQ(exploration->Params().PhaseLevels, 8);
    // Held by value, so the keys that follow cannot alter what is compared.
    const Framebuffer atEight = exploration->Picture();
    // Apply returns false when the value is already at its end and nothing changes.
    EXPECT_FALSE(exploration->Apply(Key::NextValue));
    EXPECT_EQ(exploration->Params().PhaseLevels, 8);
    EXPECT_TRUE(SamePixels(exploration->Picture(), atEight));
    // Only two accepted values lie below 8, so ten steps back end at 2. The result is still true
    // because the value moved.
    EXPECT_TRUE(exploration->Apply(Key::TenValuesBack));
    EXPECT_EQ(exploration->Params().PhaseLevels, 2);
    EXPECT_FALSE(exploration->Apply(Key::PreviousValue));
    EXPECT_EQ(exploration->Params().PhaseLevels, 2);
}

TEST(Exploration, AChangeKeepsTheSeedAndSpaceTakesTheNext) {
    // 4294967295 is the largest 32-bit seed, chosen so that the next one has to wrap to 0.
    auto exploration = Explore(Noisy, 4294967295u);
    const Framebuffer first = exploration->Picture();
    for (int i = 0; i < 5; ++i)
        exploration->Apply(Key::NextField);  // NoiseLevel
    // NoiseLevel goes from 45 to 46 here and back to 45 below. The picture can only return to the
    // first one if each redraw starts its random draws again from the same seed.
    exploration->Apply(Key::NextValue);
    EXPECT_EQ(exploration->Seed(), 4294967295u);
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
    exploration->Apply(Key::PreviousValue);
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));  // the same draws again

    EXPECT_TRUE(exploration->Apply(Key::NewSeed));
    EXPECT_EQ(exploration->Seed(), 0u);  // wraps
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(Noisy, 0)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
}

TEST(Exploration, TheStripShowsTheValuesTheSelectionAndTheSeed) {
    auto exploration = Explore(NoDraws, 123);
    const Framebuffer before = exploration->Strip();
    // Only the selection moves here, no value, so the strip must change because of the marked
    // field alone.
    exploration->Apply(Key::NextField);
    const Framebuffer moved = exploration->Strip();
    EXPECT_FALSE(SamePixels(before, moved));
    // The seed goes from 123 to 124 while values and selection stay, so this difference comes from
    // the seed shown.
    exploration->Apply(Key::NewSeed);
    EXPECT_FALSE(SamePixels(moved, exploration->Strip()));
    // Only its rows are drawn; the background is the picture's.
    int drawn = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (exploration->Strip().Pixels[y][x] != 0) {
                ASSERT_LT(y, StripHeight);
                ++drawn;
            }
    // A strip with nothing drawn would pass the row check above; this rules it out.
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(exploration->Strip().Background, exploration->Picture().Background);
}

// The console's lines, read from a pipe the console writes to.
class ConsoleCapture {
  public:
    ConsoleCapture() {
        if (pipe(fds_) != 0) return;
        // The write end stays open in this process, so an empty pipe never reports its end.
        // Non-blocking reads let Text() return an empty string instead of hanging.
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        ConsoleUseDescriptors(0, fds_[1]);
    }
    ~ConsoleCapture() {
        // The console goes back to the standard descriptors before the pipe closes, so it never
        // holds a closed one.
        ConsoleUseDescriptors(0, 1);
        close(fds_[0]);
        close(fds_[1]);
    }
    // Takes the text out of the pipe, so each call returns only what was written since the
    // previous one, up to 4096 bytes.
    std::string Text() {
        char buffer[4096];
        const ssize_t n = read(fds_[0], buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }

  private:
    int fds_[2] = {-1, -1};
};

class ExplorationFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/psk-explore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Dir = pattern;
        // The working directory belongs to the whole process. It is remembered before the change
        // because the tests use relative names such as PSK1207m.txt, and later tests must find the
        // old one again.
        Previous = fs::current_path();
        fs::current_path(Dir);
    }
    void TearDown() override {
        // Leave the scratch directory before deleting it, so the process is not left in a
        // directory that no longer exists.
        fs::current_path(Previous);
        fs::remove_all(Dir);
    }
    fs::path Dir;
    fs::path Previous;
};

TEST_F(ExplorationFiles, SaveTakesTheFirstFreeNumberedName) {
    // Number 2 is taken beforehand, so the two saves have to use 1 and 3.
    std::ofstream("PSK1207m-2.png") << "someone else's";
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
    std::vector<std::pair<std::string, std::string>> expected;
    // The parameters are still those of NoDraws, and NewSeed moved the seed from 42 to 43. The
    // saved text must describe this second picture, not the first.
    for (const PictureText& entry : DescribePicture(NoDraws, 43))
        expected.emplace_back(entry.Key, entry.Text);
    EXPECT_EQ(png.Text, expected);
    // The decoded file must hold the picture that is current after the new seed, pixel by pixel.
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            ASSERT_EQ(png.Rows[y][x], exploration->Picture().Pixels[y][x]) << x << "," << y;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before the comparison. The
    // exact list also shows that no temporary file remains.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"PSK1207m-1.png", "PSK1207m-2.png", "PSK1207m-3.png"}));
}

TEST_F(ExplorationFiles, ASaveNeverOverwritesANameTakenMeanwhile) {
    // The name is free when the file opens and taken before it is stored:
    // the other file stays, and nothing of ours is left.
    const auto surface = std::make_unique<Surface>();
    PictureFile file;
    // Open must succeed while the name is still free; the conflict arises only with the next
    // statement, so StoreNew has to be the one to notice it.
    ASSERT_TRUE(file.Open("PSK1207m-1.png"));
    std::ofstream("PSK1207m-1.png") << "taken meanwhile";
    EXPECT_FALSE(file.StoreNew(surface->Picture(), {}));
    EXPECT_EQ(testing::ReadFile("PSK1207m-1.png"), "taken meanwhile");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"PSK1207m-1.png"});
}

TEST(ReplaceValueDigits, OnlyTheDigitsThatWereReadChange) {
    // "05" keeps two digits, so does the run-on "100" (read as 10): a digit
    // after the number must not join the new one.
    const std::string file =
        testing::SampleWith({{70, "05 EchoDelay"}, {56, "100 noise"}, {61, "7.5"}, {85, "0"}});
    MemoryByteSource source(file);
    ModelParams read{};
    const ParameterReadResult result = ReadParameters(source, read);
    ASSERT_EQ(result.Status, ParameterStatus::Ok);
    ModelParams changed = read;
    changed.EchoDelay = 7;
    changed.NoiseLevel = 3;
    changed.WindowStart = 12;
    changed.EchoExtraDelay = 10;
    const std::string expected =
        testing::SampleWith({{70, "07 EchoDelay"}, {56, "030 noise"}, {61, "12.5"}, {85, "10"}});
    EXPECT_EQ(ReplaceValueDigits(file, result.Values, changed), expected);
    // Writing back the values that were read gives the same bytes, including "05" and the run-on
    // "100".
    EXPECT_EQ(ReplaceValueDigits(file, result.Values, read), file);
}

TEST_F(ExplorationFiles, WriteChangesTheValueDigitsAndRefusesAChangedFile) {
    const std::string original = testing::SampleWith({{61, "10 WindowStart"}});
    std::ofstream("PSK1207m.txt", std::ios::binary) << original;
    ModelParams params{};
    {
        MemoryByteSource source(original);
        // The values are read from the same text that was written to disk, so params and the copy
        // taken below agree.
        ASSERT_EQ(ReadParameters(source, params).Status, ParameterStatus::Ok);
    }
    auto exploration = std::make_unique<Exploration>(params, 5);
    exploration->Draw();
    // The copy is taken after the file exists and before any key, so it holds the contents that a
    // later write compares with the disk.
    exploration->StartExploring(CopyParameterFile("PSK1207m.txt", params), "PSK1207m.txt");
    // Six moves select WindowStart, and the two value steps after them take it from 10 to 12.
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
    std::ofstream("PSK1207m.txt", std::ios::binary) << theirs;
    // Moves the value to 14, so there is something to write when the refusal is tested.
    exploration->Apply(Key::NextValue);
    exploration->Apply(Key::WriteParameters);
    EXPECT_EQ(console.Text(), "PSK1207m.txt changed on disk since it was read: not written\n");
    EXPECT_EQ(testing::ReadFile("PSK1207m.txt"), theirs);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("."))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"PSK1207m.txt"});  // no temporary file left
}

TEST_F(ExplorationFiles, WriteThroughALinkWritesTheFileItPointsTo) {
    fs::create_directory("real");
    const std::string original = testing::SampleWith({});
    std::ofstream("real/params.txt", std::ios::binary) << original;
    fs::create_symlink("real/params.txt", "PSK1207m.txt");
    ModelParams params{};
    {
        MemoryByteSource source(original);
        ASSERT_EQ(ReadParameters(source, params).Status, ParameterStatus::Ok);
    }
    // Copied through the link's name, the same way the program would name the file.
    std::optional<ParameterFileCopy> copy = CopyParameterFile("PSK1207m.txt", params);
    ASSERT_TRUE(copy);
    ModelParams changed = params;
    changed.PhaseMode = 2;
    EXPECT_EQ(WriteParameterValues(*copy, changed), WriteBack::Written);
    // Had the write replaced the name PSK1207m.txt itself, the link would now be a regular file
    // and real/params.txt would still hold the old value.
    EXPECT_TRUE(fs::is_symlink("PSK1207m.txt"));
    EXPECT_EQ(testing::ReadFile("real/params.txt"), testing::SampleWith({{20, "2 PhaseMode"}}));
}

}  // namespace
}  // namespace psk
