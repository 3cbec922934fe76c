// The model's own cos and sin of the run tables (elementary.h). NaturalLog
// and CosSinOfTurn are checked through the receiver noise's normals
// (receiver_noise_test.cpp).
#include <cmath>
#include <cstdint>
#include <random>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "model/elementary.h"
#include "model/bit_cast.h"
#include "support/table_parameters.h"
#include "model/table_angles.h"

namespace psk::model {
namespace {

std::uint64_t Bits(Real value) {
    return BitCast<std::uint64_t>(value);
}

struct Expected {
    Real Angle;
    Real Cos;
    Real Sin;
};

TEST(CosSinOf, GivesTheNearestDoubles) {
    // The nearest doubles to cos and sin of each angle, worked out apart
    // from the program in 300-bit arithmetic. 18.17... and 23.26... are
    // angles of the tables whose cosine and sine lie within 0.0003 units
    // of half-way between two doubles; pi/2 leaves a reduced angle of 2^-54.
    const Expected cases[] = {
        {0x1p-1, 0x1.c1528065b7d50p-1, 0x1.eaee8744b05f0p-2},
        {0x1p+0, 0x1.14a280fb5068cp-1, 0x1.aed548f090ceep-1},
        {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, 0x1p+0},
        {0x1.8p+1, -0x1.fae04be85e5d2p-1, 0x1.210386db6d55bp-3},
        {0x1.22d25c3ccbc69p+4, 0x1.904c37505e5a4p-1, -0x1.3f3a0e28be49ap-1},
        {0x1.743434bb5f5e9p+4, -0x1.2dd44ce9afcdep-2, -0x1.e940d6bb98c96p-1},
        {0x1.68163683a1947p+7, -0x1.205535ee204ffp-1, -0x1.a717f3e97e527p-1},
        {-0x1.6p+1, -0x1.d93e294faed14p-1, -0x1.86d2239c183fbp-2},
        {0.0, 1.0, 0.0},
    };
    for (const Expected& c : cases) {
        const CosSin value = CosSinOf(c.Angle);
        EXPECT_EQ(Bits(value.Cos), Bits(c.Cos))
            << std::hexfloat << c.Angle << ": cos " << value.Cos;
        EXPECT_EQ(Bits(value.Sin), Bits(c.Sin))
            << std::hexfloat << c.Angle << ": sin " << value.Sin;
    }
    EXPECT_TRUE(std::signbit(CosSinOf(-0.0).Sin));
}

TEST(CosSinOf, KeepsTheTablesValuesAtTheKeptAngles) {
    // Two of the kept angles: there the tables have always held the double
    // on the other side of the exact value (worked out as above), and keep it.
    const Expected nearest[] = {
        {0x1.88121d88f4591p+2, 0x1.f9b24942fe45bp-1, -0x1.4060b67a8537dp-3},
        {0x1.815e630c155dep+6, -0x1.ffffffffffc99p-2, 0x1.bb67ae8584da6p-1},
    };
    const CosSin kept[] = {CosSinOf(nearest[0].Angle), CosSinOf(nearest[1].Angle)};
    EXPECT_EQ(Bits(kept[0].Cos), Bits(nearest[0].Cos));
    EXPECT_EQ(Bits(kept[0].Sin), Bits(std::nextafter(nearest[0].Sin, -1.0)));
    EXPECT_EQ(Bits(kept[1].Cos), Bits(std::nextafter(nearest[1].Cos, 0.0)));
    EXPECT_EQ(Bits(kept[1].Sin), Bits(nearest[1].Sin));
}

TEST(CosSinOf, WithinOneUnitOfTheLibraryAndSymmetric) {
    // Over the tables' range of angles, every C library's cos and sin is
    // within a unit in the last place of the nearest double, and so of
    // these; cos is even and sin odd to the last bit.
    const auto units = [](Real a, Real b) {
        return std::fabs(a - b) / (std::nextafter(std::fabs(b), 2.0) - std::fabs(b));
    };
    double worst = 0;
    for (int i = 0; i < 200000; ++i) {
        const Real angle = i * 0.000917 + 1e-3;
        const CosSin value = CosSinOf(angle);
        worst = std::fmax(
            worst, std::fmax(units(value.Cos, std::cos(angle)), units(value.Sin, std::sin(angle))));
        const CosSin mirrored = CosSinOf(-angle);
        ASSERT_EQ(Bits(mirrored.Cos), Bits(value.Cos)) << angle;
        ASSERT_EQ(Bits(mirrored.Sin), Bits(-value.Sin)) << angle;
    }
    EXPECT_LE(worst, 1.0);
}

// CosSinOf's first pass, alone and two angles side by side
// (CosSinOfEach, as the tables take them), must give the slow path's bits
// wherever it decides: at every angle the run tables of any parameters
// take, and at random angles over the range of the tables and far beyond
// it. An odd count leaves the last angle to CosSinOf.
void ExpectTheSlowPathsBits(const std::vector<Real>& angles) {
    std::vector<CosSin> each(angles.size());
    CosSinOfEach(angles.data(), each.data(), static_cast<int>(angles.size()));
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const CosSin slow = CosSinOfSlowly(angles[i]);
        const CosSin alone = CosSinOf(angles[i]);
        ASSERT_EQ(Bits(alone.Cos), Bits(slow.Cos)) << std::hexfloat << angles[i];
        ASSERT_EQ(Bits(alone.Sin), Bits(slow.Sin)) << std::hexfloat << angles[i];
        ASSERT_EQ(Bits(each[i].Cos), Bits(slow.Cos)) << std::hexfloat << angles[i] << " of " << i;
        ASSERT_EQ(Bits(each[i].Sin), Bits(slow.Sin)) << std::hexfloat << angles[i] << " of " << i;
    }
}

TEST(CosSinOf, GivesTheSlowPathsBitsAtEveryAngleOfTheTables) {
    std::unordered_set<std::uint64_t> seen;
    std::vector<Real> angles;
    for (const ModelParams& params : testing::EveryTableParameters()) {
        for (const Real angle : TableAngles(params)) {
            if (seen.insert(Bits(angle)).second) angles.push_back(angle);
        }
    }
    // The harmonics alone are 4 x 70 x 12 angles, the window's up to 42 x 12.
    EXPECT_GT(angles.size(), 4000u);
    ExpectTheSlowPathsBits(angles);
    // The other lane of each pair, and an odd count.
    angles.erase(angles.begin());
    ExpectTheSlowPathsBits(angles);
    // Every kept angle is one of the tables' (the list holds no stray).
    for (const Real kept : {0x1.1f3b3855544cap+0, 0x1.921fb54442d19p+0, 0x1.dc9fde47317bap+6})
        EXPECT_EQ(seen.count(Bits(kept)), 1u) << std::hexfloat << kept;
}

TEST(CosSinOf, GivesTheSlowPathsBitsAtRandomAngles) {
    std::mt19937_64 generator(20270102);
    // The tables' angles lie below 200; the fast path takes them below
    // 2^14, and a pair may hold one angle beyond that.
    const Real ranges[] = {1e-3, 7.0, 200.0, 0x1p14, 0x1p15};
    for (const Real range : ranges) {
        std::uniform_real_distribution<Real> uniform(-range, range);
        std::vector<Real> angles(1000001);
        for (Real& angle : angles)
            angle = uniform(generator);
        ExpectTheSlowPathsBits(angles);
    }
}

}  // namespace
}  // namespace psk::model
