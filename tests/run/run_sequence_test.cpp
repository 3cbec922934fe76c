// Whole pictures drawn in memory through every stage, checked against the
// pixels the link's clean-channel behaviour fixes.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "display/label_pixels.h"
#include "display/screen_layout.h"
#include "display/surface.h"
#include "model/model.h"
#include "model/phase_source.h"
#include "model/random.h"
#include "run/parameter_file.h"
#include "run/run_sequence.h"

namespace psk {
namespace {

int At(int x, int y) {
    return ViewportPixel(x, y);
}

// Steps 5 and 9 to 13 of a run, into the in-memory surface.
void DrawWholeRun(const ModelParams& params) {
    Params = params;
    ResetModelState();
    ClearRandomLog();
    InitCarrierPhases();
    InitGraphicsInMemory();
    DrawRun();
}

// The example parameter file: all subcarriers, 4 levels, fixed step pi/2,
// window from sample 10, no echo, no noise.
constexpr ModelParams SampleFile{1, 1, 4, 0, 0, 0, 10, 5, 0, 0};

int Column(int h, int k) {
    return 2 * h + 50 + 140 * (k - 1);
}

// Inside the outline, whose sides are white.
bool AnyWhiteInErrorRow() {
    for (int x = 1; x < 580; ++x)
        if (At(x, ErrorMarkRow) == ColourWhite) return true;
    return false;
}

class RunSequenceTest : public ::testing::Test {
  protected:
    void TearDown() override { ClearRandomScript(); }
};

TEST_F(RunSequenceTest, SampleFileDrawsTheQuarterTurnPicture) {
    DrawWholeRun(SampleFile);
    EXPECT_EQ(RandomDrawCount(), 0u);
    for (int k = 1; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2) {
            EXPECT_EQ(At(Column(h, k), 185), ColourWhite) << h << " " << k;  // A = 25
            if (k == 1) continue;
            // A step of 90 degrees: q_c = 0, q_s = -6.
            EXPECT_EQ(At(Column(h, k), 250), ColourWhite) << h << " " << k;
            EXPECT_EQ(At(Column(h, k), 316), ColourWhite) << h << " " << k;
        }
    EXPECT_EQ(At(100, 332), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow());
}

TEST_F(RunSequenceTest, LabelsGoOnTopOfEverything) {
    // Heavy echo and noise throw data points across the label areas; the
    // labels, drawn last, must still stand whole.
    const ModelParams runs[] = {
        SampleFile, {3, 1, 8, 1, 0, 99, 3, 3, 15, 10}, {3, 1, 2, 1, 0, 99, 20, 20, 15, 0}};
    for (const ModelParams& p : runs) {
        SeedRandom(3);
        DrawWholeRun(p);
        psk::testing::ExpectLabels(false);
    }
}

// The picture committed in docs/ was checked pixel by pixel against an
// independent rendering of the sample file; any change to a pixel of the
// sample run shows here.
TEST_F(RunSequenceTest, SampleFileDrawsTheDocumentedPicture) {
    DrawWholeRun(SampleFile);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, PSK_SOURCE_DIR "/docs/sample-picture.png"));
    image.format = PNG_FORMAT_RGB;
    ASSERT_EQ(image.width, unsigned(ScreenWidth));
    ASSERT_EQ(image.height, unsigned(ScreenHeight));
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    int differing = 0;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const Rgb& shown = PaletteColour(Screen(), Screen().Pixels[y][x]);
            const png_byte* stored = &rgb[3 * (y * ScreenWidth + x)];
            differing += shown.r != stored[0] || shown.g != stored[1] || shown.b != stored[2];
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(RunSequenceTest, WithoutDrawsTwoRunsDrawTheSamePicture) {
    DrawWholeRun(SampleFile);
    std::vector<std::uint8_t> first(&Screen().Pixels[0][0],
                                    &Screen().Pixels[0][0] + sizeof Screen().Pixels);
    SeedRandom(99);  // a different generator state must not matter
    DrawWholeRun(SampleFile);
    EXPECT_EQ(std::memcmp(first.data(), Screen().Pixels, first.size()), 0);
}

TEST_F(RunSequenceTest, BusiestRunTakesThreeHundredFortyDrawsInOrder) {
    SeedRandom(5);
    DrawWholeRun(ModelParams{3, 1, 8, 1, 0, 50, 10, 5, 3, 2});
    ASSERT_EQ(RandomDrawCount(), 340u);
    std::size_t i = 0;
    for (; i < 12; ++i)
        EXPECT_EQ(RandomDrawBound(i), 10) << i;
    for (int k = 1; k <= FrameCount; ++k) {
        for (int j = 0; j < 12; ++j, ++i)
            EXPECT_EQ(RandomDrawBound(i), 31) << i;
        for (int s = 0; s < 70; ++s, ++i)
            EXPECT_EQ(RandomDrawBound(i), 10) << i;
    }
}

TEST_F(RunSequenceTest, DrawsOnlyWhereTheParametersAskForThem) {
    struct Case {
        ModelParams P;
        std::size_t Draws;
    };
    const Case cases[] = {
        {{0, 0, 4, 1, 0, 0, 10, 5, 0, 0}, 0},    // no modulation: RandomSymbols unused
        {{3, 0, 4, 1, 0, 0, 10, 5, 0, 0}, 12},   // random start only
        {{0, 1, 4, 1, 0, 0, 10, 5, 0, 0}, 48},   // symbols only
        {{0, 0, 4, 0, 0, 1, 10, 5, 0, 0}, 280},  // noise only
        {{2, 1, 2, 0, 0, 0, 10, 5, 15, 10}, 0},  // fixed steps and echo draw nothing
    };
    for (const Case& c : cases) {
        DrawWholeRun(c.P);
        EXPECT_EQ(RandomDrawCount(), c.Draws);
    }
}

TEST_F(RunSequenceTest, FrameOneIsSentWithOneStepAlready) {
    // Binary fixed steps from phase 0: after four stepped frames every phase
    // is back at 2pi; had frame 1 been skipped it would stand at pi.
    DrawWholeRun(ModelParams{0, 1, 2, 0, 0, 0, 10, 5, 0, 0});
    for (int j = 1; j <= SubcarrierCount; ++j) {
        EXPECT_NEAR(Model.CarrierPhase[j], TwoPi, 1e-12);
        EXPECT_EQ(Model.PhaseIncrement[j], Pi);
    }
    EXPECT_FALSE(AnyWhiteInErrorRow());
}

TEST_F(RunSequenceTest, UnmodulatedCleanChannelSitsOnThePositiveAxis) {
    DrawWholeRun(ModelParams{1, 0, 8, 0, 0, 0, 20, 5, 0, 0});
    EXPECT_EQ(At(112, 320), ColourWhite);  // (dx, dy) = (12, 0)
    for (int k = 2; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2)
            EXPECT_EQ(At(Column(h, k), 244), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow());
}

TEST_F(RunSequenceTest, SingleHarmonicLeavesTheOthersOnTheirBaselines) {
    DrawWholeRun(ModelParams{1, 1, 4, 0, 13, 0, 10, 5, 0, 0});
    for (int k = 2; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2) {
            if (h == 13) {
                EXPECT_EQ(At(Column(h, k), 185), ColourWhite);
                continue;
            }
            EXPECT_EQ(At(Column(h, k), 210), ColourWhite) << h;
            EXPECT_EQ(At(Column(h, k), 250), ColourWhite) << h;
            EXPECT_EQ(At(Column(h, k), 310), ColourWhite) << h;
        }
    EXPECT_EQ(At(100, 320), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow());
}

TEST_F(RunSequenceTest, CancelledHarmonicsGetNoDecision) {
    // Gain 10 and delay 6: harmonics 7 and 21 vanish in every frame.
    DrawWholeRun(ModelParams{1, 1, 8, 0, 0, 0, 7, 6, 10, 0});
    for (int k = 1; k <= FrameCount; ++k)
        for (int h : {7, 21}) {
            EXPECT_EQ(At(Column(h, k), 210), ColourWhite) << h << " " << k;
            EXPECT_EQ(At(Column(h, k), ErrorMarkRow), ColourBlack) << h << " " << k;
        }
}

TEST_F(RunSequenceTest, EveryAcceptedExtremeDrawsWithoutFault) {
    // Heavy noise and the strongest, longest echo: points may leave the
    // viewport, which clips them; nothing outside it is ever touched.
    const ModelParams extremes[] = {
        {3, 1, 8, 1, 0, 99, 35, 20, 15, 10},
        {3, 1, 2, 1, 29, 99, 0, 3, 15, 0},
        {0, 0, 8, 0, 7, 99, 35, 3, 15, 10},
    };
    for (const ModelParams& p : extremes) {
        SeedRandom(11);
        DrawWholeRun(p);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (x < 30 || x > 610 || y < 30 || y > 450) {
                    ASSERT_EQ(ScreenPixel(x, y), 0);
                }
    }
}

}  // namespace
}  // namespace psk
