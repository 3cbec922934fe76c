// Whole runs: the model run on a draw source, its picture drawn in memory
// through every stage, checked against the pixels the link's clean-channel
// behaviour fixes; the draws a run takes; runs on several threads at once.
#include <cstdint>
#include <cstring>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>

#include "render/label_pixels.h"
#include "render/run_picture.h"
#include "render/screen_layout.h"
#include "render/surface.h"
#include "model/draws.h"
#include "model/run_model.h"
#include "support/run_digest.h"
#include "support/scripted_draws.h"

using namespace psk::model;

namespace psk::render {
namespace {

using psk::testing::ScriptedDraws;

// One whole run and its picture. Kept off the stack: the surface alone is
// 300 kB.
struct DrawnRun {
    explicit DrawnRun(std::uint32_t seed) : Draws(seed) {}

    // Colour at plot-area coordinates.
    int At(int x, int y) const { return Picture.ClipPixel(x, y); }

    ScriptedDraws Draws;  // unscripted: the seed's draws, logged
    ModelState State{};
    RunResult Result{};
    Surface Picture;
};

// The model run with `params` on draws seeded with `seed`, and the picture
// of that run.
std::unique_ptr<DrawnRun> DrawWholeRun(const ModelParams& params, std::uint32_t seed = 1) {
    auto run = std::make_unique<DrawnRun>(seed);
    RunModel(*std::make_unique<RunTables>(params), run->Draws, run->State, run->Result);
    DrawPicture(run->Picture, params, run->Result);
    return run;
}

// The example parameter file: all subcarriers, 4 levels, fixed step pi/2,
// window from sample 10, no echo, no noise.
constexpr ModelParams SampleFile{1, 1, 4, 0, 0, 0, 10, 5, 0, 0};

int Column(int h, int k) {
    return 2 * h + 50 + 140 * (k - 1);
}

// Inside the outline, whose sides are white.
bool AnyWhiteInErrorRow(const DrawnRun& run) {
    for (int x = 1; x < 580; ++x)
        if (run.At(x, ErrorMarkRow) == ColourWhite) return true;
    return false;
}

TEST(WholeRun, SampleFileDrawsTheQuarterTurnPicture) {
    const auto run = DrawWholeRun(SampleFile);
    EXPECT_EQ(run->Draws.Count(), 0u);
    for (int k = 1; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2) {
            EXPECT_EQ(run->At(Column(h, k), 185), ColourWhite) << h << " " << k;  // A = 25
            if (k == 1) continue;
            // A step of 90 degrees: q_c = 0, q_s = -6.
            EXPECT_EQ(run->At(Column(h, k), 250), ColourWhite) << h << " " << k;
            EXPECT_EQ(run->At(Column(h, k), 316), ColourWhite) << h << " " << k;
        }
    EXPECT_EQ(run->At(100, 332), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow(*run));
}

TEST(WholeRun, LabelsGoOnTopOfEverything) {
    // Heavy echo and noise throw data points across the label areas; the
    // labels, drawn last, must still stand whole.
    const ModelParams runs[] = {
        SampleFile, {3, 1, 8, 1, 0, 99, 3, 3, 15, 10}, {3, 1, 2, 1, 0, 99, 20, 20, 15, 0}};
    for (const ModelParams& p : runs) {
        const auto run = DrawWholeRun(p, 3);
        psk::testing::ExpectLabels(run->Picture, false);
    }
}

// The picture committed in docs/ was checked pixel by pixel against an
// independent rendering of the sample file; any change to a pixel of the
// sample run shows here.
TEST(WholeRun, SampleFileDrawsTheDocumentedPicture) {
    const auto run = DrawWholeRun(SampleFile);
    const Framebuffer& picture = run->Picture.Picture();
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
            const Rgb& shown = PaletteColour(picture, picture.Pixels[y][x]);
            const png_byte* stored = &rgb[3 * (y * ScreenWidth + x)];
            differing += shown.r != stored[0] || shown.g != stored[1] || shown.b != stored[2];
        }
    EXPECT_EQ(differing, 0);
}

TEST(WholeRun, WithoutDrawsTwoRunsDrawTheSamePicture) {
    const auto first = DrawWholeRun(SampleFile, 1);
    const auto second = DrawWholeRun(SampleFile, 99);  // a different seed must not matter
    EXPECT_EQ(std::memcmp(first->Picture.Picture().Pixels, second->Picture.Picture().Pixels,
                          sizeof(Framebuffer::Pixels)),
              0);
}

TEST(WholeRun, BusiestRunTakesThreeHundredFortyDrawsInOrder) {
    const auto run = DrawWholeRun(ModelParams{3, 1, 8, 1, 0, 50, 10, 5, 3, 2}, 5);
    const ScriptedDraws& draws = run->Draws;
    ASSERT_EQ(draws.Count(), 340u);
    std::size_t i = 0;
    for (; i < 12; ++i)
        EXPECT_EQ(draws.Bound(i), 10) << i;
    for (int k = 1; k <= FrameCount; ++k) {
        for (int j = 0; j < 12; ++j, ++i)
            EXPECT_EQ(draws.Bound(i), 31) << i;
        for (int s = 0; s < 70; ++s, ++i)
            EXPECT_EQ(draws.Bound(i), 10) << i;
    }
}

TEST(WholeRun, DrawsOnlyWhereTheParametersAskForThem) {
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
    for (const Case& c : cases)
        EXPECT_EQ(DrawWholeRun(c.P)->Draws.Count(), c.Draws);
}

TEST(WholeRun, FrameOneIsSentWithOneStepAlready) {
    // Binary fixed steps from phase 0: after four stepped frames every phase
    // is back at 2pi; had frame 1 been skipped it would stand at pi.
    const auto run = DrawWholeRun(ModelParams{0, 1, 2, 0, 0, 0, 10, 5, 0, 0});
    for (int j = 1; j <= SubcarrierCount; ++j) {
        EXPECT_NEAR(run->State.CarrierPhase[j], TwoPi, 1e-12);
        EXPECT_EQ(run->State.PhaseIncrement[j], Pi);
    }
    EXPECT_FALSE(AnyWhiteInErrorRow(*run));
}

TEST(WholeRun, UnmodulatedCleanChannelSitsOnThePositiveAxis) {
    const auto run = DrawWholeRun(ModelParams{1, 0, 8, 0, 0, 0, 20, 5, 0, 0});
    EXPECT_EQ(run->At(112, 320), ColourWhite);  // (dx, dy) = (12, 0)
    for (int k = 2; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2)
            EXPECT_EQ(run->At(Column(h, k), 244), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow(*run));
}

TEST(WholeRun, SingleHarmonicLeavesTheOthersOnTheirBaselines) {
    const auto run = DrawWholeRun(ModelParams{1, 1, 4, 0, 13, 0, 10, 5, 0, 0});
    for (int k = 2; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2) {
            if (h == 13) {
                EXPECT_EQ(run->At(Column(h, k), 185), ColourWhite);
                continue;
            }
            EXPECT_EQ(run->At(Column(h, k), 210), ColourWhite) << h;
            EXPECT_EQ(run->At(Column(h, k), 250), ColourWhite) << h;
            EXPECT_EQ(run->At(Column(h, k), 310), ColourWhite) << h;
        }
    EXPECT_EQ(run->At(100, 320), ColourWhite);
    EXPECT_FALSE(AnyWhiteInErrorRow(*run));
}

TEST(WholeRun, CancelledHarmonicsGetNoDecision) {
    // Gain 10 and delay 6: harmonics 7 and 21 vanish in every frame.
    const auto run = DrawWholeRun(ModelParams{1, 1, 8, 0, 0, 0, 7, 6, 10, 0});
    for (int k = 1; k <= FrameCount; ++k)
        for (int h : {7, 21}) {
            EXPECT_EQ(run->At(Column(h, k), 210), ColourWhite) << h << " " << k;
            EXPECT_EQ(run->At(Column(h, k), ErrorMarkRow), ColourBlack) << h << " " << k;
        }
}

TEST(WholeRun, EveryAcceptedExtremeDrawsWithoutFault) {
    // Heavy noise and the strongest, longest echo: points may leave the
    // plot area, which clips them; nothing outside it is ever touched.
    const ModelParams extremes[] = {
        {3, 1, 8, 1, 0, 99, 35, 20, 15, 10},
        {3, 1, 2, 1, 29, 99, 0, 3, 15, 0},
        {0, 0, 8, 0, 7, 99, 35, 3, 15, 10},
    };
    for (const ModelParams& p : extremes) {
        const auto run = DrawWholeRun(p, 11);
        for (int y = 0; y < ScreenHeight; ++y)
            for (int x = 0; x < ScreenWidth; ++x)
                if (x < 30 || x > 610 || y < 30 || y > 450) {
                    ASSERT_EQ(run->Picture.ScreenPixel(x, y), 0);
                }
    }
}

// ---------------------------------------------------------------------------
// Runs on several threads at once

// What one run leaves: its result and its picture's pixels.
struct RunOutcome {
    RunResult Result{};
    Surface Picture;
};

// Overwrites the whole result; the picture starts again from a new surface.
void RunInto(const ModelParams& params, std::uint32_t seed, RunOutcome& outcome) {
    GeneratorDraws draws(seed);
    outcome.Picture.Reset();
    const auto state = std::make_unique<ModelState>();
    RunModel(*std::make_unique<RunTables>(params), draws, *state, outcome.Result);
    DrawPicture(outcome.Picture, params, outcome.Result);
}

bool SameOutcome(const RunOutcome& a, const RunOutcome& b) {
    return psk::testing::SameResults(a.Result, b.Result) &&
           std::memcmp(a.Picture.Picture().Pixels, b.Picture.Picture().Pixels,
                       sizeof(Framebuffer::Pixels)) == 0;
}

TEST(ParallelRuns, TwoThreadsGiveWhatOneRunAloneGives) {
    // Every draw in use, so that a draw source or state shared behind the
    // scenes would mix the two runs' numbers.
    const ModelParams params{3, 1, 8, 1, 0, 60, 12, 7, 9, 5};
    constexpr std::uint32_t Seeds[] = {1, 2, 3, 4, 5, 6, 7, 8};
    constexpr std::size_t SeedCount = std::size(Seeds);

    std::vector<std::unique_ptr<RunOutcome>> alone;
    for (std::uint32_t seed : Seeds) {
        alone.push_back(std::make_unique<RunOutcome>());
        RunInto(params, seed, *alone.back());
    }
    // Different seeds give different runs, or the comparison below is blind.
    ASSERT_FALSE(SameOutcome(*alone[0], *alone[1]));

    // Both threads start together and run the same seeds in the same order,
    // so that their runs overlap.
    std::latch start(2);
    int mismatches[2] = {0, 0};
    auto work = [&](int thread) {
        auto outcome = std::make_unique<RunOutcome>();
        start.arrive_and_wait();
        for (std::size_t i = 0; i < SeedCount; ++i) {
            RunInto(params, Seeds[i], *outcome);
            mismatches[thread] += !SameOutcome(*outcome, *alone[i]);
        }
    };
    std::thread first(work, 0);
    std::thread second(work, 1);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
}  // namespace psk::render
