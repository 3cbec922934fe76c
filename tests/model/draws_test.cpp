// The draws of real runs: std::mt19937 with the portable mapping.
#include "model/draws.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

namespace psk {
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

TEST(GeneratorDrawsTest, MapsTheStandardGeneratorsOutputs) {
    // 5489 is std::mt19937's default seed.
    for (int n : {10, 31}) {
        SCOPED_TRACE(n);
        GeneratorDraws draws(5489);
        std::mt19937 reference;
        for (int i = 0; i < 1000; ++i) {
            const std::uint64_t output = reference();
            ASSERT_EQ(draws.Below(n),
                      static_cast<int>((output * static_cast<std::uint64_t>(n)) >> 32))
                << "draw " << i;
        }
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
    // stands for it.
    GeneratorDraws draws(5489);
    for (int i = 0; i < 9999; ++i)
        draws.Below(10);
    EXPECT_EQ(draws.Below(1000), static_cast<int>((TenThousandth * 1000) >> 32));
}

}  // namespace
}  // namespace psk
