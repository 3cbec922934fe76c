/*
 * Checks the picture output end to end: a test opens a path, draws on a surface, presents it, then
 * reads back the PNG, the folder and the console text. The fixture gives each test its own folder
 * and two pipes in place of the terminal, with the ENTER that ends the wait already queued, so no
 * test blocks on a person. Opening comes before presenting, and the console text is collected last
 * because collecting it closes the writing end. The later tests follow what happens to the file
 * when opening fails, writing fails, an earlier picture exists or nothing is presented.
 */
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <png.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "display/console.h"
#include "display/picture_output.h"
#include "display/surface.h"
#include "png_reading.h"
#include "run/run_sequence.h"

namespace psk {
namespace {

using psk::testing::PngFile;
using psk::testing::ReadPng;

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Runs each test in a fresh folder, with no display announced (so the image
// output is the one chosen) and the console on pipes: ENTER waiting on the
// input, the output collected for the checks.
class ImageOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/psk_image_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        Directory = pattern;
        Picture = Directory + "/PSK1207m.png";
        // Both variables have to be gone before ChoosePictureOutput runs below, or a desktop
        // session could change which output is chosen.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        ASSERT_EQ(pipe(Input), 0);
        ASSERT_EQ(pipe(Output), 0);
        // One newline is buffered in the pipe and the writing end is then closed, so a first read
        // gets ENTER and a further one gets end of file instead of hanging.
        ASSERT_EQ(write(Input[1], "\n", 1), 1);
        close(Input[1]);
        ConsoleUseDescriptors(Input[0], Output[1]);
        Out = ChoosePictureOutput();
    }

    void TearDown() override {
        // The output goes first, while the console still points at open pipes; the descriptors are
        // closed only after the console is back on the standard ones.
        Out.reset();
        ConsoleUseDescriptors(STDIN_FILENO, STDOUT_FILENO);
        close(Input[0]);
        close(Output[0]);
        close(Output[1]);
        std::remove(Picture.c_str());
        // rmdir removes only an empty folder, so the picture has to be deleted before it.
        rmdir(Directory.c_str());
    }

    // Reads all that was written to the console so far. The reading loop ends only at end of file,
    // which needs the writing end closed, so a test can collect the text once.
    std::string ConsoleText() {
        close(Output[1]);
        // Marks the end as closed, so TearDown's close fails harmlessly on -1 instead of closing a
        // descriptor that has since reused the number.
        Output[1] = -1;
        std::string text;
        char buffer[256];
        for (ssize_t n; (n = read(Output[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, n);
        return text;
    }

    bool DirectoryEmpty() {
        DIR* dir = opendir(Directory.c_str());
        int entries = 0;
        while (readdir(dir) != nullptr)
            ++entries;
        closedir(dir);
        return entries == 2;  // "." and ".."
    }

    std::string Directory;
    std::string Picture;
    std::unique_ptr<PictureOutput> Out;
    const std::unique_ptr<Surface> Drawing = std::make_unique<Surface>();
    int Input[2] = {-1, -1};
    int Output[2] = {-1, -1};
};

TEST_F(ImageOutputTest, WritesAFourBitPalettePngOfThePicture) {
    ASSERT_EQ(Out->Open(Picture), OutputOpened);
    EXPECT_TRUE(Exists(Picture)) << "the file is created when the output opens";

    Drawing->SetBackground(6);
    struct Spot {
        int X, Y, Colour;
    };
    // Neighbours in both nibble orders and all four corners, so swapped
    // axes, swapped nibbles or a flipped row order show.
    const Spot spots[] = {{1, 0, 12},    {0, 1, 10},   {639, 0, 9},  {0, 479, 14},
                          {638, 479, 3}, {637, 2, 13}, {320, 240, 7}};
    for (const Spot& s : spots)
        Drawing->PutPixel(s.X, s.Y, s.Colour);
    ASSERT_TRUE(Out->PresentAndWait(Drawing->Picture(), {}));
    EXPECT_EQ(ConsoleText(), "picture written to " + Picture + ", press ENTER to end\n");

    PngFile png;
    ASSERT_TRUE(ReadPng(Picture, png));
    EXPECT_EQ(png.Width, 640u);
    EXPECT_EQ(png.Height, 480u);
    EXPECT_EQ(png.BitDepth, 4);
    EXPECT_EQ(png.ColourType, PNG_COLOR_TYPE_PALETTE);

    // Entry 0 shows the background (6, brown); the rest is the VGA palette.
    const unsigned expected[16] = {0xAA5500, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                   0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                   0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    ASSERT_EQ(png.Palette.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        const png_color c = png.Palette[i];
        // Packs the entry as 0xRRGGBB: red 170, green 85 and blue 0 give 0xAA5500.
        EXPECT_EQ(unsigned(c.red) << 16 | unsigned(c.green) << 8 | c.blue, expected[i]) << i;
    }

    ASSERT_EQ(png.Rows.size(), 480u);
    // Counting the pixels that differ from entry 0 catches stray ones, which the checks of single
    // spots below would miss. It works because the spots are distinct and none has colour 0.
    int coloured = 0;
    for (const auto& row : png.Rows) {
        ASSERT_EQ(row.size(), 640u);
        for (png_byte pixel : row)
            coloured += pixel != 0;
    }
    EXPECT_EQ(coloured, int(std::size(spots)));
    for (const Spot& s : spots)
        EXPECT_EQ(png.Rows[s.Y][s.X], s.Colour) << s.X << "," << s.Y;
}

TEST_F(ImageOutputTest, CarriesTheParametersAndTheProgramVersionAsTextEntries) {
    // Every value differs from the others, so an entry that names the wrong
    // field shows.
    const ModelParams params = {2, 1, 8, 0, 13, 57, 35, 19, 14, 6};
    ASSERT_EQ(Out->Open(Picture), OutputOpened);
    Drawing->PutPixel(3, 1, 12);
    // The seed is above 2147483647, so printing it as a signed 32-bit number would show -294967173
    // and fail the comparison.
    ASSERT_TRUE(Out->PresentAndWait(Drawing->Picture(), DescribePicture(params, 4000000123u)));

    PngFile png;
    ASSERT_TRUE(ReadPng(Picture, png));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PhaseMode", "2"},       {"FrameModulation", "1"},
        {"PhaseLevels", "8"},     {"RandomSymbols", "0"},
        {"SingleHarmonic", "13"}, {"NoiseLevel", "57"},
        {"WindowStart", "35"},    {"EchoDelay", "19"},
        {"EchoGain", "14"},       {"EchoExtraDelay", "6"},
        {"Seed", "4000000123"},   {"Software", std::string("psk1207m ") + PSK_VERSION},
    };
    // Comparing whole vectors also fixes the order and the number of the entries, not just their
    // values.
    EXPECT_EQ(png.Text, expected);
    // With an empty version both sides could still agree on the bare program name, so this is
    // checked separately.
    EXPECT_FALSE(std::string(PSK_VERSION).empty());

    // The entries sit beside the pixels, not in them.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(png.Rows[y][x], x == 3 && y == 1 ? 12 : 0) << x << "," << y;
}

TEST_F(ImageOutputTest, AMissingFolderFailsTheOpen) {
    // A picture some earlier run left in the current folder must not count.
    const bool alreadyThere = Exists("PSK1207m.png");
    EXPECT_EQ(Out->Open(Directory + "/missing/PSK1207m.png"), OutputFileNotCreated);
    EXPECT_TRUE(DirectoryEmpty());
    if (!alreadyThere) {
        EXPECT_FALSE(Exists("PSK1207m.png")) << "nothing may land in the current folder";
    }
}

// Writes `contents` as the picture file, as an earlier run would have left it.
void WriteFile(const std::string& path, const std::string& contents) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
}

// Returns the whole file as bytes, or an empty string if it cannot be opened, so a missing file
// shows up as a failed comparison.
std::string FileText(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

TEST_F(ImageOutputTest, AFailedWriteIsReportedAndLeavesNoPartialPicture) {
    // Without an earlier picture nothing stays behind; an earlier picture
    // stays as it was.
    for (const bool earlier : {false, true}) {
        if (earlier) WriteFile(Picture, "earlier picture");
        ASSERT_EQ(Out->Open(Picture), OutputOpened);

        // A file size limit of 0 makes every write to the file fail (EFBIG).
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit none = saved;
        // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
        // one again without privileges.
        none.rlim_cur = 0;
        // Exceeding the limit raises SIGXFSZ, which by default ends the process; once ignored, the
        // write returns an error instead.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &none), 0);
        const bool presented = Out->PresentAndWait(Drawing->Picture(), {});
        // The limit covers the whole process, so it is lifted before any check can report to a
        // file, and before the signal handler is put back.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        EXPECT_FALSE(presented);
        if (!earlier) {
            EXPECT_EQ(ConsoleText(), "cannot write " + Picture + "\n");
            // Checked before Close, so the failed presentation itself must have cleaned up.
            EXPECT_TRUE(DirectoryEmpty());
        } else {
            EXPECT_EQ(FileText(Picture), "earlier picture");
            // With the earlier picture out of the way, anything left in the folder comes from the
            // failed write.
            std::remove(Picture.c_str());
            EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
        }
        Out->Close();
    }
}

TEST_F(ImageOutputTest, ACompletePictureReplacesAnEarlierOne) {
    WriteFile(Picture, "earlier picture");
    ASSERT_EQ(Out->Open(Picture), OutputOpened);
    EXPECT_EQ(FileText(Picture), "earlier picture") << "kept until the new one is complete";
    ASSERT_TRUE(Out->PresentAndWait(Drawing->Picture(), {}));
    // A PNG file starts with the byte 0x89 followed by these three letters, hence the offset of 1.
    EXPECT_EQ(FileText(Picture).substr(1, 3), "PNG");
    std::remove(Picture.c_str());
    EXPECT_TRUE(DirectoryEmpty()) << "no temporary file may stay behind";
}

TEST_F(ImageOutputTest, ClosingBeforeThePictureIsPresentedLeavesNoFile) {
    ASSERT_EQ(Out->Open(Picture), OutputOpened);
    // Open has already created the file when there was none, so closing without a presentation has
    // to remove it again.
    Out->Close();
    EXPECT_TRUE(DirectoryEmpty());
}

}  // namespace
}  // namespace psk
