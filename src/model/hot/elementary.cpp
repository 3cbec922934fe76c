#include "model/elementary.h"

#include <cmath>

namespace psk::model {

namespace {

// A value carried as the unevaluated sum Hi + Lo of two doubles, |Lo| at
// most half a unit in the last place of Hi: about 106 bits. T is a double,
// or two doubles side by side (Lanes) for the fast path.
template <class T> struct PairOf {
    T Hi;
    T Lo;
};
using Pair = PairOf<Real>;

// a + b exactly, for |a| >= |b| or a = 0.
template <class T> constexpr PairOf<T> QuickSum(T a, T b) {
    const T s = a + b;
    return {s, b - (s - a)};
}

// a + b exactly, for any a and b.
template <class T> constexpr PairOf<T> ExactSum(T a, T b) {
    const T s = a + b;
    const T bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a in two halves of 26 bits each, whose products are exact.
template <class T> constexpr PairOf<T> Halves(T a) {
    const T c = 134217729.0 * a;  // 2^27 + 1
    const T high = c - (c - a);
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
template <int First, int Sign> Real SeriesTail(Real z) {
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
// the two by one unit (tools/kept_angles.py lists them again). Each entry
// holds the tables' cosine and sine.
struct KeptAngle {
    Real Angle;
    CosSin Value;
};
constexpr KeptAngle KeptAngles[] = {
#include "elementary_kept_angles.inc"
};

#if !defined(__wasm__)

constexpr int KeptAngleCount = sizeof(KeptAngles) / sizeof(KeptAngles[0]);

// The kept angles by their bits in a table of 128 slots with a multiplier
// under which no two share a slot (the first that works, found when the
// program is compiled): an angle that is not kept costs one look.
constexpr int KeptSlotBits = 7;
constexpr int KeptSlots = 1 << KeptSlotBits;

constexpr int KeptSlot(std::uint64_t key, std::uint64_t multiplier) {
    return static_cast<int>((key * multiplier) >> (64 - KeptSlotBits));
}

struct KeptIndex {
    std::uint64_t Multiplier;
    std::int8_t Entry[KeptSlots];  // into KeptAngles, -1 in a free slot
};
static_assert(KeptAngleCount <= 127);

// The bits of a kept angle. The compilers' own bit cast: the WebAssembly
// build's library has no std::bit_cast, and BitCast is not constexpr.
constexpr std::uint64_t KeptKey(int i) {
    return __builtin_bit_cast(std::uint64_t, KeptAngles[i].Angle);
}

constexpr KeptIndex MakeKeptIndex() {
    for (std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;; multiplier += 2) {
        KeptIndex index{multiplier, {}};
        for (std::int8_t& entry : index.Entry)
            entry = -1;
        bool apart = true;
        for (int i = 0; apart && i < KeptAngleCount; ++i) {
            std::int8_t& entry = index.Entry[KeptSlot(KeptKey(i), multiplier)];
            apart = entry < 0;
            entry = static_cast<std::int8_t>(i);
        }
        if (apart) return index;
    }
}
constexpr KeptIndex KeptAngleIndex = MakeKeptIndex();

// The kept entry of `angle`, or nullptr.
const KeptAngle* KeptEntryOf(Real angle) {
    const std::uint64_t key = BitCast<std::uint64_t>(angle);
    const int entry = KeptAngleIndex.Entry[KeptSlot(key, KeptAngleIndex.Multiplier)];
    return entry >= 0 && BitCast<std::uint64_t>(KeptAngles[entry].Angle) == key ? &KeptAngles[entry]
                                                                                : nullptr;
}

#else

// The page looks the kept angles up one by one: a few bytes of code in
// place of the program's index.
const KeptAngle* KeptEntryOf(Real angle) {
    for (const KeptAngle& kept : KeptAngles) {
        if (kept.Angle == angle) return &kept;
    }
    return nullptr;
}

#endif

// fdlibm's pi/2 in three parts of at most 33 bits and its tail: n times
// each part is exact for n < 2^20, and so is n times a part over a power
// of two.
constexpr Real TwoOverPi = 6.36619772367581382433e-01;
constexpr Real HalfPi1 = 1.57079632673412561417e+00;
constexpr Real HalfPi2 = 6.07710050630396597660e-11;
constexpr Real HalfPi3 = 2.02226624871116645580e-21;
constexpr Real HalfPi3Tail = 8.47842766036889956997e-32;

// x - n pi/2 / parts as a pair, for x >= 0 and n the nearest whole number
// to x over that step, n below 2^20: the first difference is exact, being
// that of two numbers within a factor of two of each other (or of x and
// 0), the products with the parts are exact, the parts sum to pi/2 within
// 2^-150 of it, and only the last sum of small terms rounds.
template <int Parts, class T> PairOf<T> Reduced(T x, T dn) {
    constexpr Real Part1 = HalfPi1 / Parts;
    constexpr Real Part2 = HalfPi2 / Parts;
    constexpr Real Part3 = HalfPi3 / Parts;
    constexpr Real Part3Tail = HalfPi3Tail / Parts;
    const PairOf<T> first = ExactSum(x - dn * Part1, -(dn * Part2));
    const PairOf<T> second = ExactSum(first.Hi, -(dn * Part3));
    return ExactSum(second.Hi, (first.Lo + second.Lo) - dn * Part3Tail);
}

// cos x and sin x as the slow path works them out, for 0 <= x < 2^20.
CosSin CosSinInPairs(Real x) {
    const std::int32_t n = static_cast<std::int32_t>(x * TwoOverPi + 0.5);
    const Pair r = Reduced<1>(x, Real(n));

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
    const Pair half = ExactSum(1.0, -0.5 * z.Hi);
    const Pair cosSum = ExactSum(half.Hi, cosCorrection.Hi);
    const Real cosLow = cosSum.Lo + ((half.Lo - 0.5 * z.Lo) + cosCorrection.Lo);

    // r.Lo, below half a unit of r.Hi, counts to first order:
    // sin r = sin r.Hi + r.Lo cos r.Hi, cos r = cos r.Hi - r.Lo sin r.Hi.
    const Real sinR = sinSum.Hi + (sinLow + r.Lo * cosSum.Hi);
    const Real cosR = cosSum.Hi + (cosLow - r.Lo * sinSum.Hi);
    return QuarterTurned(n, cosR, sinR);
}

// The fast path, in the program and not in the browser page: there its
// code would take 3 kB of the page's 150 kB, and the page, started once,
// does not wait on its run tables as every start of the program does. The
// page's runs get the same bits from the slow path.
#if !defined(__wasm__)

// x = n pi/128 + r with |r| <= pi/256 (to a hair: n is
// the nearest whole number to a rounded product), n = 64 q + j: the angle
// is q quarter turns and a_j + r, and a table of the sines of a_0 ..
// a_64 (a_j = j pi/128, cos a_j = sin a_(64-j)) gives S and C, the sine
// and cosine of a_j, to 2^-100. Then
//   sin(a_j + r) = S + C r + S (cos r - 1) + C r (sin r / r - 1),
//   cos(a_j + r) = C - S r + C (cos r - 1) - S r (sin r / r - 1).
// The first two terms carry the result: S is a pair, C r is formed from
// the 26-bit halves of C and r (the product of the first halves exact, the
// rest below 2^-25 of it), and their sum is split exactly into a double
// and the rest. The other terms are below 2^-13 of S and 2^-15 of C r, and
// need only doubles. Where S is not 0 it is at least sin(pi/128),
// 1.9998 times pi/256 and so above |C r|: the leading double is the larger
// part of its sum, and the sine at least 0.4999 S (the same holds for the
// cosine). What this leaves out or rounds away is below 2^-62 of the
// result: the table and the reduction 2^-100, the terms of the series
// left out 2^-66, the rounding of the small terms 2^-64, and that of the
// low part's six sums, each below 2^-12 of the result, 2^-63.
constexpr int TableSteps = 64;  // steps of the table per quarter turn

// a / d, for a whole d below 2^26.
constexpr Pair Over(Pair a, Real d) {
    const Real q = a.Hi / d;
    const Pair p = ExactProduct(q, d);
    return QuickSum(q, (((a.Hi - p.Hi) - p.Lo) + a.Lo) / d);
}

// sin(j pi/128) for j = 0..64 to about 2^-100, from its Taylor series
// summed in pairs (the angle at most pi/2, so the terms never cancel by
// more than a factor of three), when the program is compiled. The cosine
// of a_j is the sine of a_(64-j).
constexpr Pair SinOfStep(int j) {
    constexpr Pair HalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
    const Pair scaled = ExactProduct(Real(j), HalfPi.Hi);
    const Pair a = QuickSum(scaled.Hi / TableSteps, (scaled.Lo + j * HalfPi.Lo) / TableSteps);
    const Pair a2 = Times(a, a);
    Pair term = a;
    Pair sum = a;
    for (int k = 1; k <= 16; ++k) {
        term = Over(Times(term, a2), -(2.0 * k) * (2.0 * k + 1));
        sum = Plus(sum, term);
    }
    return sum;
}

struct Table {
    Pair Sin[TableSteps + 1];
};

constexpr Table MakeTable() {
    Table table{};
    for (int j = 0; j <= TableSteps; ++j)
        table.Sin[j] = SinOfStep(j);
    return table;
}
constexpr Table SinCosTable = MakeTable();

// The fast path's error is below 2^-62 of the result (no more than 2^-63.7
// was seen, against 113-bit values, over millions of angles); four times
// that is allowed. With this the slow path takes about one angle in forty
// (one in fifty of the tables').
constexpr Real FastError = 0x1p-60;

// The fast path takes angles below 2^14, where n stays below 2^20.
constexpr Real FastBound = 0x1p14;

// Two doubles side by side, for two angles at a time: each operation is
// the IEEE operation on each double (in one SSE2 instruction on the
// program's machine, one by one where there is none), so each lane gets
// the bits one angle alone would.
using Lanes = double __attribute__((vector_size(16)));
using LaneBits = std::int64_t __attribute__((vector_size(16)));

Real Magnitude(Real v) {
    return std::fabs(v);
}
Lanes Magnitude(Lanes v) {
    constexpr std::int64_t AllButSign = 0x7FFFFFFFFFFFFFFF;
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneBits>(v) & AllButSign);
}

// The table's pair at index[l] for each lane: one angle, or two side by
// side.
PairOf<Real> TablePair(const int (&index)[1]) {
    return SinCosTable.Sin[index[0]];
}
PairOf<Lanes> TablePair(const int (&index)[2]) {
    const Pair a = SinCosTable.Sin[index[0]];
    const Pair b = SinCosTable.Sin[index[1]];
    return {Lanes{a.Hi, b.Hi}, Lanes{a.Lo, b.Lo}};
}

template <class T> struct FastResult {
    T Cos;
    T Sin;
    // Nonzero where the result is the nearest double.
    decltype((T{} == T{}) & (T{} == T{})) Decided;
};

// The fast path of one angle 0 <= x < 2^14 (T a double), or of two side
// by side (T Lanes, x and n one of each).
template <class T, int Count> FastResult<T> FastCosSin(T x, const std::int32_t (&n)[Count]) {
    T dn;
    int sinIndex[Count];
    int cosIndex[Count];
    for (int l = 0; l < Count; ++l) {
        if constexpr (Count == 1) {
            dn = n[l];
        } else {
            dn[l] = n[l];
        }
        sinIndex[l] = n[l] & (TableSteps - 1);
        cosIndex[l] = TableSteps - sinIndex[l];
    }
    const PairOf<T> r = Reduced<TableSteps>(x, dn);
    const PairOf<T> sinPair = TablePair(sinIndex);
    const PairOf<T> cosPair = TablePair(cosIndex);
    const PairOf<T> sinHalves = Halves(sinPair.Hi);
    const PairOf<T> cosHalves = Halves(cosPair.Hi);

    const PairOf<T> rHalves = Halves(r.Hi);
    const T z = r.Hi * r.Hi;
    // cos r - 1 and sin r / r - 1; the first terms left out are below
    // 2^-86 and 2^-69 of 1.
    constexpr Real C2 = 1 / Factorial(4);
    constexpr Real C3 = -1 / Factorial(6);
    constexpr Real C4 = 1 / Factorial(8);
    constexpr Real S1 = -1 / Factorial(3);
    constexpr Real S2 = 1 / Factorial(5);
    constexpr Real S3 = -1 / Factorial(7);
    const T cosLess1 = z * (-0.5 + z * (C2 + z * (C3 + z * C4)));
    // r.Lo and r (sin r / r - 1), which both sums take times C or S.
    const T rest = r.Lo + r.Hi * (z * (S1 + z * (S2 + z * S3)));

    const PairOf<T> sinLead = QuickSum(sinPair.Hi, cosHalves.Hi * rHalves.Hi);
    const T sinLow = (sinLead.Lo + sinPair.Hi * cosLess1) +
                     (((cosHalves.Hi * rHalves.Lo + cosHalves.Lo * r.Hi) + cosPair.Lo * r.Hi) +
                      (sinPair.Lo + cosPair.Hi * rest));
    const PairOf<T> cosLead = QuickSum(cosPair.Hi, -(sinHalves.Hi * rHalves.Hi));
    const T cosLow = (cosLead.Lo + cosPair.Hi * cosLess1) +
                     ((cosPair.Lo - sinPair.Hi * rest) -
                      ((sinHalves.Hi * rHalves.Lo + sinHalves.Lo * r.Hi) + sinPair.Lo * r.Hi));

    // Everything within the error of hi + lo rounds as hi + lo itself
    // when both ends do (rounding is monotonic). The error is far above
    // the units of lo + error, so these ends lie beyond the exact ones.
    const T sinError = FastError * Magnitude(sinLead.Hi);
    const T cosError = FastError * Magnitude(cosLead.Hi);
    const T sinA = sinLead.Hi + sinLow;
    const T cosA = cosLead.Hi + cosLow;
    return {cosA, sinA,
            (sinLead.Hi + (sinLow + sinError) == sinA) &
                (sinLead.Hi + (sinLow - sinError) == sinA) &
                (cosLead.Hi + (cosLow + cosError) == cosA) &
                (cosLead.Hi + (cosLow - cosError) == cosA)};
}

// What CosSinOf does before and after the fast path, for one angle: the
// kept angles, the work on |angle| as the slow path does it, angles
// beyond the fast path's reach going in as 0, and the slow path where the
// fast one did not decide.
struct Prepared {
    bool Negative;
    Real X;      // |angle|
    Real FastX;  // what the fast path takes
    std::int32_t N;
};

Prepared Prepare(Real angle) {
    const bool negative = (BitCast<std::uint64_t>(angle) >> 63) != 0;
    const Real x = negative ? -angle : angle;
    const Real fastX = x < FastBound ? x : 0;
    return {negative, x, fastX, static_cast<std::int32_t>(fastX * (TwoOverPi * TableSteps) + 0.5)};
}

CosSin Finish(Real angle, const Prepared& p, Real cos, Real sin, bool decided) {
    if (const KeptAngle* kept = KeptEntryOf(angle)) return kept->Value;
    CosSin value = QuarterTurned(p.N / TableSteps, cos, sin);
    if (!(decided && p.X < FastBound)) value = CosSinInPairs(p.X);
    if (p.Negative) value.Sin = -value.Sin;
    return value;
}

#endif  // !defined(__wasm__)

}  // namespace

CosSin CosSinOfSlowly(Real angle) {
    if (const KeptAngle* kept = KeptEntryOf(angle)) return kept->Value;
    // cos is even and sin odd: the work is done on |angle|, and -0 keeps
    // its sine -0.
    const bool negative = (BitCast<std::uint64_t>(angle) >> 63) != 0;
    CosSin value = CosSinInPairs(negative ? -angle : angle);
    if (negative) value.Sin = -value.Sin;
    return value;
}

#if !defined(__wasm__)

CosSin CosSinOf(Real angle) {
    const Prepared p = Prepare(angle);
    const std::int32_t n[1] = {p.N};
    const FastResult<Real> fast = FastCosSin(p.FastX, n);
    return Finish(angle, p, fast.Cos, fast.Sin, fast.Decided);
}

void CosSinOfEach(const Real* angles, CosSin* values, int count) {
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const Prepared p[2] = {Prepare(angles[i]), Prepare(angles[i + 1])};
        const std::int32_t n[2] = {p[0].N, p[1].N};
        const FastResult<Lanes> fast = FastCosSin(Lanes{p[0].FastX, p[1].FastX}, n);
        for (int l = 0; l < 2; ++l)
            values[i + l] =
                Finish(angles[i + l], p[l], fast.Cos[l], fast.Sin[l], fast.Decided[l] != 0);
    }
    if (i < count) values[i] = CosSinOf(angles[i]);
}

#else

CosSin CosSinOf(Real angle) {
    return CosSinOfSlowly(angle);
}

void CosSinOfEach(const Real* angles, CosSin* values, int count) {
    for (int i = 0; i < count; ++i)
        values[i] = CosSinOfSlowly(angles[i]);
}

#endif

}  // namespace psk::model
