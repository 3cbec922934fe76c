#include <cmath>

#include <gtest/gtest.h>

#include "model/model.h"

namespace psk::model {
namespace {

TEST(WrapOnce, SubtractsOneTurnOnlyAboveTwoPi) {
    // Every result here is exact: 0.5 and the last bit of 2pi (2^-50, it
    // lies in [4, 8)) fall on 2pi's grid, and the difference of two doubles
    // within a factor of two of each other is exact.
    struct Case {
        Real In;
        Real Out;
    };
    const Case cases[] = {
        {TwoPi, TwoPi},  // exactly one turn stays
        {0, 0},
        {-0.1, -0.1},  // negative values are left alone
        {-7.0, -7.0},
        {TwoPi + 0.5, 0.5},
        {std::nextafter(TwoPi, 10.0), 0x1p-50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapOnce(c.In), c.Out) << c.In;
    // One turn at most: 13 - 2pi and 6pi - 2pi are still above 2pi.
    EXPECT_NEAR(WrapOnce(13.0), 6.716814692820414, 1e-15);
    EXPECT_NEAR(WrapOnce(3 * TwoPi), 12.566370614359172, 1e-14);
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    struct Case {
        Real In;
        int Out;
    };
    const Case cases[] = {
        {2.5, 3},
        {-2.5, -3},
        {2.4999, 2},
        {-0.5, -1},
        {0.49, 0},
        {441.94, 442},
        {-441.94, -442},
        {625.0, 625},
        {-0.0, 0},
        // The largest double below one half: adding 0.5 and truncating would give 1.
        {0.49999999999999994, 0},
        {-0.49999999999999994, 0},
        {std::nextafter(2.5, 0.0), 2},
        {std::nextafter(-2.5, 0.0), -2},
        {2147483646.5, 2147483647},
        {-2147483647.5, -2147483648},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfAway(c.In), c.Out) << c.In;
}

TEST(Div, TruncatesTowardZeroOnBothSides) {
    // The quantised products of the evaluation: a negative product keeps
    // the size of its positive twin (-442 gives -4, not the floor's -5),
    // and everything within 100 of zero gives 0 on either side.
    struct Case {
        int A;
        int Out;
    };
    const Case cases[] = {{442, 4},  {-442, -4}, {99, 0},   {-99, 0},   {100, 1},
                          {-100, -1}, {-199, -1}, {625, 6}, {-625, -6}, {0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Div(c.A, 100), c.Out) << c.A;
}

}  // namespace
}  // namespace psk::model
