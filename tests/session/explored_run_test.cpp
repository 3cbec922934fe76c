// One explored run: the keys' effect on the pictures, the strip and the
// picture's text entries.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/draws.h"
#include "model/parameters.h"
#include "model/run_model.h"
#include "render/picture_marks.h"
#include "render/screen_layout.h"
#include "render/status_strip.h"
#include "session/explored_run.h"
#include "session/version.h"
#include "sweep/sweep_engine.h"

using namespace psk::model;
using namespace psk::render;

namespace psk::session {
namespace {

using Key = ExploreKey;

// No random draw at all: start phases from a pattern, fixed steps, no noise.
constexpr ModelParams NoDraws{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
// Every kind of draw.
constexpr ModelParams Noisy{3, 1, 8, 1, 0, 45, 12, 7, 9, 4};

bool SamePixels(const Framebuffer& a, const Framebuffer& b) {
    return std::memcmp(&a, &b, sizeof(Framebuffer)) == 0;
}

std::unique_ptr<ExploredRun> Explore(const ModelParams& params, std::uint32_t seed) {
    auto exploration = std::make_unique<ExploredRun>(params, seed);
    exploration->Draw();
    exploration->ShowStrip();
    return exploration;
}

// Up from the first row to the receiver noise's, the first beyond the file.
void UpToEbN0(ExploredRun& run) {
    for (int row = FieldCount; row > FindParameterField("EbN0"); --row)
        run.Apply(Key::PreviousField);
}

// The picture that a fresh run with these parameters and seed draws.
std::unique_ptr<ExploredRun> FreshRun(const ModelParams& params, std::uint32_t seed) {
    auto run = std::make_unique<ExploredRun>(params, seed);
    run->Draw();
    return run;
}

TEST(ExploredRun, DownSixAndRightThreeGiveThePictureOfWindowStartPlusThree) {
    auto exploration = Explore(NoDraws, 77);
    EXPECT_EQ(ParameterFields[exploration->State().Selected].Name, std::string("PhaseMode"));
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
    for (int i = 0; i < 6; ++i)
        exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "WindowStart 10");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(exploration->Apply(Key::NextValue), ExploreAction::NewRun);
    ModelParams expected = NoDraws;
    expected.WindowStart = 13;
    EXPECT_EQ(exploration->State().Params, expected);
    EXPECT_EQ(exploration->Title(), "WindowStart 13");
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(expected, 77)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), FreshRun(NoDraws, 77)->Picture()));
}

TEST(ExploredRun, FieldsWrapAndValuesStopAtTheirEnds) {
    auto exploration = Explore(NoDraws, 1);
    exploration->Apply(Key::PreviousField);  // from the first to the last
    const ParameterField& last = ParameterFields[FieldCount - 1];
    EXPECT_EQ(exploration->Title(),
              std::string(last.Name) + " " + FormatFieldValue(last, last.Default));
    exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Title(), "PhaseMode 1");

    // PhaseLevels: 4 -> 8 -> 8, and back to 2 -> 2.
    exploration->Apply(Key::NextField);
    exploration->Apply(Key::NextField);
    EXPECT_EQ(exploration->Apply(Key::NextValue), ExploreAction::NewRun);
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 8);
    const Framebuffer atEight = exploration->Picture();
    EXPECT_EQ(exploration->Apply(Key::NextValue), ExploreAction::Nothing);
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 8);
    EXPECT_TRUE(SamePixels(exploration->Picture(), atEight));
    EXPECT_EQ(exploration->Apply(Key::TenValuesBack), ExploreAction::NewRun);
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 2);
    EXPECT_EQ(exploration->Apply(Key::PreviousValue), ExploreAction::Nothing);
    EXPECT_EQ(exploration->State().Params.PhaseLevels, 2);
}

TEST(ExploredRun, AChangeKeepsTheSeedAndSpaceTakesTheNext) {
    auto exploration = Explore(Noisy, 4294967295u);
    const Framebuffer first = exploration->Picture();
    for (int i = 0; i < 5; ++i)
        exploration->Apply(Key::NextField);  // NoiseLevel
    exploration->Apply(Key::NextValue);
    EXPECT_EQ(exploration->State().Seed, 4294967295u);
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
    exploration->Apply(Key::PreviousValue);
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));  // the same draws again

    EXPECT_EQ(exploration->Apply(Key::NewSeed), ExploreAction::NewRun);
    EXPECT_EQ(exploration->State().Seed, 0u);  // wraps
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(Noisy, 0)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
}

TEST(ExploredRun, TheReceiverNoiseRedrawsWithTheSameSeed) {
    auto exploration = Explore(Noisy, 4242);
    const Framebuffer first = exploration->Picture();
    const Framebuffer firstStrip = exploration->Strip();
    UpToEbN0(*exploration);
    EXPECT_EQ(exploration->Apply(Key::NextValue), ExploreAction::NewRun);
    EXPECT_EQ(exploration->Title(), "EbN0 -10");
    ModelParams noisy = Noisy;
    noisy.EbN0Tenths = -100;
    EXPECT_EQ(exploration->State().Seed, 4242u);
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(noisy, 4242)->Picture()));
    EXPECT_FALSE(SamePixels(exploration->Picture(), first));
    EXPECT_EQ(exploration->Apply(Key::PreviousValue), ExploreAction::NewRun);  // off again: the first picture
    EXPECT_EQ(exploration->Title(), "EbN0 off");
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));
    EXPECT_FALSE(SamePixels(exploration->Strip(), firstStrip));  // the noise row is selected

    // A value of the command line between whole dB steps to its neighbour.
    noisy.EbN0Tenths = 125;
    auto given = Explore(noisy, 9);
    UpToEbN0(*given);
    EXPECT_EQ(given->Title(), "EbN0 12.5");
    EXPECT_EQ(given->Apply(Key::PreviousValue), ExploreAction::NewRun);
    noisy.EbN0Tenths = 120;
    EXPECT_TRUE(SamePixels(given->Picture(), FreshRun(noisy, 9)->Picture()));
}

TEST(DescribePicture, TheReceiverNoiseFollowsTheTenFieldsWhenItIsOn) {
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"PhaseMode", "3"},   {"FrameModulation", "1"}, {"PhaseLevels", "8"}, {"RandomSymbols", "1"},
        {"SingleHarmonic", "0"}, {"NoiseLevel", "45"},  {"WindowStart", "12"}, {"EchoDelay", "7"},
        {"EchoGain", "9"},    {"EchoExtraDelay", "4"}};
    struct Case {
        int EbN0Tenths;
        const char* Shown;  // nullptr: no entry
    };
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
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            if (exploration->Strip().Pixels[y][x] != 0) {
                ASSERT_LT(y, StripHeight);
                ++drawn;
            }
    EXPECT_GT(drawn, 0);
    EXPECT_EQ(exploration->Strip().Background, exploration->Picture().Background);
}

// The keys the front end acts on itself come back as their actions, and
// leave the run as it is; a value set through State() shows after Draw().
TEST(ExploredRun, TheFrontEndsKeysComeBackAndAStateChangeShowsAfterDraw) {
    auto exploration = Explore(Noisy, 8);
    const Framebuffer first = exploration->Picture();
    EXPECT_EQ(exploration->Apply(Key::SavePicture), ExploreAction::Save);
    EXPECT_EQ(exploration->Apply(Key::WriteParameters), ExploreAction::WriteBack);
    EXPECT_EQ(exploration->Apply(Key::ReadParameters), ExploreAction::ReadBack);
    EXPECT_EQ(exploration->Apply(Key::NextField), ExploreAction::Reselected);
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));
    EXPECT_EQ(exploration->State(), (ExplorationState{Noisy, 8, 1}));

    exploration->State().Params.EchoGain = 3;
    exploration->State().Seed = 9;
    EXPECT_TRUE(SamePixels(exploration->Picture(), first));
    exploration->Draw();
    ModelParams changed = Noisy;
    changed.EchoGain = 3;
    EXPECT_TRUE(SamePixels(exploration->Picture(), FreshRun(changed, 9)->Picture()));
    EXPECT_EQ(exploration->Text(), DescribePicture(changed, 9));
}

// The decisions of a run, counted from its verdicts one by one: frames 2
// to 4 on the subcarriers that carry symbols.
TEST(ExploredRun, XExplainsThePicturesMarksInTheStripUntilTheNextRun) {
    // Eight levels, echo 3, noise 40, the window before the echo: marks.
    const ModelParams echoed{3, 1, 8, 1, 0, 40, 3, 5, 3, 0};
    auto exploration = Explore(echoed, 12345);
    const Framebuffer picture = exploration->Picture();
    const Framebuffer strip = exploration->Strip();
    EXPECT_EQ(exploration->Apply(Key::ExplainErrors), ExploreAction::Explain);
    // The run and its picture stay; the strip says the answer.
    EXPECT_TRUE(SamePixels(exploration->Picture(), picture));
    EXPECT_FALSE(SamePixels(exploration->Strip(), strip));
    const ErrorExplanation& explained = exploration->ExplainErrors();
    ASSERT_FALSE(explained.Errors.empty());
    EXPECT_EQ(exploration->StripNote(), ExplanationLine(explained, echoed));
    EXPECT_LE(exploration->StripNote().size(), 78u);
    // Every error stands where the picture marks it, and every mark is one.
    std::size_t marks = 0;
    for (int k = 2; k <= FrameCount; ++k)
        for (int h = 7; h <= 29; h += 2)
            marks += picture.Pixels[PlotTop + ErrorMarkRow][PlotLeft + SubcarrierColumn(k, h)] == 15;
    EXPECT_EQ(marks, explained.Errors.size());
    for (const ExplainedError& error : explained.Errors)
        EXPECT_EQ(picture.Pixels[error.Y][error.X], 15) << error.Frame << " " << error.Harmonic;
    // The longest line: 36 errors, each cause mending all of them.
    ErrorExplanation all = explained;
    all.Errors.assign(36, {2, 1, 7, 0, 0, 0x1F});
    for (bool& present : all.Present)
        present = true;
    ModelParams latest = echoed;
    latest.EchoDelay = 20;
    EXPECT_LE(ExplanationLine(all, latest).size(), 78u) << ExplanationLine(all, latest);
    // What the model says of the same run.
    const ErrorCauseRuns causes(echoed);
    auto state = std::make_unique<ModelState>();
    auto scratch = std::make_unique<RunResult>();
    ErrorCauses why;
    causes.Explain(12345, exploration->Result(), DecisionRule::Quantised, *state, *scratch, why);
    for (const ExplainedError& error : explained.Errors) {
        EXPECT_TRUE(why.Erred[error.Frame][error.Subcarrier]);
        EXPECT_EQ(error.Mended, why.Mended[error.Frame][error.Subcarrier]);
    }
    // The next run takes the note away.
    exploration->Apply(Key::NewSeed);
    EXPECT_EQ(exploration->StripNote(), "");
    // The line of docs/exploring.md: the same run with receiver noise.
    ModelParams noisy = echoed;
    noisy.EbN0Tenths = 140;
    auto documented = Explore(noisy, 12345);
    documented->Apply(Key::ExplainErrors);
    EXPECT_EQ(documented->StripNote(),
              "10 errors, mended: rx noise=7 echo=10 echo noise=9 nearest=4 start 6=4");
}

TEST(ExploredRun, XExplainsTheMarksOfTheRuleTheyFollow) {
    // D turns the marks to the exact rule: X explains that rule's errors,
    // and the nearest decision is the cause taken away in its place.
    const ModelParams echoed{3, 1, 8, 1, 0, 40, 3, 5, 3, 0};
    auto exploration = Explore(echoed, 321);
    exploration->Apply(Key::NextDecision);
    ASSERT_EQ(exploration->State().Decision, DecisionRule::Exact);
    exploration->Apply(Key::ExplainErrors);
    const ErrorExplanation& explained = exploration->LastExplanation();
    EXPECT_EQ(explained.Rule, DecisionRule::Exact);
    const ErrorCauseRuns causes(echoed);
    auto state = std::make_unique<ModelState>();
    auto scratch = std::make_unique<RunResult>();
    ErrorCauses why;
    causes.Explain(321, exploration->Result(), DecisionRule::Exact, *state, *scratch, why);
    std::size_t errors = 0;
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            errors += why.Erred[k][j];
    ASSERT_GT(errors, 0u);
    ASSERT_EQ(explained.Errors.size(), errors);
    for (const ExplainedError& error : explained.Errors)
        EXPECT_EQ(error.Mended, why.Mended[error.Frame][error.Subcarrier]);
    EXPECT_NE(ExplanationText(explained, echoed).find("nearest decision in place of the exact"),
              std::string::npos);
}

TEST(ErrorExplanation, SaysEachCausesCountAndEachErrorsCauses) {
    ErrorExplanation explanation;
    for (const ErrorCause cause : AllErrorCauses)
        explanation.Present[static_cast<int>(cause)] = cause != ErrorCause::ReceiverNoise;
    explanation.Errors = {
        {2, 6, 17, 0, 0, CauseBit(ErrorCause::Echo) | CauseBit(ErrorCause::Window)},
        {4, 1, 7, 0, 0, 0},
    };
    const ModelParams params{3, 1, 8, 1, 0, 40, 3, 5, 3, 0};
    EXPECT_EQ(ExplanationLine(explanation, params),
              "2 errors, mended: rx noise=- echo=1 echo noise=0 nearest=0 start 6=1");
    EXPECT_EQ(ExplanationText(explanation, params),
              "2 errors, the same seed run again with one cause taken away at a time:\n"
              "- receiver noise off: not a cause in this run\n"
              "- echo off (EchoGain 0): mends 1 of 2\n"
              "- echo-path noise 0 (its draws kept, so the same symbols): mends 0 of 2\n"
              "- nearest decision in place of the quantised: mends 0 of 2\n"
              "- window after the echo (WindowStart = EchoDelay + 1 = 6): mends 1 of 2\n"
              "frame 2, harmonic 17: mended by no echo, the later window\n"
              "frame 4, harmonic 7: no one removal mends it\n");
    EXPECT_EQ(ExplanationLine({}, params), "no errors to explain");
}

TEST(ParameterRuns, DecisionsCountTheVerdictsOfFramesTwoToFour) {
    ModelParams single = Noisy;
    single.SingleHarmonic = 13;  // subcarrier 4 alone
    for (const ModelParams& params : {Noisy, single}) {
        const ParameterRuns runs(params);
        const auto state = std::make_unique<ModelState>();
        const auto result = std::make_unique<RunResult>();
        for (std::uint32_t seed : {1u, 77u, 4294967295u}) {
            runs.Run(seed, *state, *result);
            EXPECT_EQ(result->Frames[3].RxSamples[20], FreshRun(params, seed)->Result().Frames[3].RxSamples[20]);
            std::uint64_t decided = 0, errors = 0;
            for (int k = 2; k <= FrameCount; ++k)
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    if (params.SingleHarmonic != 0 && 2 * j + 5 != params.SingleHarmonic) continue;
                    const Decision verdict = result->Frames[k].Evaluation.Subcarriers[j].Verdict;
                    decided += verdict != Decision::None;
                    errors += verdict == Decision::Error;
                }
            const SubcarrierTally counted = runs.Decisions(*result, DecisionRule::Quantised);
            EXPECT_EQ(counted.Decided, decided) << seed;
            EXPECT_EQ(counted.Errors, errors) << seed;
            EXPECT_GT(decided, 0u);
        }
    }
}

}  // namespace
}  // namespace psk::session

namespace psk::session {
namespace {

using Key = ExploreKey;

// White pixels of the picture's error marks, inside the band's outline.
int ErrorMarks(const Framebuffer& picture) {
    int marks = 0;
    for (int x = PlotLeft + 1; x < PlotRight; ++x)
        marks += picture.Pixels[PlotTop + ErrorMarkRow][x] == ColourWhite;
    return marks;
}

// Wrong decisions of frames 2 to 4 on every subcarrier, decided directly.
int WrongDecisions(const ModelParams& params, std::uint32_t seed, DecisionRule rule) {
    const auto tables = std::make_unique<RunTables>(params);
    const auto state = std::make_unique<ModelState>();
    const auto result = std::make_unique<RunResult>();
    GeneratorDraws draws(seed);
    RunModel(*tables, draws, *state, *result);
    int wrong = 0;
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j) {
            const FrameResult& now = result->Frames[k];
            const FrameResult& before = result->Frames[k - 1];
            const Decision verdict =
                rule == DecisionRule::Quantised ? now.Evaluation.Subcarriers[j].Verdict
                : rule == DecisionRule::Exact   ? ExactDecision(*tables, now, before, j)
                                                : NearestDecision(*tables, now, before, j).Verdict;
            wrong += verdict == Decision::Error;
        }
    return wrong;
}

// D steps through the rules and back to the picture's own, whose picture
// is the default one pixel for pixel; under each the marks are that
// rule's wrong decisions, the run and its seed the same.
TEST(ExploredRun, DStepsTheRuleThatTheErrorMarksFollow) {
    // Noise and an echo on eight levels: the rules disagree on some symbols.
    const ModelParams busy{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};
    const std::uint32_t seed = 31;
    auto exploration = Explore(busy, seed);
    const Framebuffer own = exploration->Picture();
    const Framebuffer ownStrip = exploration->Strip();
    EXPECT_TRUE(SamePixels(own, FreshRun(busy, seed)->Picture()));
    std::vector<int> marks;
    for (const DecisionRule rule : {DecisionRule::Exact, DecisionRule::Nearest, DecisionRule::Quantised}) {
        EXPECT_EQ(exploration->Apply(Key::NextDecision), ExploreAction::NewRun);
        EXPECT_EQ(exploration->State().Decision, rule);
        EXPECT_EQ(exploration->State().Seed, seed);
        marks.push_back(ErrorMarks(exploration->Picture()));
        EXPECT_EQ(marks.back(), WrongDecisions(busy, seed, rule)) << DecisionName(rule);
        EXPECT_EQ(SamePixels(exploration->Strip(), ownStrip), rule == DecisionRule::Quantised);
    }
    EXPECT_NE(marks[0], marks[2]);  // the exact rule marks other symbols than the picture's
    EXPECT_TRUE(SamePixels(exploration->Picture(), own));
    EXPECT_EQ(exploration->Text(), DescribePicture(busy, seed));
    // A picture of another rule's marks says which, after the seed.
    exploration->Apply(Key::NextDecision);
    const std::vector<PictureText> text = exploration->Text();
    ASSERT_EQ(text.size(), DescribePicture(busy, seed).size() + 1);
    EXPECT_EQ(text[text.size() - 3].Key, std::string(SeedKey));
    EXPECT_EQ(text[text.size() - 2].Key, std::string(DecisionKey));
    EXPECT_EQ(text[text.size() - 2].Text, "exact");
}

// E takes the next seed whose run decides wrongly under the current rule
// on a subcarrier that carries symbols, every seed before it run and found
// without; those are the seeds a sweep from the same seed keeps.
TEST(ExploredRun, ETakesTheNextSeedWithAnErrorUnderTheRule) {
    const ModelParams rare{3, 1, 4, 1, 0, 25, 10, 6, 3, 4};  // few runs err
    for (const DecisionRule rule : {DecisionRule::Quantised, DecisionRule::Nearest}) {
        SCOPED_TRACE(DecisionName(rule));
        const std::uint32_t start = 4294967290u;  // the search wraps past 4294967295
        auto exploration = Explore(rare, start);
        while (exploration->State().Decision != rule)
            exploration->Apply(Key::NextDecision);
        const ParameterRuns runs(rare);
        const auto state = std::make_unique<ModelState>();
        const auto result = std::make_unique<RunResult>();
        std::vector<std::uint64_t> found;
        std::uint32_t seed = start;
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(exploration->Apply(Key::NextError), ExploreAction::NewRun);
            const std::uint32_t next = exploration->State().Seed;
            for (std::uint32_t s = seed + 1; s != next; ++s) {
                runs.Run(s, *state, *result);
                ASSERT_EQ(runs.Decisions(*result, rule).Errors, 0u) << s;
            }
            runs.Run(next, *state, *result);
            EXPECT_GT(runs.Decisions(*result, rule).Errors, 0u);
            EXPECT_GT(ErrorMarks(exploration->Picture()), 0);
            ExplorationState fresh = exploration->State();
            auto again = std::make_unique<ExploredRun>(fresh.Params, fresh.Seed);
            again->State().Decision = rule;
            again->Draw();
            EXPECT_TRUE(SamePixels(exploration->Picture(), again->Picture()));
            found.push_back(static_cast<std::uint32_t>(next - (start + 1)));
            seed = next;
        }
        EXPECT_GT(found.back(), 10u);  // not every run errs
        sweep::SweepRuns kept{found.back() + 1, start + 1, {}, 3, rule};
        kept.KeepErrorRuns = 4;
        EXPECT_EQ(sweep::CountSweepRuns({&rare, 1}, kept, nullptr).value()[0].ErrorRuns[0], found);
    }
}

// Where no run errs, E tries ErrorSearchSeeds seeds and leaves the run as
// it was, with a line that says so.
TEST(ExploredRun, EWithoutAnErrorWithinItsSeedsLeavesTheRun) {
    const ModelParams clean{1, 1, 4, 0, 0, 0, 10, 5, 0, 2};  // no echo, no noise
    auto exploration = Explore(clean, 12);
    const Framebuffer before = exploration->Picture();
    const ExplorationState state = exploration->State();
    EXPECT_EQ(exploration->Apply(Key::NextError), ExploreAction::NoError);
    EXPECT_EQ(exploration->State(), state);
    EXPECT_TRUE(SamePixels(exploration->Picture(), before));
    EXPECT_EQ(NoErrorText(state),
              "no run with a wrong decision under the quantised rule in the 10000 seeds after 12: "
              "the seed stays");
}

}  // namespace
}  // namespace psk::session
