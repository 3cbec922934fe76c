// A sweep counts exactly what the pictures of its runs show.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "render/run_picture.h"
#include "render/screen_layout.h"
#include "render/surface.h"
#include "model/decision_counts.h"
#include "model/run_model.h"
#include "model/text.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_table.h"
#include "sweep/sweep_options.h"

using namespace psk::model;
using namespace psk::render;

namespace psk::sweep {
namespace {

// Random start phases and symbols of eight levels, noise and an echo:
// errors, correct decisions and (with the noise) the odd undecided symbol.
constexpr ModelParams BusyChannel{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};

struct PictureCounts {
    int Marks;    // white pixels in the error band's mark row
    int Decided;  // from the run's results
};

PictureCounts CountPicture(const ModelParams& params, std::uint32_t seed) {
    struct Work {
        ModelState State{};
        RunResult Result{};
        Surface Picture;
    };
    const auto work = std::make_unique<Work>();
    GeneratorDraws draws(seed);
    RunModel(RunTables(params), draws, work->State, work->Result);
    DrawPicture(work->Picture, params, work->Result);
    int marks = 0;
    for (int x = PlotLeft + 1; x < PlotRight; ++x)  // inside the white outline
        marks += work->Picture.ScreenPixel(x, PlotTop + ErrorMarkRow) == ColourWhite;
    const DecisionCounts decisions = CountDecisions(work->Result);
    return {marks, decisions.Errors + decisions.Correct};
}

TEST(SweepCounts, OneRunCountsThePicturesMarksAndDecisions) {
    struct Case {
        const char* Name;
        ModelParams Params;
    };
    const Case cases[] = {
        {"busy", BusyChannel},
        {"four levels with noise", {3, 1, 4, 1, 0, 60, 10, 6, 7, 4}},
        {"late window, strong echo", {1, 1, 8, 0, 0, 0, 33, 3, 15, 10}},
        {"two levels, heavy noise", {2, 1, 2, 1, 0, 99, 5, 20, 12, 0}},
    };
    int marksSeen = 0;
    for (const Case& c : cases) {
        for (std::uint32_t seed : {1u, 77u, 4000000000u}) {
            SCOPED_TRACE(std::string(c.Name) + ", seed " + std::to_string(seed));
            const std::vector<SweepPointCounts> counts =
                CountSweepRuns({&c.Params, 1}, {1, seed, {}, 1}, nullptr).value();
            ASSERT_EQ(counts.size(), 1u);
            const PictureCounts picture = CountPicture(c.Params, seed);
            EXPECT_EQ(counts[0].Whole.Errors, static_cast<std::uint64_t>(picture.Marks));
            EXPECT_EQ(counts[0].Whole.Decided, static_cast<std::uint64_t>(picture.Decided));
            EXPECT_EQ(counts[0].Whole.Symbols, 36u);
            marksSeen += picture.Marks;
        }
    }
    EXPECT_GT(marksSeen, 0);  // the configurations do show errors
}

// With SingleHarmonic set only its subcarrier carries symbols: the sweep
// counts its three decisions per run, those the picture makes on it, under
// either rule, and the subcarriers' counts add up to the point's.
TEST(SweepCounts, ASingleHarmonicCountsOnlyItsOwnSubcarrier) {
    const ModelParams single{3, 1, 4, 1, 13, 60, 10, 6, 7, 4};  // subcarrier 4
    const std::uint64_t runs = 50;
    for (const DecisionRule rule : {DecisionRule::Quantised, DecisionRule::Exact}) {
        SweepRuns bySubcarrier{runs, 11, {}, 2, rule};
        bySubcarrier.BySubcarrier = true;
        const std::vector<SweepPointCounts> counts =
            CountSweepRuns({&single, 1}, bySubcarrier, nullptr).value();
        const SweepPointCounts& point = counts.at(0);
        EXPECT_EQ(point.Whole.Symbols, 3 * runs);
        EXPECT_EQ(point.Subcarriers[4], point.Whole);
        for (int j = 1; j <= SubcarrierCount; ++j)
            if (j != 4) {
                EXPECT_EQ(point.Subcarriers[j], PointCounts{}) << "j " << j;
            }
        if (rule == DecisionRule::Exact) continue;
        std::uint64_t decided = 0;
        std::uint64_t errors = 0;
        for (std::uint32_t r = 0; r < runs; ++r) {
            GeneratorDraws draws(11 + r);
            const auto state = std::make_unique<ModelState>();
            const auto result = std::make_unique<RunResult>();
            RunModel(RunTables(single), draws, *state, *result);
            for (int k = 2; k <= FrameCount; ++k) {
                const Decision verdict = result->Frames[k].Evaluation.Subcarriers[4].Verdict;
                decided += verdict != Decision::None;
                errors += verdict == Decision::Error;
            }
        }
        EXPECT_EQ(point.Whole.Decided, decided);
        EXPECT_EQ(point.Whole.Errors, errors);
        EXPECT_GT(errors, 0u);  // the channel does make errors
    }
}

// Run r of every point is the run seeded with S + r, modulo 2^32; a share
// K/N does the runs r = K, K + N, ... of it.
TEST(SweepCounts, RunsAreTheSeedsFromSOnAndSharesTakeEveryNth) {
    const std::uint32_t seed = 4294967290u;  // runs 6 and on wrap to seeds 0, 1, ...
    const std::uint64_t runs = 23;
    const ModelParams points[] = {BusyChannel, {3, 1, 2, 1, 0, 10, 12, 6, 7, 4}};
    for (const SweepShare share : {SweepShare{0, 1}, SweepShare{2, 5}}) {
        const std::vector<SweepPointCounts> counts =
            CountSweepRuns(points, {runs, seed, share, 3}, nullptr).value();
        for (std::size_t p = 0; p < 2; ++p) {
            PointCounts expected;
            for (std::uint64_t r = share.Index; r < runs; r += share.Count) {
                GeneratorDraws draws(static_cast<std::uint32_t>(seed + r));
                const auto state = std::make_unique<ModelState>();
                const auto result = std::make_unique<RunResult>();
                RunModel(RunTables(points[p]), draws, *state, *result);
                const DecisionCounts decisions = CountDecisions(*result);
                const auto decided =
                    static_cast<std::uint64_t>(decisions.Errors + decisions.Correct);
                const auto errors = static_cast<std::uint64_t>(decisions.Errors);
                // Each run's failures, errors and undecided symbols, squared.
                const std::uint64_t failures = errors + (36 - decided);
                expected += {1, 36, decided, errors, 0, failures * failures};
            }
            EXPECT_EQ(counts[p].Whole, expected) << "point " << p << " share " << share.Index;
        }
    }
}

// A progress that asks to stop at its first update, as an interrupted
// front end does.
class StopAtOnce final : public SweepProgress {
  public:
    void Update(std::uint64_t, std::uint64_t total) override { total_ = total; }
    bool StopRequested() override { return ++asked_ > 0; }
    int Asked() const { return asked_; }
    std::uint64_t Total() const { return total_; }

  private:
    int asked_ = 0;
    std::uint64_t total_ = 0;
};

TEST(SweepCounts, AStopRequestEndsTheSweepBeforeAllRunsAreDone) {
    // Far more runs than two threads get through before the first update.
    const ModelParams points[] = {BusyChannel};
    const SweepRuns runs{50000000, 3, {}, 2, DecisionRule::Quantised};
    StopAtOnce progress;
    const std::vector<SweepPointCounts> counts = CountSweepRuns(points, runs, &progress).value();
    ASSERT_EQ(counts.size(), 1u);
    EXPECT_GE(progress.Asked(), 1);
    EXPECT_EQ(progress.Total(), runs.Runs);
    EXPECT_LT(counts[0].Whole.Runs, runs.Runs);
    EXPECT_EQ(counts[0].Whole.Symbols, counts[0].Whole.Runs * 36);
}

}  // namespace
}  // namespace psk::sweep

namespace psk::sweep {
namespace {

// Without draws and receiver noise every run is the same: the counts of
// many runs, over blocks, threads and shares, are those of one run times
// the runs; and every lane path counts the same as the scalar one.
TEST(SweepCounts, RunsWithoutDrawsCountOneRunManyTimesAndEveryPathAgrees) {
    const ModelParams echo{1, 1, 8, 0, 0, 0, 33, 3, 15, 10};  // a late window, a strong echo
    ASSERT_EQ(DrawsPerRun(echo), 0);
    const PictureCounts one = CountPicture(echo, 5);
    ASSERT_GT(one.Marks, 0);
    const std::uint64_t runs = 5000;
    for (const SweepShare share : {SweepShare{0, 1}, SweepShare{1, 3}}) {
        const std::uint64_t shareRuns = (runs - share.Index + share.Count - 1) / share.Count;
        const auto counts = CountSweepRuns({&echo, 1}, {runs, 5, share, 3}, nullptr).value();
        EXPECT_EQ(counts[0].Whole.Runs, shareRuns);
        EXPECT_EQ(counts[0].Whole.Errors, shareRuns * one.Marks);
        EXPECT_EQ(counts[0].Whole.Decided, shareRuns * one.Decided);
    }
    const ModelParams noisy{3, 1, 4, 1, 0, 60, 10, 6, 7, 4};
    for (const ModelParams& params : {echo, noisy}) {
        SweepRuns scalar{999, 17, {}, 2, DecisionRule::Nearest};
        scalar.Path = LanePath::Scalar;
        scalar.BySubcarrier = true;
        const auto expected = CountSweepRuns({&params, 1}, scalar, nullptr).value();
        for (const LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
            SweepRuns lanes = scalar;
            lanes.Path = path;  // cut to what the processor has
            const auto counts = CountSweepRuns({&params, 1}, lanes, nullptr).value();
            EXPECT_EQ(counts[0].Whole, expected[0].Whole) << LanePathName(path);
            for (int j = 1; j <= SubcarrierCount; ++j)
                EXPECT_EQ(counts[0].Subcarriers[j], expected[0].Subcarriers[j]);
        }
    }
}

// Decided with several rules in one pass, each rule counts exactly what
// it counts alone, on every path, with receiver noise, a channel field (the
// scalar path) and without draws (one run counted for all); each run falls
// in group r mod RunGroups, the same whatever the rules beside it, the
// groups adding up to the whole. One rule alone keeps no groups.
TEST(SweepCounts, SeveralRulesInOnePassCountWhatEachCountsAlone) {
    ModelParams withNoise{3, 1, 4, 1, 0, 0, 10, 6, 0, 0};
    withNoise.EbN0Tenths = 60;
    ModelParams faded = withNoise;
    faded.Fading = 1;
    const ModelParams noDraws{1, 1, 8, 0, 0, 0, 33, 3, 15, 10};
    const std::vector<DecisionRule> rules = {DecisionRule::Nearest, DecisionRule::Quantised,
                                             DecisionRule::Exact};
    const ModelParams points[] = {withNoise, faded, noDraws};
    const std::uint64_t runs = 301;
    for (const LanePath path : {LanePath::Scalar, LanePath::Avx512}) {
        SweepRuns several{runs, 3, {1, 2}, 3, rules[0]};
        several.MoreDecisions = {rules[1], rules[2]};
        several.Path = path;
        several.BySubcarrier = true;
        several.KeepGroups = true;
        const auto counts = CountSweepRuns(points, several, nullptr).value();
        ASSERT_EQ(counts.size(), 3u * rules.size());
        for (std::size_t k = 0; k < rules.size(); ++k) {
            SweepRuns alone{runs, 3, {1, 2}, 3, rules[k]};
            alone.Path = LanePath::Scalar;
            alone.BySubcarrier = true;
            alone.KeepGroups = true;
            const auto expected = CountSweepRuns(points, alone, nullptr).value();
            SweepRuns paired = alone;  // the rule first, beside one other
            paired.MoreDecisions = {rules[(k + 1) % rules.size()]};
            const auto pairedCounts = CountSweepRuns(points, paired, nullptr).value();
            for (std::size_t p = 0; p < 3; ++p) {
                SCOPED_TRACE(Text(LanePathName(path), ", rule ", DecisionName(rules[k]), ", point ",
                                  std::to_string(p)));
                const SweepPointCounts& got = counts[p * rules.size() + k];
                EXPECT_EQ(got.Whole, expected[p].Whole);
                for (int j = 1; j <= SubcarrierCount; ++j)
                    EXPECT_EQ(got.Subcarriers[j], expected[p].Subcarriers[j]);
                EXPECT_FALSE(expected[p].Groups.Kept());
                EXPECT_EQ(got.Groups, pairedCounts[p * 2].Groups);
                ASSERT_TRUE(got.Groups.Kept());
                // Share 1/2 holds the odd runs r < 301, and so the odd
                // groups whole: 10 runs each below 301 mod 32 = 13, 9 above.
                std::uint64_t groupRuns = 0, groupFailures = 0;
                for (int g = 0; g < RunGroups; ++g) {
                    EXPECT_EQ(got.Groups.Runs[g], g % 2 == 0 ? 0u : (g < 13 ? 10u : 9u))
                        << "group " << g;
                    groupRuns += got.Groups.Runs[g];
                    groupFailures += got.Groups.Failures[g];
                }
                EXPECT_EQ(groupRuns, got.Whole.Runs);
                EXPECT_EQ(groupFailures, got.Whole.Errors + got.Whole.Undecided());
            }
        }
        // The rules differ where they should: the quantised one leaves
        // symbols undecided that the exact one decides.
        EXPECT_GT(counts[0 * 3 + 1].Whole.Undecided(), counts[0 * 3 + 2].Whole.Undecided());
    }
    // A rule twice has no place of its own, and is refused before any run.
    SweepRuns twice{runs, 3, {}, 1, DecisionRule::Exact};
    twice.MoreDecisions = {DecisionRule::Nearest, DecisionRule::Exact, DecisionRule::Quantised};
    const auto refused = CountSweepRuns(points, twice, nullptr);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Text, "the decision rule exact is given twice");
}

}  // namespace
}  // namespace psk::sweep

namespace psk::sweep {
namespace {

// A point keeps under each rule what its table needs and nothing more, for
// a grid holds it until the table is written: its counts per subcarrier
// only by subcarrier, its groups of runs only where the losses of several
// rules can be worked out (along a dB axis). Its whole counts are the same
// however much it keeps.
TEST(SweepCounts, APointKeepsOnlyWhatItsTableNeeds) {
    struct Case {
        const char* Vary;
        bool BySubcarrier;
        bool Several;
        bool KeepsGroups;
    };
    const Case cases[] = {
        {"NoiseLevel=0..1", false, false, false}, {"NoiseLevel=0..1", true, false, false},
        {"NoiseLevel=0..1", false, true, false},  {"EbN0=6..7", false, false, false},
        {"EbN0=6..7", false, true, true},         {"EbN0=6..7", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.Vary, c.BySubcarrier ? ", by subcarrier" : "",
                          c.Several ? ", several rules" : ""));
        SweepDescription d;
        d.Version = "9.9.9";
        d.Seed = 3;
        d.Runs = 70;
        d.Base = BusyChannel;
        d.Axes.push_back(*ParseSweepAxis(c.Vary));
        SweepDescription alone = d;
        d.BySubcarrier = c.BySubcarrier;
        if (c.Several) d.MoreDecisions = {DecisionRule::Nearest};
        const auto counts = CountSweep(d, 2, nullptr).value();
        const auto expected = CountSweep(alone, 1, nullptr).value();
        const std::size_t rules = c.Several ? 2 : 1;
        ASSERT_EQ(counts.size(), 2 * rules);
        for (std::size_t p = 0; p < 2; ++p) {
            EXPECT_EQ(counts[p * rules].Whole, expected[p].Whole) << "point " << p;
            EXPECT_EQ(expected[p].Whole.Runs, 70u);
            for (std::size_t k = 0; k < rules; ++k) {
                const SweepPointCounts& got = counts[p * rules + k];
                EXPECT_EQ(got.Subcarriers.size(), c.BySubcarrier ? SubcarrierCount + 1u : 0u);
                EXPECT_EQ(got.Groups.Kept(), c.KeepsGroups);
            }
        }
    }
}

TEST(SweepLanes, TheEnvironmentNamesANarrowerPathAndNothingWider) {
    struct Case {
        const char* Value;
        LanePath Expected;
    };
    const Case cases[] = {
        {"scalar", LanePath::Scalar},
        {"sse2", LanePath::Sse2},
        {"avx512", WidestLanePath()},  // cut to what the processor has
        {"avx1024", WidestLanePath()},  // no such path: the widest
    };
    for (const Case& c : cases) {
        ::setenv("PSK1207M_LANES", c.Value, 1);
        EXPECT_EQ(ConfiguredLanePath(), c.Expected) << c.Value;
        EXPECT_EQ(SweepRuns{}.Path, c.Expected) << c.Value;
    }
    ::unsetenv("PSK1207M_LANES");
    EXPECT_EQ(ConfiguredLanePath(), WidestLanePath());
}

}  // namespace
}  // namespace psk::sweep

namespace psk::sweep {
namespace {

// The runs of a share with a wrong decision under `rule`, each rerun on its
// own in the order of the runs: the first `keep` of the whole point
// ([0]) and of each subcarrier ([j]).
std::vector<ErrorRunList> RerunErrorRuns(const ModelParams& params, std::uint64_t runs,
                                         std::uint32_t seed, SweepShare share, DecisionRule rule,
                                         std::uint64_t keep) {
    std::vector<ErrorRunList> erred(SubcarrierCount + 1);
    const auto tables = std::make_unique<RunTables>(params);
    const auto state = std::make_unique<ModelState>();
    const auto result = std::make_unique<RunResult>();
    for (std::uint64_t r = share.Index; r < runs; r += share.Count) {
        GeneratorDraws draws(static_cast<std::uint32_t>(seed + r));
        RunModel(*tables, draws, *state, *result);
        RunTally tally;
        TallyRun(*tables, *result, rule, tally);
        for (int j = 1; j <= SubcarrierCount; ++j)
            if (tally.Subcarriers[j].Errors > 0 && erred[j].size() < keep) erred[j].push_back(r);
        if (TallyTotal(tally).Errors > 0 && erred[0].size() < keep) erred[0].push_back(r);
    }
    return erred;
}

// The error runs a sweep keeps are the first of its share's runs that a
// rerun of each finds with a wrong decision, for any threads, shares,
// rules and by subcarrier; the picture of each kept run marks errors.
TEST(SweepErrorRuns, TheKeptRunsAreTheFirstWhoseRerunsDecideWrongly) {
    const ModelParams echo{1, 1, 8, 0, 0, 0, 33, 3, 15, 10};  // no draws: every run the same
    // Few runs with an error, spread over many blocks of runs.
    const ModelParams rare{3, 1, 4, 1, 0, 25, 10, 6, 3, 4};
    struct Case {
        const char* Name;
        ModelParams Params;
        std::uint64_t Runs;
        SweepShare Share;
        DecisionRule Rule;
        std::uint64_t Keep;
        bool BySubcarrier;
        unsigned Jobs;
    };
    const Case cases[] = {
        {"busy", BusyChannel, 300, {0, 1}, DecisionRule::Quantised, 10, false, 1},
        {"rare, 7 jobs", rare, 3000, {0, 1}, DecisionRule::Quantised, 30, false, 7},
        {"rare, share 2/3", rare, 2000, {2, 3}, DecisionRule::Quantised, 5, true, 3},
        {"rare, nearest", rare, 2000, {0, 1}, DecisionRule::Nearest, 100, false, 4},
        {"rare, exact, one kept", rare, 2000, {1, 2}, DecisionRule::Exact, 1, true, 2},
        {"no draws", echo, 5000, {1, 3}, DecisionRule::Quantised, 7, true, 3},
    };
    const std::uint32_t seed = 4294967000u;  // wraps to seed 0 within the runs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        SweepRuns runs{c.Runs, seed, c.Share, c.Jobs, c.Rule};
        runs.KeepErrorRuns = c.Keep;
        runs.BySubcarrier = c.BySubcarrier;
        const std::vector<SweepPointCounts> counts =
            CountSweepRuns({&c.Params, 1}, runs, nullptr).value();
        const std::vector<ErrorRunList> expected =
            RerunErrorRuns(c.Params, c.Runs, seed, c.Share, c.Rule, c.Keep);
        ASSERT_EQ(counts[0].ErrorRuns.size(), c.BySubcarrier ? SubcarrierCount + 1u : 1u);
        EXPECT_EQ(counts[0].ErrorRuns[0], expected[0]);
        EXPECT_EQ(counts[0].ErrorRuns[0].size(), std::min<std::uint64_t>(c.Keep, expected[0].size()));
        EXPECT_FALSE(expected[0].empty());
        if (c.BySubcarrier) {
            for (int j = 1; j <= SubcarrierCount; ++j)
                EXPECT_EQ(counts[0].ErrorRuns[j], expected[j]) << "subcarrier " << j;
        }
        if (c.Rule == DecisionRule::Quantised) {
            for (const std::uint64_t r : counts[0].ErrorRuns[0])
                EXPECT_GT(CountPicture(c.Params, static_cast<std::uint32_t>(seed + r)).Marks, 0)
                    << "run " << r;
        }
    }
    // Kept only when asked for.
    const auto none = CountSweepRuns({&BusyChannel, 1}, {300, seed, {}, 2}, nullptr).value();
    EXPECT_TRUE(none[0].ErrorRuns.empty());
}

// Decided with several rules at once, each rule keeps the error runs its
// own sweep keeps.
TEST(SweepErrorRuns, SeveralRulesOnTheSameRunsKeepEachItsOwn) {
    const ModelParams rare{3, 1, 4, 1, 0, 25, 10, 6, 3, 4};
    const DecisionRule rules[] = {DecisionRule::Nearest, DecisionRule::Quantised,
                                  DecisionRule::Exact};
    SweepRuns together{2000, 11, {}, 3, rules[0]};
    together.MoreDecisions = {rules[1], rules[2]};
    together.KeepErrorRuns = 8;
    together.BySubcarrier = true;
    const auto counts = CountSweepRuns({&rare, 1}, together, nullptr).value();
    ASSERT_EQ(counts.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SweepRuns alone = together;
        alone.Decision = rules[k];
        alone.MoreDecisions = {};
        const auto own = CountSweepRuns({&rare, 1}, alone, nullptr).value();
        EXPECT_EQ(counts[k].ErrorRuns, own[0].ErrorRuns) << DecisionName(rules[k]);
        EXPECT_FALSE(own[0].ErrorRuns[0].empty());
    }
    EXPECT_NE(counts[0].ErrorRuns[0], counts[1].ErrorRuns[0]);  // the rules err on other runs
}

// With a stopping rule a point keeps the first runs that erred among those
// it counted, whole blocks in seed order up to its stop, for any threads
// (blocks that end out of order wait with their runs).
TEST(SweepErrorRuns, WithAStoppingRuleTheKeptRunsAreOfTheRunsCounted) {
    const ModelParams rare{3, 1, 4, 1, 0, 25, 10, 6, 3, 4};
    const ModelParams points[] = {rare, BusyChannel};
    for (const unsigned jobs : {1u, 4u}) {
        SweepRuns runs{5000, 7, {}, jobs, DecisionRule::Quantised};
        runs.Stop = {20, 0};
        runs.KeepErrorRuns = 6;
        const auto counts = CountSweepRuns(points, runs, nullptr).value();
        for (std::size_t p = 0; p < 2; ++p) {
            const std::uint64_t counted = counts[p].Whole.Runs;
            EXPECT_LT(counted, runs.Runs) << "point " << p << " stops";
            EXPECT_EQ(counts[p].ErrorRuns[0],
                      RerunErrorRuns(points[p], counted, 7, {}, DecisionRule::Quantised, 6)[0])
                << "point " << p << ", " << jobs << " jobs";
        }
        EXPECT_GT(counts[0].ErrorRuns[0].back(), 64u);  // beyond the first block
    }
}

// Four points of a stopping rule: four levels with random symbols under
// the exact decision at 4, 8 and 12 dB (a failure every few runs, every few
// hundred symbols, hardly ever), and a point without draws whose one run
// fails the same in every run.
std::vector<ModelParams> StoppingPoints() {
    ModelParams noisy{3, 1, 4, 1, 0, 0, 10, 5, 0, 0};
    std::vector<ModelParams> points;
    for (const int tenths : {40, 80, 120}) {
        noisy.EbN0Tenths = static_cast<std::int16_t>(tenths);
        points.push_back(noisy);
    }
    points.push_back({1, 1, 8, 0, 0, 0, 33, 3, 15, 10});
    return points;
}

constexpr std::uint64_t StoppingCap = 1000;  // 15 blocks and 40 runs

SweepRuns Stopping(StopRule rule, unsigned jobs, SweepShare share = {}) {
    SweepRuns runs{StoppingCap, 21, share, jobs, DecisionRule::Exact};
    runs.Stop = rule;
    return runs;
}

// The counts of runs 0 .. runs - 1 of a point, without a rule.
PointCounts FirstRuns(const ModelParams& point, std::uint64_t runs) {
    if (runs == 0) return {};
    return CountSweepRuns({&point, 1}, {runs, 21, {}, 1, DecisionRule::Exact}, nullptr)
        .value()[0]
        .Whole;
}

std::uint64_t Failures(const PointCounts& c) {
    return c.Errors + c.Undecided();
}

// Each point stops at the first block's end where its failures reach the
// rule, not before the floor, or at the cap; its counts are those of its
// first runs in seed order.
TEST(SweepStopping, APointStopsAtTheFirstBlockEndWhereTheRuleHolds) {
    struct Case {
        StopRule Rule;
        std::uint64_t Runs[4];  // where each point must stop
    };
    // From the rates, 3.5 failures a run at 4 dB, 0.25 at 8 dB and 0.0005
    // at 12 dB, where the stop is all but certain (0: where it is not);
    // the point without draws fails 13 times in every run, so 2000
    // failures take 154 runs, three blocks.
    const Case cases[] = {
        {{50, 0}, {64, 0, StoppingCap, 64}},
        {{50, 300}, {320, 0, StoppingCap, 320}},
        {{2000, 0}, {0, StoppingCap, StoppingCap, 192}},
    };
    const std::vector<ModelParams> points = StoppingPoints();
    const std::uint64_t perRun = Failures(FirstRuns(points[3], 1));
    ASSERT_EQ(perRun, 13u);
    for (const Case& c : cases) {
        SCOPED_TRACE("errors " + std::to_string(c.Rule.Errors) + ", min runs " +
                     std::to_string(c.Rule.MinRuns));
        const auto counts = CountSweepRuns(points, Stopping(c.Rule, 3), nullptr).value();
        for (std::size_t p = 0; p < points.size(); ++p) {
            SCOPED_TRACE("point " + std::to_string(p));
            const PointCounts& whole = counts[p].Whole;
            if (c.Runs[p] != 0) {
                EXPECT_EQ(whole.Runs, c.Runs[p]);
            }
            EXPECT_EQ(whole, FirstRuns(points[p], whole.Runs));
            if (whole.Runs < StoppingCap) {
                EXPECT_EQ(whole.Runs % StopBlockRuns, 0u);
                EXPECT_GE(Failures(whole), c.Rule.Errors);
            }
            // A block earlier the rule did not hold yet, or the floor was not reached.
            const std::uint64_t before = (whole.Runs - 1) / StopBlockRuns * StopBlockRuns;
            if (before >= c.Rule.MinRuns && before > 0) {
                EXPECT_LT(Failures(FirstRuns(points[p], before)), c.Rule.Errors);
            }
        }
    }
}

// The counts do not depend on the threads nor on the lane path, and the
// shares' counts are the whole's: each share runs every run of its points
// (every third point from its number on) and none of the others'.
TEST(SweepStopping, ThreadsPathsAndSharesCountTheSame) {
    const std::vector<ModelParams> points = StoppingPoints();
    const StopRule rule{120, 0};
    SweepRuns reference = Stopping(rule, 1);
    reference.Path = LanePath::Scalar;
    reference.BySubcarrier = true;
    const auto expected = CountSweepRuns(points, reference, nullptr).value();
    for (const unsigned jobs : {1u, 2u, 7u}) {
        for (const LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
            SweepRuns runs = Stopping(rule, jobs);
            runs.Path = path;  // cut to what the processor has
            runs.BySubcarrier = true;
            const auto counts = CountSweepRuns(points, runs, nullptr).value();
            for (std::size_t p = 0; p < points.size(); ++p) {
                EXPECT_EQ(counts[p].Whole, expected[p].Whole)
                    << jobs << " jobs, " << LanePathName(path) << ", point " << p;
                for (int j = 1; j <= SubcarrierCount; ++j)
                    EXPECT_EQ(counts[p].Subcarriers[j], expected[p].Subcarriers[j]);
            }
        }
    }
    std::vector<PointCounts> merged(points.size());
    for (std::uint64_t k = 0; k < 3; ++k) {
        const auto counts = CountSweepRuns(points, Stopping(rule, 2, {k, 3}), nullptr).value();
        for (std::size_t p = 0; p < points.size(); ++p) {
            if (p % 3 != k) {
                EXPECT_EQ(counts[p].Whole, PointCounts{}) << "share " << k;
            }
            merged[p] += counts[p].Whole;
        }
    }
    for (std::size_t p = 0; p < points.size(); ++p)
        EXPECT_EQ(merged[p], expected[p].Whole) << "point " << p;
}

// The progress's total follows the points' stops: at the end it is the
// runs they took, all of them done.
class LastUpdate final : public SweepProgress {
  public:
    void Update(std::uint64_t done, std::uint64_t total) override {
        Done = done;
        Total = total;
    }
    std::uint64_t Done = 0;
    std::uint64_t Total = 0;
};

TEST(SweepStopping, TheProgressEndsAtTheRunsThePointsTook) {
    const std::vector<ModelParams> points = StoppingPoints();
    for (const unsigned jobs : {1u, 4u}) {
        LastUpdate progress;
        SweepRuns runs = Stopping({50, 0}, jobs);
        runs.Expected = {64, 0, 5000, 0};  // the third beyond the cap: cut to it
        const auto counts = CountSweepRuns(points, runs, &progress).value();
        std::uint64_t used = 0;
        for (const SweepPointCounts& c : counts)
            used += c.Whole.Runs;
        EXPECT_EQ(progress.Done, used) << jobs << " jobs";
        EXPECT_EQ(progress.Total, used) << jobs << " jobs";
    }
}

}  // namespace
}  // namespace psk::sweep
