// The sweep request: the command line's options read and checked once, a
// request built from values checked the same way, and the sweep it asks for.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "session/sweep_request.h"
#include "sweep/sweep_grid.h"

using namespace psk::model;
using namespace psk::sweep;

namespace psk::session {
namespace {

// Three axes of 2, 3 and 2 values give 2 * 3 * 2 = 12 points. The last axis turns fastest, so
// indices (a, b, c) land at (a * 3 + b) * 2 + c: EchoGain 1 with EbN0 3 is point 2, and the last
// of each is point 11.
TEST(SweepRequest, PointsRunThroughTheProductFirstFieldOutermost) {
    SweepOptions options;
    // EbN0 is written in whole units here but held in tenths, so 3 and 4 come back as 30 and 40 in
    // the points.
    options.Vary = {"PhaseLevels=2,4", "EchoGain=0..2", "EbN0=3,4"};
    const Expected<SweepRequest, Problem> request = ReadSweepRequest(options);
    ASSERT_TRUE(request) << request.error().Text;
    // PhaseLevels 8 and EchoGain 7 lie outside the varied values, so a base left unchanged by the
    // description would show in the checks below.
    const ModelParams base{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};
    const SweepDescription description = DescribeSweepRequest(*request, base, 5, "test");
    const std::vector<std::vector<int>> points = SweepPoints(description);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[0], (std::vector<int>{2, 0, 30}));
    EXPECT_EQ(points[1], (std::vector<int>{2, 0, 40}));
    EXPECT_EQ(points[2], (std::vector<int>{2, 1, 30}));
    EXPECT_EQ(points[11], (std::vector<int>{4, 2, 40}));
    // The base holds the first point's values; a point sets all three.
    EXPECT_EQ(description.Base.PhaseLevels, 2);
    EXPECT_EQ(description.Base.EchoGain, 0);
    EXPECT_EQ(description.Base.EbN0Tenths, 30);
    const ModelParams last = PointParameters(description, points[11]);
    EXPECT_EQ(last.PhaseLevels, 4);
    EXPECT_EQ(last.EchoGain, 2);
    EXPECT_EQ(last.EbN0Tenths, 40);
    // NoiseLevel is on no axis, so the 40 given in the base must reach the point untouched.
    EXPECT_EQ(last.NoiseLevel, 40);

    // The options name no seed, so the 5 handed to DescribeSweepRequest is the one that counts;
    // the run count and share below are likewise the defaults.
    EXPECT_EQ(description.Seed, 5u);
    EXPECT_EQ(description.Version, "test");
    EXPECT_EQ(description.Runs, 1000u);
    EXPECT_EQ(description.Share, SweepShare{});
}

// Every option that the request reads, refused in one line that names it,
// as BadInput; the first problem is the one told.
TEST(SweepRequest, BadOptionsAreRefusedInOneLineNamingTheOption) {
    struct Case {
        SweepOptions Options;
        const char* Says;
    };
    // Each case starts from fresh default options and changes only what its lambda touches, so no
    // setting leaks from one case into the next.
    const auto with = [](auto change) {
        SweepOptions options;
        change(options);
        return options;
    };
    // Some cases hold two faults to pin the order of the checks: a repeated field is told before
    // the unreadable EchoGain=x, and jobs before the shard. Shards count from 0, so 3/3 is just
    // out of range while 2/3 would be the last of three.
    const Case cases[] = {
        {with([](SweepOptions& o) { o.Vary = {"NoiseLevel=1..2", "EchoGain=1", "EchoDelay=3", "PhaseMode=0"}; }),
         "--vary: at most three fields"},
        {with([](SweepOptions& o) { o.Vary = {"NoiseLevel=1..2", "NoiseLevel=3", "EchoGain=x"}; }),
         "--vary: NoiseLevel is varied twice"},
        {with([](SweepOptions& o) { o.Vary = {"NoiseLevel=0..100"}; }),
         "--vary NoiseLevel=0..100: 100 is not accepted (NoiseLevel takes 0 to 99)"},
        {with([](SweepOptions& o) { o.Vary = {"EbN0=1..2"}; o.Set = {{FindParameterField("EbN0"), 30, "--ebn0"}}; }),
         "--ebn0 and --vary EbN0 both set the receiver noise: give one of them"},
        {with([](SweepOptions& o) { o.Runs = 0; }), "--runs 0: not in 1 to 1000000000"},
        {with([](SweepOptions& o) { o.Runs = 1000000001; }), "--runs 1000000001: not in 1 to 1000000000"},
        {with([](SweepOptions& o) { o.Jobs = 0; o.Shard = "x"; }), "--jobs 0: not in 1 to 4096"},
        {with([](SweepOptions& o) { o.Shard = "3/3"; }), "--shard: \"3/3\" is not K/N with 0 <= K < N"},
        {with([](SweepOptions& o) { o.Params = ""; }), "--params: no file name"},
        {with([](SweepOptions& o) { o.Plot = ""; }), "--plot: no file name"},
        {with([](SweepOptions& o) { o.Plot = "figure.jpg"; }),
         "--plot figure.jpg: the name must end in .png, .svg or .pdf"},
        {with([](SweepOptions& o) { o.Merge = {"a.csv", ""}; }), "--merge: an empty file name"},
    };
    for (const Case& c : cases) {
        const Expected<SweepRequest, Problem> request = ReadSweepRequest(c.Options);
        ASSERT_FALSE(request) << c.Says;
        // The whole Problem is compared, so a change of its kind or of one character in the text
        // fails the case.
        EXPECT_EQ(request.error(), (Problem{ProblemKind::BadInput, 0, c.Says}));
    }
}

TEST(SweepRequest, OptionsBecomeTypedValues) {
    SweepOptions options;
    options.Vary = {"EbN0=0..1:0.5"};
    options.Runs = 12;
    // The largest 32-bit unsigned value shows that the seed is not narrowed or made signed on its
    // way into the request.
    options.Seed = 4294967295u;
    options.Jobs = 3;
    options.Shard = "2/5";
    options.Decision = DecisionRule::Exact;
    options.BySubcarrier = true;
    options.Plot = "ser.svg";
    const Expected<SweepRequest, Problem> request = ReadSweepRequest(options);
    ASSERT_TRUE(request) << request.error().Text;
    EXPECT_EQ(request->Axes, std::vector<SweepAxis>{*ParseSweepAxis("EbN0=0..1:0.5")});
    EXPECT_EQ(request->Runs, 12u);
    EXPECT_EQ(request->Seed, 4294967295u);
    EXPECT_EQ(request->Jobs, 3u);
    EXPECT_EQ(request->Share, (SweepShare{2, 5}));
    EXPECT_EQ(request->Decision, DecisionRule::Exact);
    EXPECT_TRUE(request->BySubcarrier);
    // The format is not an option of its own; it follows from the ending of the plot's name, here
    // .svg.
    EXPECT_EQ(request->PlotFormat, FigureFormat::Svg);

    // The receiver noise of --ebn0 goes into every point.
    options.Vary = {"PhaseLevels=2,8"};
    // Set holds tenths, so -35 stands for -3.5. The EbN0 axis had to be replaced above, because
    // --ebn0 together with --vary EbN0 is refused.
    options.Set = {{FindParameterField("EbN0"), -35, "--ebn0"}};
    const SweepDescription description =
        DescribeSweepRequest(*ReadSweepRequest(options), ModelParams{3, 1, 4, 1, 0, 40, 10, 6, 7, 4}, 9, "v");
    EXPECT_EQ(description.Base.EbN0Tenths, -35);
    EXPECT_EQ(description.Base.PhaseLevels, 2);
    // The share and the decision rule come from the first half of the test, since the same options
    // object is read again.
    EXPECT_EQ(description.Share, (SweepShare{2, 5}));
    EXPECT_EQ(description.Decision, DecisionRule::Exact);
}

// A request built from values (the Python module's) meets the same checks.
TEST(SweepRequest, ARequestOfValuesIsCheckedAsTheOptionsAre) {
    const SweepAxis levels = *SweepListAxis(FindSweepField("PhaseLevels"), {2, 8});
    const SweepAxis gain = *SweepRangeAxis(FindSweepField("EchoGain"), 0, 2);
    const SweepAxis ebn0 = *SweepRangeAxis(FindSweepField("EbN0"), 0, 20);
    const SweepAxis delay = *SweepRangeAxis(FindSweepField("EchoDelay"), 3, 4);
    SweepRequest good;
    good.Axes = {levels, gain, ebn0};
    EXPECT_TRUE(CheckSweepRequest(good));
    // An accepted request gives an empty string, so comparing with a message also fails when the
    // request is wrongly let through.
    const auto says = [](const SweepRequest& request) {
        const Expected<void, Problem> checked = CheckSweepRequest(request);
        return checked ? std::string() : checked.error().Text;
    };
    SweepRequest bad = good;
    bad.Axes.push_back(delay);
    EXPECT_EQ(says(bad), "--vary: at most three fields");
    bad.Axes = {levels, gain, levels};
    EXPECT_EQ(says(bad), "--vary: PhaseLevels is varied twice");
    // Starting again from the good request leaves one fault at a time, so each message can only
    // come from the value changed next.
    bad = good;
    bad.Set = {{FindParameterField("EbN0"), 10, "--ebn0"}};
    EXPECT_EQ(says(bad), "--ebn0 and --vary EbN0 both set the receiver noise: give one of them");
    bad = good;
    bad.Runs = 0;
    EXPECT_EQ(says(bad), "--runs 0: not in 1 to 1000000000");
    bad = good;
    bad.Jobs = 4097;
    EXPECT_EQ(says(bad), "--jobs 4097: not in 1 to 4096");
    // A stopping rule's cap is the runs, its floor within it.
    bad = good;
    bad.Runs = 100;
    // Stop holds the error count first and the least number of runs second; 101 is one more than
    // the cap of 100.
    bad.Stop = {5, 101};
    EXPECT_EQ(says(bad), "--min-runs 101 is more than --max-runs 100");
    // One above the limit: the message shows that MaxStopErrors is 1000000000.
    bad.Stop = {MaxStopErrors + 1, 0};
    EXPECT_EQ(says(bad), "--errors 1000000001: not in 1 to 1000000000");
    bad.Stop = {0, 10};
    EXPECT_EQ(says(bad), "--min-runs 10: goes with --errors N");
    // With an error count set, the same bad run count is reported under --max-runs, not under
    // --runs as it was without a stopping rule.
    bad.Stop = {5, 0};
    bad.Runs = 0;
    EXPECT_EQ(says(bad), "--max-runs 0: not in 1 to 1000000000");
}

// --errors, --max-runs and --min-runs make the stopping rule, its cap the
// sweep's runs; the description carries them.
TEST(SweepRequest, TheStoppingRuleTakesItsCapAsTheRuns) {
    // Three different numbers, so that a cap, floor or error count stored in the wrong place
    // shows.
    SweepOptions options;
    options.Errors = 100;
    options.MaxRuns = 5000;
    options.MinRuns = 300;
    const Expected<SweepRequest, Problem> request = ReadSweepRequest(options);
    ASSERT_TRUE(request) << request.error().Text;
    EXPECT_EQ(request->Runs, 5000u);
    EXPECT_EQ(request->Stop, (StopRule{100, 300}));
    const SweepDescription description =
        DescribeSweepRequest(*request, ModelParams{3, 1, 4, 1, 0, 40, 10, 6, 7, 4}, 9, "v");
    EXPECT_EQ(description.Runs, 5000u);
    EXPECT_EQ(description.Stop, (StopRule{100, 300}));
    // Without them the runs are --runs' or the default, and no rule.
    const Expected<SweepRequest, Problem> plain = ReadSweepRequest(SweepOptions{});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Runs, DefaultSweepRuns);
    EXPECT_EQ(plain->Stop, StopRule{});
}

}  // namespace
}  // namespace psk::session
