// The draws of real runs: std::mt19937 with the portable mapping.
#include "model/draws.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace psk::model {
namespace {

TEST(GeneratorDrawsTest, FirstDrawsOfTheDefaultSeedAreFixed) {
    // std::mt19937 seeded with 5489 (its default) begins 3499211612,
    // 581869302, 3890346734, 3586334585, 545404204, 4161255391, 3922919429,
    // 949333985, 2715962298, 1323567403; times n, divided by 2^32, rounded
    // down, by hand:
    struct Case {
        int N;
        int Draws[10];
    };
    const Case cases[] = {{10, {8, 1, 9, 8, 1, 9, 9, 2, 6, 3}},
                          {31, {25, 4, 28, 25, 3, 30, 28, 6, 19, 9}}};
    for (const Case& c : cases) {
        GeneratorDraws draws(5489);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(draws.Below(c.N), c.Draws[i]) << "n " << c.N << " draw " << i;
    }
}

TEST(MapDraw, TheEndsOfTheOutputsGiveTheEndsOfTheRange) {
    // Output 0 stands for 0 and 2^32 - 1 for n - 1 whatever n is; the
    // middle output 2^31 for the lower half's end, n / 2 rounded down. For
    // n = 10 the first output of value 1 is 2^32 / 10 = 429496729.6 rounded
    // up, and the first of value 9 is 9 * 2^32 / 10 = 3865470566.4 rounded up.
    for (int n : {1, 2, 3, 10, 31, 1000}) {
        EXPECT_EQ(MapDraw(0, n), 0) << n;
        EXPECT_EQ(MapDraw(0xFFFFFFFFu, n), n - 1) << n;
        EXPECT_EQ(MapDraw(0x80000000u, n), n / 2) << n;
    }
    struct Case {
        std::uint32_t Output;
        int N;
        int Draw;
    };
    const Case cases[] = {
        {429496729u, 10, 0},  {429496730u, 10, 1},  {3865470566u, 10, 8},
        {3865470567u, 10, 9}, {138547332u, 31, 0},  {138547333u, 31, 1},
        {2147483647u, 31, 15}, {4294967295u, 2, 1}, {2147483647u, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapDraw(c.Output, c.N), c.Draw) << c.Output << " of " << c.N;
}

// The first output that stands for `value` or more: the outputs that stand
// for each value lie together, in the order of the values.
std::uint64_t FirstOutputOf(int value, int n) {
    std::uint64_t low = 0, high = std::uint64_t{1} << 32;  // the answer lies in low..high
    while (low < high) {
        const std::uint64_t middle = (low + high) / 2;
        if (MapDraw(static_cast<std::uint32_t>(middle), n) >= value)
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

TEST(MapDraw, EveryValueStandsForAsManyOutputsAsAnyOther) {
    // Each of 0..n-1 stands for 2^32 / n outputs, rounded down or up: no
    // value is drawn more often than another by more than one output in 2^32.
    for (int n : {1, 2, 3, 7, 10, 31, 1000}) {
        SCOPED_TRACE(n);
        const std::uint64_t fewest = (std::uint64_t{1} << 32) / n;
        std::uint64_t counted = 0;
        for (int value = 0; value < n; ++value) {
            const std::uint64_t first = FirstOutputOf(value, n);
            const std::uint64_t end = value + 1 == n ? std::uint64_t{1} << 32
                                                     : FirstOutputOf(value + 1, n);
            // The outputs on either side of the edge stand for the values on
            // either side of it.
            ASSERT_EQ(MapDraw(static_cast<std::uint32_t>(first), n), value);
            if (first > 0) {
                ASSERT_EQ(MapDraw(static_cast<std::uint32_t>(first - 1), n), value - 1);
            }
            const std::uint64_t count = end - first;
            EXPECT_TRUE(count == fewest || count == fewest + 1) << value << ": " << count;
            counted += count;
        }
        EXPECT_EQ(counted, std::uint64_t{1} << 32);
    }
}

TEST(GeneratorDrawsTest, IsThePortableMersenneTwister) {
    // The check value the C++ standard gives for std::mt19937: the 10000th
    // output of a default-seeded generator.
    constexpr std::uint64_t TenThousandth = 4123659995u;
    std::mt19937 reference;
    reference.discard(9999);
    EXPECT_EQ(reference(), TenThousandth);

    // The same output seen through the draws: after 9999 draws the next one
    // stands for it, 4123659995 * 1000 / 2^32 = 960.1... rounded down.
    GeneratorDraws draws(5489);
    for (int i = 0; i < 9999; ++i)
        draws.Below(10);
    EXPECT_EQ(draws.Below(1000), 960);
}

}  // namespace
}  // namespace psk::model
