// What a pixel of the picture is said to stand for: the marks drawn there,
// topmost first, with the run's own numbers.
#include <cmath>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/parameters.h"
#include "model/run_model.h"
#include "render/status_strip.h"
#include "session/explored_run.h"
#include "session/point_explanation.h"

using namespace psk::model;
using namespace psk::render;

namespace psk::session {
namespace {

// A clean channel with all twelve subcarriers and a fixed step of 90
// degrees (M = 4): every amplitude is 25 and every frame from 2 on gives
// (q_c, q_s) = (0, -6), so all 36 phase-plane points fall on plot-area
// pixel (100, 332), screen (130, 362).
constexpr ModelParams Clean{1, 1, 4, 0, 0, 0, 10, 5, 0, 0};
// Subcarrier 3 (harmonic 11) alone: the others measure nothing.
constexpr ModelParams Single{1, 1, 4, 0, 11, 0, 10, 5, 0, 0};
// A strong echo cut into by the window: wrong decisions.
constexpr ModelParams Echoed{1, 1, 4, 1, 0, 0, 2, 12, 15, 6};

// Screen pixel of plot-area point (x, y).
constexpr int ScreenX(int x) {
    return x + 30;
}
constexpr int ScreenY(int y) {
    return y + 30;
}
// Plot-area column of subcarrier harmonic h in frame k.
constexpr int Column(int k, int h) {
    return 2 * h + 50 + 140 * (k - 1);
}

std::unique_ptr<ExploredRun> Ran(const ModelParams& params, std::uint32_t seed) {
    auto run = std::make_unique<ExploredRun>(params, seed);
    run->Draw();
    return run;
}

std::string Decision90(int j, int k) {
    return "subcarrier " + std::to_string(j) + " (harmonic " + std::to_string(2 * j + 5) +
           "), frame " + std::to_string(k) + " against frame " + std::to_string(k - 1) +
           ": q_c 0, q_s -6; sent 90\u00b0 (symbol 1 of 4), measured 90\u00b0: off by 0\u00b0, "
           "allowed "
           "\u00b145.009\u00b0: correct";
}

struct PixelCase {
    const char* What;
    int X, Y;  // screen pixel
    std::vector<std::string> Lines;
};

TEST(PointExplanation, EachBandOfACleanRunSaysItsPointsAtTheirPixels) {
    const auto run = Ran(Clean, 1);
    const RunResult& result = run->Result();
    // The samples at the window's first sample and one past its last, as
    // the run has them, where the picture draws them.
    const auto sampleY = [&](int k, int i) {
        return ScreenY(100 - static_cast<int>(std::lround(result.Frames[k].RxSamples[i] * 400)));
    };
    char value[2][16];
    std::snprintf(value[0], sizeof value[0], "%.4f", result.Frames[2].RxSamples[10]);
    std::snprintf(value[1], sizeof value[1], "%.4f", result.Frames[3].RxSamples[52]);
    const std::string window = "the correlation window, samples 10 to 51";
    const int marker = sampleY(2, 10) == ScreenY(90) ? ScreenY(110) : ScreenY(90);
    const PixelCase cases[] = {
        {"a sample inside the window, on the window's marker",
         ScreenX(2 * 10 + 10 + 140),
         sampleY(2, 10),
         {std::string("signal, frame 2, sample 10: ") + value[0] + ", in " + window,
          "window marker, frame 2: first sample of " + window}},
        {"a sample past it",
         ScreenX(2 * 52 + 10 + 280),
         sampleY(3, 52),
         {std::string("signal, frame 3, sample 52: ") + value[1] + ", outside " + window}},
        {"the window's first sample",
         ScreenX(2 * 10 + 10 + 140),
         marker,
         {"window marker, frame 2: first sample of " + window}},
        {"the end of frame 4",
         ScreenX(2 * 70 + 10 + 420),
         ScreenY(98),
         {"end of frame 4 (sample 70)"}},
        {"a spectrum point",
         ScreenX(Column(2, 11)),
         ScreenY(185),
         {"spectrum, frame 2, subcarrier 3 (harmonic 11): amplitude 25.00"}},
        {"a cosine point", ScreenX(Column(3, 29)), ScreenY(250), {"cosine, " + Decision90(12, 3)}},
        {"a sine point", ScreenX(Column(4, 7)), ScreenY(316), {"sine, " + Decision90(1, 4)}},
        {"the spectrum's baseline", ScreenX(70), ScreenY(210), {}},
        {"the margin", 5, 5, {}},
        {"the phase plane's glyph", ScreenX(100), ScreenY(300), {}},
        {"outside the picture", 700, -3, {}},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(ExplainPixel(Clean, result, c.X, c.Y), c.Lines) << c.What;
}

TEST(PointExplanation, ThePhasePlanePixelOfAllThirtySixNamesThemTopmostFirst) {
    const auto run = Ran(Clean, 1);
    const std::vector<std::string> lines =
        ExplainPixel(Clean, run->Result(), ScreenX(100), ScreenY(332));
    ASSERT_EQ(lines.size(), 36u);
    // Drawn frame after frame, subcarrier after subcarrier: the last on top.
    int at = 0;
    for (int k = 4; k >= 2; --k)
        for (int j = 12; j >= 1; --j)
            EXPECT_EQ(lines[at++], "phase plane, " + Decision90(j, k));
    // A pointer a pixel or two away finds it; farther than the reach, not.
    const PointedPixel near = run->Explain(ScreenX(102), ScreenY(331), 2);
    EXPECT_EQ(near.X, ScreenX(100));
    EXPECT_EQ(near.Y, ScreenY(332));
    EXPECT_EQ(near.Lines, lines);
    EXPECT_TRUE(run->Explain(ScreenX(104), ScreenY(332), 3).Lines.empty());
}

TEST(PointExplanation, SubcarriersThatSendNothingMeasureNothingAndDecideNothing) {
    const auto run = Ran(Single, 1);
    const std::vector<std::string> centre =
        ExplainPixel(Single, run->Result(), ScreenX(100), ScreenY(320));
    ASSERT_EQ(centre.size(), 33u);  // eleven subcarriers in three frames
    EXPECT_EQ(centre[0],
              "phase plane, subcarrier 12 (harmonic 29), frame 4 against frame 3: q_c 0, q_s 0; "
              "sent 90\u00b0 "
              "(symbol 1 of 4), measured nothing (q_c = q_s = 0): no decision (it sends nothing: "
              "SingleHarmonic 11)");
}

// The decision given for each point agrees with the run's own under each
// rule the picture's marks can follow: an error exactly where the measured
// step is off by more than that rule allows, the nearest rule's symbol the
// one it decided, and an error mark where the picture has one, for every M
// and many noisy runs.
TEST(PointExplanation, TheReasonGivenAgreesWithEveryDecisionOfTheRun) {
    const std::regex reason("off by ([0-9.]+)\u00b0, (allowed|on the limit of) "
                            "\u00b1([0-9.]+)\u00b0: (correct|error)$");
    const std::regex beyond(
        "off by ([0-9.]+)\u00b0, ([0-9.]+)\u00b0 beyond the allowed \u00b1([0-9.]+)\u00b0$");
    const std::regex nearest("nearest symbol ([0-9]): off by");
    struct RuleCase {
        DecisionRule Rule;
        const char* Measured;        // what follows the measured angle
        const char* Allowed[3];      // for M = 2, 4, 8
    };
    const RuleCase rules[] = {
        {DecisionRule::Quantised, ": off by", {"90", "45.009", "22.332"}},
        {DecisionRule::Exact, " before quantising: off by", {"90", "45.009", "22.332"}},
        {DecisionRule::Nearest, " before quantising, nearest symbol", {"90", "45", "22.5"}},
    };
    for (const RuleCase& rule : rules) {
        int errors = 0;
        for (int m = 0; m < 3; ++m) {
            const int levels = 2 << m;
            ModelParams params{3, 1, static_cast<std::int16_t>(levels), 1, 0, 60, 4, 9, 12, 5};
            const auto tables = std::make_unique<const RunTables>(params);
            for (std::uint32_t seed = 1; seed <= 20; ++seed) {
                auto run = std::make_unique<ExploredRun>(params, seed);
                run->State().Decision = rule.Rule;
                run->Draw();
                const RunResult& result = run->Result();
                for (int k = 2; k <= 4; ++k) {
                    for (int j = 1; j <= 12; ++j) {
                        const SubcarrierResult& s = result.Frames[k].Evaluation.Subcarriers[j];
                        const int x = ScreenX(Column(k, 2 * j + 5));
                        if (310 - s.Qs < 0 || 310 - s.Qs > 420) continue;  // clipped: not drawn
                        const std::vector<std::string> lines =
                            run->Explain(x, ScreenY(310 - s.Qs), 0).Lines;
                        const std::string prefix = "sine, subcarrier " + std::to_string(j) + " ";
                        std::string line;
                        for (const std::string& l : lines)
                            if (l.rfind(prefix, 0) == 0 &&
                                l.find("frame " + std::to_string(k) + " against") !=
                                    std::string::npos)
                                line = l;
                        const std::string where = std::string(DecisionName(rule.Rule)) + " M " +
                                                  std::to_string(levels) + " seed " +
                                                  std::to_string(seed) + ": " + line;
                        ASSERT_FALSE(line.empty()) << where << " k " << k << " j " << j;
                        if (s.Verdict == Decision::None) continue;
                        EXPECT_NE(line.find(rule.Measured), std::string::npos) << where;
                        std::smatch r;
                        ASSERT_TRUE(std::regex_search(line, r, reason)) << where;
                        EXPECT_EQ(r[3], rule.Allowed[m]) << where;
                        EXPECT_EQ(r[4] == "error", s.Verdict == Decision::Error) << where;
                        // On the limit the rounding of the step's sine and
                        // cosine decides; elsewhere the angles do.
                        if (r[2] == "allowed")
                            EXPECT_EQ(std::stod(r[1]) > std::stod(r[3]),
                                      s.Verdict == Decision::Error)
                                << where;
                        else
                            EXPECT_EQ(r[1], r[3]) << where;
                        std::smatch g;
                        if (rule.Rule == DecisionRule::Nearest) {
                            ASSERT_TRUE(std::regex_search(line, g, nearest)) << where;
                            EXPECT_EQ(std::stoi(g[1]),
                                      NearestDecision(*tables, result.Frames[k],
                                                      result.Frames[k - 1], j)
                                          .Decided)
                                << where;
                        }
                        const std::vector<std::string> mark = run->Explain(x, ScreenY(375), 0).Lines;
                        const bool marked =
                            !mark.empty() &&
                            mark[0].rfind("error mark, subcarrier " + std::to_string(j) + " ", 0) ==
                                0;
                        EXPECT_EQ(marked, s.Verdict == Decision::Error) << where;
                        if (marked) {
                            ++errors;
                            if (r[2] == "allowed") {
                                ASSERT_TRUE(std::regex_search(mark[0], r, beyond)) << mark[0];
                                EXPECT_NEAR(std::stod(r[1]) - std::stod(r[3]), std::stod(r[2]),
                                            0.11)
                                    << mark[0];
                            } else {
                                EXPECT_NE(mark[0].find("on the limit of"), std::string::npos)
                                    << mark[0];
                            }
                        }
                    }
                }
            }
        }
        EXPECT_GT(errors, 50) << DecisionName(rule.Rule);  // the runs do err: marks were checked
    }
}

// A window that starts late is cut at the frame's last sample, as the
// correlator cuts it: what the signal band says of it ends there too.
TEST(PointExplanation, ALateWindowEndsWithItsFrame) {
    ModelParams late = Clean;
    late.WindowStart = 33;
    const auto run = Ran(late, 1);
    const double last = run->Result().Frames[2].RxSamples[70];
    char value[16];
    std::snprintf(value, sizeof value, "%.4f", last);
    const int x = ScreenX(2 * 70 + 10 + 140);
    const int y = ScreenY(100 - static_cast<int>(std::lround(last * 400)));
    const std::vector<std::string> lines = ExplainPixel(late, run->Result(), x, y);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::string("signal, frame 2, sample 70: ") + value +
                                ", in the correlation window, samples 33 to 70");
}

TEST(PointExplanation, ErrorMarksCountTheMarksOfTheRun) {
    const auto clean = Ran(Clean, 1);
    EXPECT_EQ(ErrorMarks(clean->Result()), 0);
    const auto echoed = Ran(Echoed, 3);
    int marks = 0;
    for (int k = 2; k <= 4; ++k)
        for (int h = 7; h <= 29; h += 2)
            marks += !ExplainPixel(Echoed, echoed->Result(), ScreenX(Column(k, h)), ScreenY(375))
                          .empty();
    EXPECT_GT(marks, 0);
    EXPECT_EQ(ErrorMarks(echoed->Result()), marks);
}

TEST(PointExplanation, AsciiLineWritesWhatTheFontHasNot) {
    EXPECT_EQ(AsciiLine("sent 45\u00b0, allowed \u00b145.009\u00b0: correct"),
              "sent 45 deg, allowed +-45.009 deg: correct");
}

bool SameStrip(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(a.Pixels, b.Pixels, sizeof a.Pixels) == 0;
}

// The window's strip says what the mouse rests on, and what it said before
// once the mouse leaves; a new run under a resting mouse says the new one.
TEST(PointExplanation, TheStripSaysWhatThePointerRestsOn) {
    auto run = Ran(Clean, 1);
    run->ShowStrip();
    Surface plain;
    DrawStatusStrip(plain, run->State());
    EXPECT_TRUE(SameStrip(run->Strip(), plain.Picture()));
    EXPECT_TRUE(run->PointAt(ScreenX(100), ScreenY(332)));
    Surface pointed;
    DrawStatusStrip(pointed, run->State(),
                    "top of 36 here: " + AsciiLine("phase plane, " + Decision90(12, 4)));
    EXPECT_TRUE(SameStrip(run->Strip(), pointed.Picture()));
    EXPECT_FALSE(run->PointAt(ScreenX(100), ScreenY(332)));  // nothing new
    EXPECT_TRUE(run->PointAt(-1, -1));
    EXPECT_TRUE(SameStrip(run->Strip(), plain.Picture()));
    // A new run under the resting mouse: with M = 2 the step is 180
    // degrees and the points move to (88, 320), so nothing is left there.
    EXPECT_TRUE(run->PointAt(ScreenX(100), ScreenY(332)));
    run->State().Params.PhaseLevels = 2;
    run->Draw();
    Surface moved;
    DrawStatusStrip(moved, run->State());
    EXPECT_TRUE(SameStrip(run->Strip(), moved.Picture()));
    EXPECT_TRUE(run->PointAt(ScreenX(88), ScreenY(320)));
    EXPECT_FALSE(SameStrip(run->Strip(), moved.Picture()));
}

}  // namespace
}  // namespace psk::session
