#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "model/model.h"

namespace psk {
namespace {

TEST(WrapOnce, SubtractsOneTurnOnlyAboveTwoPi) {
    struct Case {
        Real In;
        Real Out;
    };
    const Case cases[] = {
        {TwoPi, TwoPi},  // exactly one turn stays
        {0, 0},
        {-0.1, -0.1},  // negative values are left alone
        {TwoPi + 0.5, (TwoPi + 0.5) - TwoPi},
        {3 * TwoPi, 2 * TwoPi},  // one turn at most
        {std::nextafter(TwoPi, 10.0), std::nextafter(TwoPi, 10.0) - TwoPi},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapOnce(c.In), c.Out) << c.In;
    EXPECT_NEAR(WrapOnce(TwoPi + 0.5), 0.5, 1e-15);
}

TEST(Rounding, HalvesGoAwayFromZeroAndDivisionTruncates) {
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
    EXPECT_EQ(Div(-442, 100), -4);
    EXPECT_EQ(Div(442, 100), 4);
    EXPECT_EQ(Div(-99, 100), 0);
}

TEST(ModelState, ValueInitialisedStateIsAllZero) {
    // Filled with garbage first, so that a fresh value in the same storage
    // shows it is really cleared and not merely left zero.
    auto storage = std::make_unique<ModelState>();
    std::memset(storage.get(), 0x5A, sizeof(ModelState));
    *storage = ModelState{};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(storage.get());
    for (std::size_t i = 0; i < sizeof(ModelState); ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
}  // namespace psk
