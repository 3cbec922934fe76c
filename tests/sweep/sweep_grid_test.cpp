// The grid of a sweep: the three forms of a range, the values they visit,
// bad ranges refused with the accepted values, and the order of the points.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/sweep_grid.h"

using namespace psk::model;

namespace psk::sweep {
namespace {

// Each text is parsed, its values are compared in order, and the axis is then described again. The
// description must equal the input, so a new case has to be spelled the way DescribeSweepAxis
// writes it.
TEST(SweepGrid, RangesVisitTheirValues) {
    struct Case {
        const char* Vary;
        std::vector<int> Values;  // EbN0 in tenths of a dB
    };
    // A range without a step visits only accepted values: 0..8 of SingleHarmonic gives 0 and 7 and
    // passes over the rest. EbN0 without a step moves by 1 dB from FROM, so 0.5..2 gives 5 and 15
    // in tenths and ends there, because 25 would pass TO.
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
        // ASSERT_TRUE ends the test on a refusal, so the axis is dereferenced below only when
        // there is one.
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
    // A written step is taken literally: 2..8:2 reaches 6 and is refused, where plain 2..8 passes
    // over it. Plain 5..7 finds nothing to visit and is refused for that instead. 0.25 is finer
    // than the tenths of EbN0 and fails as a malformed range, while 41 can be read and fails as a
    // value.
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
                       "EchoDelay, EchoGain, EchoExtraDelay, EbN0, EsN0, FrequencyOffset, Fading, RicianK, "
                       "Doppler, "
         "PhaseNoise)"},
        {"NoiseLevel", "\"NoiseLevel\" is not FIELD=FROM..TO, FIELD=FROM..TO:STEP or FIELD=A,B,C"},
    };
    for (const Case& c : cases) {
        const auto axis = ParseSweepAxis(c.Vary);
        ASSERT_FALSE(axis) << c.Vary;
        // The whole Problem is compared, so any change to a message's wording must be made here
        // too.
        EXPECT_EQ(axis.error(), (Problem{ProblemKind::BadInput, 0, c.Says})) << c.Vary;
    }
}

// A front end with numbers instead of text gets the axis that the text of
// the same range gives, with the range as the text writes it, and the same
// refusals.
TEST(SweepGrid, AxesOfNumbersAreTheAxesOfTheirText) {
    const int levels = FindSweepField("PhaseLevels");
    const int noise = FindSweepField("NoiseLevel");
    const int ebn0 = FindSweepField("EbN0");
    struct Case {
        Expected<SweepAxis, Problem> Axis;
        const char* Text;
    };
    // EbN0 is passed in tenths of a dB, so -10 to 30 pairs with the text -1..3. Refused inputs
    // stand among the good ones because both routes must also fail alike.
    const Case cases[] = {
        {SweepRangeAxis(levels, 2, 8), "PhaseLevels=2..8"},
        {SweepRangeAxis(ebn0, -10, 30), "EbN0=-1..3"},
        {SweepRangeAxis(ebn0, 5, 20), "EbN0=0.5..2"},
        {SweepRangeAxis(noise, 0, 100), "NoiseLevel=0..100"},
        {SweepRangeAxis(noise, 9, 3), "NoiseLevel=9..3"},
        {SweepRangeAxis(levels, 5, 7), "PhaseLevels=5..7"},
        {SweepListAxis(levels, {8, 2}), "PhaseLevels=8,2"},
        {SweepListAxis(ebn0, {125, 30, -5}), "EbN0=12.5,3,-0.5"},
        {SweepListAxis(noise, {1, 2, 1}), "NoiseLevel=1,2,1"},
        {SweepListAxis(levels, {2, 3}), "PhaseLevels=2,3"},
    };
    for (const Case& c : cases) {
        const Expected<SweepAxis, Problem> parsed = ParseSweepAxis(c.Text);
        // Both sides must agree on success first; otherwise the branches below would read a value
        // or an error that one side does not hold.
        ASSERT_EQ(c.Axis.has_value(), parsed.has_value()) << c.Text;
        if (parsed)
            EXPECT_EQ(*c.Axis, *parsed) << c.Text;
        else
            EXPECT_EQ(c.Axis.error(), parsed.error()) << c.Text;
    }
    // An empty list is checked against its own message, not against the parse of a text.
    const auto none = SweepListAxis(levels, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().Text, "no value listed (PhaseLevels takes 2, 4 or 8)");
}

}  // namespace
}  // namespace psk::sweep
