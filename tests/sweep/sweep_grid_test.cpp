// The grid of a sweep: the three forms of a range, the values they visit,
// bad ranges refused with the accepted values, and the order of the points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/sweep_grid.h"
#include "sweep/sweep_options.h"

namespace psk {
namespace {

TEST(SweepGrid, RangesVisitTheirValues) {
    struct Case {
        const char* Vary;
        std::vector<int> Values;  // EbN0 in tenths of a dB
    };
    const Case cases[] = {
        {"PhaseLevels=2..8", {2, 4, 8}},
        {"SingleHarmonic=7..11", {7, 9, 11}},
        {"SingleHarmonic=0..8", {0, 7}},
        {"EchoDelay=3..3", {3}},
        {"NoiseLevel=0..99:33", {0, 33, 66, 99}},
        {"NoiseLevel=0..10:4", {0, 4, 8}},  // up to TO
        {"PhaseLevels=8,2,4", {8, 2, 4}},   // a list keeps its order
        {"EbN0=-2..1", {-20, -10, 0, 10}},
        {"EbN0=0..2:0.5", {0, 5, 10, 15, 20}},
        {"EbN0=12.5,3", {125, 30}},
        {"EbN0=0.5..2", {5, 15}},
    };
    for (const Case& c : cases) {
        const auto axis = ParseSweepAxis(c.Vary);
        ASSERT_TRUE(axis) << c.Vary << ": " << axis.error().Text;
        EXPECT_EQ(axis->Values, c.Values) << c.Vary;
        EXPECT_EQ(DescribeSweepAxis(*axis), c.Vary);
    }
}

TEST(SweepGrid, BadRangesNameTheAcceptedValues) {
    struct Case {
        const char* Vary;
        const char* Says;  // all of it
    };
    const Case cases[] = {
        {"NoiseLevel=0..100", "100 is not accepted (NoiseLevel takes 0 to 99)"},
        {"PhaseLevels=2..8:2", "6 is not accepted (PhaseLevels takes 2, 4 or 8)"},
        {"PhaseLevels=2,3", "3 is not accepted (PhaseLevels takes 2, 4 or 8)"},
        {"EbN0=0..41", "41 is not accepted (EbN0 takes -10 to 40 in steps of 0.1)"},
        {"EbN0=0.25..3", "\"EbN0=0.25..3\" is not FIELD=FROM..TO, FIELD=FROM..TO:STEP or "
                         "FIELD=A,B,C (EbN0 takes -10 to 40 in steps of 0.1)"},
        {"NoiseLevel=9..3", "FROM is greater than TO"},
        {"NoiseLevel=0..9:0", "\"0\" is not a step (NoiseLevel takes 0 to 99)"},
        {"NoiseLevel=1,2,1", "1 is listed twice"},
        {"NoiseLevel=1,,2", "\"\" is not a number"},
        {"PhaseLevels=5..7", "no accepted value in the range (PhaseLevels takes 2, 4 or 8)"},
        {"Noise=1..2", "no field called \"Noise\" (the fields are PhaseMode, FrameModulation, "
                       "PhaseLevels, RandomSymbols, SingleHarmonic, NoiseLevel, WindowStart, "
                       "EchoDelay, EchoGain, EchoExtraDelay, EbN0)"},
        {"NoiseLevel", "\"NoiseLevel\" is not FIELD=FROM..TO, FIELD=FROM..TO:STEP or FIELD=A,B,C"},
    };
    for (const Case& c : cases) {
        const auto axis = ParseSweepAxis(c.Vary);
        ASSERT_FALSE(axis) << c.Vary;
        EXPECT_EQ(axis.error(), (Problem{ProblemKind::BadInput, 0, c.Says})) << c.Vary;
    }
}

TEST(SweepGrid, PointsRunThroughTheProductFirstFieldOutermost) {
    SweepOptions options;
    options.Vary = {"PhaseLevels=2,4", "EchoGain=0..2", "EbN0=3,4"};
    ASSERT_EQ(CheckSweepOptions(options), "");
    const ModelParams base{3, 1, 8, 1, 0, 40, 10, 6, 7, 4};
    const SweepDescription description = DescribeSweepRequest(options, base, 5, "test");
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
    EXPECT_EQ(last.NoiseLevel, 40);

    for (const auto& [vary, says] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"NoiseLevel=1..2", "EchoGain=1", "EchoDelay=3", "PhaseMode=0"}, "--vary: at most three fields"},
             {{"NoiseLevel=1..2", "NoiseLevel=3"}, "--vary: NoiseLevel is varied twice"},
             {{"NoiseLevel=0..100"}, "--vary NoiseLevel=0..100: 100 is not accepted (NoiseLevel takes 0 to 99)"},
         }) {
        SweepOptions bad;
        bad.Vary = vary;
        EXPECT_EQ(CheckSweepOptions(bad), says);
    }
}

}  // namespace
}  // namespace psk
