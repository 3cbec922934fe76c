#include "elementary.h"

namespace psk {

namespace {

// A value carried as the unevaluated sum Hi + Lo of two doubles, |Lo| at
// most half a unit in the last place of Hi: about 106 bits.
struct Pair {
    Real Hi;
    Real Lo;
};

// a + b exactly, for |a| >= |b| or a = 0.
constexpr Pair QuickSum(Real a, Real b) {
    const Real s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly, for any a and b.
constexpr Pair ExactSum(Real a, Real b) {
    const Real s = a + b;
    const Real bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a in two halves of 26 bits each, whose products are exact.
constexpr Pair Halves(Real a) {
    const Real c = 134217729.0 * a;  // 2^27 + 1
    const Real high = c - (c - a);
    return {high, a - high};
}

// a * b exactly, without a fused multiply-add.
constexpr Pair ExactProduct(Real a, Real b) {
    const Real p = a * b;
    const Pair x = Halves(a);
    const Pair y = Halves(b);
    return {p, ((x.Hi * y.Hi - p) + x.Hi * y.Lo + x.Lo * y.Hi) + x.Lo * y.Lo};
}

constexpr Pair Times(Pair a, Pair b) {
    const Pair p = ExactProduct(a.Hi, b.Hi);
    return QuickSum(p.Hi, p.Lo + (a.Hi * b.Lo + a.Lo * b.Hi));
}

// For sums whose terms do not cancel: the polynomials' terms shrink.
constexpr Pair Plus(Pair a, Pair b) {
    const Pair s = ExactSum(a.Hi, b.Hi);
    return QuickSum(s.Hi, s.Lo + (a.Lo + b.Lo));
}

// 1 / n for a whole n below 2^53, as a pair.
constexpr Pair Reciprocal(Real n) {
    const Real high = 1 / n;
    const Pair p = ExactProduct(n, high);
    return {high, ((1 - p.Hi) - p.Lo) / n};
}

constexpr Real Factorial(int n) {
    return n <= 1 ? 1 : n * Factorial(n - 1);
}

// sin r = r + r z (S1 + z (S2 + z (S3 + z TS(z)))) and
// cos r = 1 - z/2 + z^2 (C1 + z (C2 + z (C3 + z TC(z)))), z = r^2, from the
// Taylor series: the first three coefficients in pairs, the rest, whose
// terms are below 2^-18 of the result, in doubles. |r| <= pi/4 + 2^-40,
// where the first term left out is below 2^-72 of the result.
constexpr Pair SinS1 = {-Reciprocal(Factorial(3)).Hi, -Reciprocal(Factorial(3)).Lo};
constexpr Pair SinS2 = Reciprocal(Factorial(5));
constexpr Pair SinS3 = {-Reciprocal(Factorial(7)).Hi, -Reciprocal(Factorial(7)).Lo};
constexpr Pair CosC1 = Reciprocal(Factorial(4));
constexpr Pair CosC2 = {-Reciprocal(Factorial(6)).Hi, -Reciprocal(Factorial(6)).Lo};
constexpr Pair CosC3 = Reciprocal(Factorial(8));

// The series' terms from z^0 / First! on, sign alternating from Sign:
// seven of them, by Horner's rule in doubles.
template <int First, int Sign>
Real SeriesTail(Real z) {
    constexpr Real T0 = Sign / Factorial(First);
    constexpr Real T1 = -Sign / Factorial(First + 2);
    constexpr Real T2 = Sign / Factorial(First + 4);
    constexpr Real T3 = -Sign / Factorial(First + 6);
    constexpr Real T4 = Sign / Factorial(First + 8);
    constexpr Real T5 = -Sign / Factorial(First + 10);
    constexpr Real T6 = Sign / Factorial(First + 12);
    return T0 + z * (T1 + z * (T2 + z * (T3 + z * (T4 + z * (T5 + z * T6)))));
}

// The angles of the run tables at which the program has always had a
// cosine or sine one unit in the last place away from the nearest double:
// the values of glibc 2.36's cos and sin, which filled the tables before
// they had their own. Kept, so that every run and picture keeps its bits.
// Found by taking, at every angle the tables reach (every window start
// with every combination of the phase fields), glibc's values and those
// of CosSinOf without this list: these 23 angles differ, each in one of
// the two by one unit. Each entry holds the tables' cosine and sine.
struct KeptAngle {
    Real Angle;
    CosSin Value;
};
constexpr KeptAngle KeptAngles[] = {
#include "elementary_kept_angles.inc"
};

}  // namespace

CosSin CosSinOf(Real angle) {
    for (const KeptAngle& kept : KeptAngles) {
        if (kept.Angle == angle) return kept.Value;
    }
    // cos is even and sin odd: the work is done on |angle|, and -0 keeps
    // its sine -0.
    const bool negative = (BitCast<std::uint64_t>(angle) >> 63) != 0;
    const Real x = negative ? -angle : angle;
    // fdlibm's pi/2 in three parts of at most 33 bits and its tail: n times
    // each part is exact for n < 2^20.
    constexpr Real TwoOverPi = 6.36619772367581382433e-01;
    constexpr Real HalfPi1 = 1.57079632673412561417e+00;
    constexpr Real HalfPi2 = 6.07710050630396597660e-11;
    constexpr Real HalfPi3 = 2.02226624871116645580e-21;
    constexpr Real HalfPi3Tail = 8.47842766036889956997e-32;
    const std::int32_t n = static_cast<std::int32_t>(x * TwoOverPi + 0.5);
    const Real dn = n;
    // x - n pi/2 as a pair r: the first difference is exact, being that of
    // two numbers within a factor of two of each other (or of x and 0).
    const Pair first = ExactSum(x - dn * HalfPi1, -(dn * HalfPi2));
    const Pair second = ExactSum(first.Hi, -(dn * HalfPi3));
    const Pair r = QuickSum(second.Hi, (first.Lo + second.Lo) - dn * HalfPi3Tail);

    // sin and cos of r.Hi as pairs: r.Hi + r.Hi z (S1 + ...) and
    // 1 - z/2 + z^2 (C1 + ...), z = r.Hi^2 (halving it is exact).
    const Pair z = ExactProduct(r.Hi, r.Hi);
    const Pair s3 = QuickSum(SinS3.Hi, SinS3.Lo + z.Hi * SeriesTail<9, 1>(z.Hi));
    const Pair s2 = Plus(SinS2, Times(z, s3));
    const Pair s1 = Plus(SinS1, Times(z, s2));
    const Pair sinCorrection = Times(Times(z, s1), {r.Hi, 0});
    const Pair sinSum = ExactSum(r.Hi, sinCorrection.Hi);
    const Real sinLow = sinSum.Lo + sinCorrection.Lo;

    const Pair c3 = QuickSum(CosC3.Hi, CosC3.Lo + z.Hi * SeriesTail<10, -1>(z.Hi));
    const Pair c2 = Plus(CosC2, Times(z, c3));
    const Pair c1 = Plus(CosC1, Times(z, c2));
    const Pair cosCorrection = Times(Times(z, z), c1);
    const Pair half = ExactSum(1, -0.5 * z.Hi);
    const Pair cosSum = ExactSum(half.Hi, cosCorrection.Hi);
    const Real cosLow = cosSum.Lo + ((half.Lo - 0.5 * z.Lo) + cosCorrection.Lo);

    // r.Lo, below half a unit of r.Hi, counts to first order:
    // sin r = sin r.Hi + r.Lo cos r.Hi, cos r = cos r.Hi - r.Lo sin r.Hi.
    const Real sinR = sinSum.Hi + (sinLow + r.Lo * cosSum.Hi);
    const Real cosR = cosSum.Hi + (cosLow - r.Lo * sinSum.Hi);

    // n quarter turns: 1 swaps cosine and sine, 1 and 2 turn the cosine
    // negative, 2 and 3 the sine.
    CosSin value;
    switch (n & 3) {
    case 0:
        value = {cosR, sinR};
        break;
    case 1:
        value = {-sinR, cosR};
        break;
    case 2:
        value = {-cosR, -sinR};
        break;
    default:
        value = {sinR, -cosR};
        break;
    }
    if (negative) value.Sin = -value.Sin;
    return value;
}

}  // namespace psk
