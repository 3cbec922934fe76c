// The model's own ln, cos and sin: written out in plain IEEE operations
// (no call into the C library, -ffp-contract=off), so that a run gives the
// same bits with every C library, the program's glibc and the browser
// page's musl alike, and fast where the receiver noise needs them by the
// thousand. Private to the model.
//
// Their method and coefficients are those of fdlibm, the freely
// distributable maths library of Sun Microsystems, as its notice asks:
//
//   ====================================================
//   Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
//   Developed at SunSoft, a Sun Microsystems, Inc. business.
//   Permission to use, copy, modify, and distribute this
//   software is freely granted, provided that this notice
//   is preserved.
//   ====================================================
//
// NaturalLog takes the reduction, the split ln 2 and the polynomial Lg1..Lg7
// of fdlibm's e_log.c; CosSinOfTurn the polynomials S1..S6 of k_sin.c and
// C1..C6 of k_cos.c, with the cosine's 1 - z/2 formed as in the revised
// k_cos.c of FreeBSD's libm; CosSinOf the three-part pi/2 of e_rem_pio2.c.
// The branch-free forms, the quarter turns, CosSinOf's extended precision,
// its table and its test of the rounding are the program's own.
#pragma once

#include <cstdint>

#include "model/bit_cast.h"
#include "model/model.h"
#include "model/run_tables.h"

namespace psk::model {

// fdlibm's constants: the two parts of ln 2 and the coefficients Lg1..Lg7
// of e_log.c, S1..S6 of k_sin.c and C1..C6 of k_cos.c. (At namespace scope
// a constexpr has internal linkage: the lane kernel's files share them.)
namespace fdlibm {
constexpr Real Ln2High = 6.93147180369123816490e-01;
constexpr Real Ln2Low = 1.90821492927058770002e-10;
constexpr Real Lg1 = 6.666666666666735130e-01;
constexpr Real Lg2 = 3.999999999940941908e-01;
constexpr Real Lg3 = 2.857142874366239149e-01;
constexpr Real Lg4 = 2.222219843214978396e-01;
constexpr Real Lg5 = 1.818357216161805012e-01;
constexpr Real Lg6 = 1.531383769920937332e-01;
constexpr Real Lg7 = 1.479819860511658591e-01;
constexpr Real S1 = -1.66666666666666324348e-01;
constexpr Real S2 = 8.33333333332248946124e-03;
constexpr Real S3 = -1.98412698298579493134e-04;
constexpr Real S4 = 2.75573137070700676789e-06;
constexpr Real S5 = -2.50507602534068634195e-08;
constexpr Real S6 = 1.58969099521155010221e-10;
constexpr Real C1 = 4.16666666666666019037e-02;
constexpr Real C2 = -1.38888888888741095749e-03;
constexpr Real C3 = 2.48015872894767294178e-05;
constexpr Real C4 = -2.75573143513906633035e-07;
constexpr Real C5 = 2.08757232129817482790e-09;
constexpr Real C6 = -1.13596475577881948265e-11;
}  // namespace fdlibm

// ln x for a normal x > 0, within one unit in the last place, as fdlibm
// computes it: x = 2^k (1 + f) with 1 + f in sqrt(1/2) .. sqrt(2),
// s = f / (2 + f), and ln(1 + f) = 2s + s R(s^2) with R a minimax
// polynomial. Written out with no branch, so that several go side by side.
inline Real NaturalLog(Real x) {
    using namespace fdlibm;
    const std::uint64_t bits = BitCast<std::uint64_t>(x);
    const std::uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
    // The carry of mantissa + (2 - sqrt 2) 2^52 into bit 52 says whether
    // 1 + f is above sqrt 2: then it is halved and k counts one more.
    const std::uint64_t above = (mantissa + 0x00095F6400000000ull) & 0x0010000000000000ull;
    const std::int32_t k =
        static_cast<std::int32_t>(bits >> 52) - 1023 + static_cast<std::int32_t>(above >> 52);
    const Real m = BitCast<Real>(mantissa | (above ^ 0x3FF0000000000000ull));
    const Real f = m - 1;
    const Real dk = k;
    const Real hfsq = 0.5 * f * f;
    const Real s = f / (2 + f);
    const Real z = s * s;
    const Real w = z * z;
    const Real t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const Real t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const Real r = t2 + t1;
    return dk * Ln2High - ((hfsq - (s * (hfsq + r) + dk * Ln2Low)) - f);
}

// n quarter turns of the angle whose cosine and sine are c and s: 1 swaps
// cosine and sine, 1 and 2 turn the cosine negative, 2 and 3 the sine.
// Without a branch: n is as good as random from one angle to the next.
inline CosSin QuarterTurned(std::int32_t n, Real c, Real s) {
    const bool swap = (n & 1) != 0;
    const Real cosBase = swap ? s : c;
    const Real sinBase = swap ? c : s;
    const Real cosSign = ((n + 1) & 2) != 0 ? -1.0 : 1.0;
    const Real sinSign = (n & 2) != 0 ? -1.0 : 1.0;
    return {cosSign * cosBase, sinSign * sinBase};
}

// cos(2 pi u) and sin(2 pi u) for 0 <= u < 1, within one unit in the last
// place: u in quarter turns, less the nearest whole quarter n (both exact),
// is the angle y = (4u - n) pi / 2 within pi/4 of a multiple of pi/2, whose
// sine and cosine come from fdlibm's minimax polynomials; n picks the signs
// and which is which. No branch, as NaturalLog.
inline CosSin CosSinOfTurn(Real u) {
    using namespace fdlibm;
    const Real quarters = 4 * u;
    const std::int32_t n = static_cast<std::int32_t>(quarters + 0.5);
    const Real y = (quarters - n) * (Pi / 2);
    const Real z = y * y;
    const Real sinY = y + z * y * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const Real hz = 0.5 * z;
    const Real w = 1 - hz;
    const Real cosY =
        w + (((1 - w) - hz) + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6))))));
    return QuarterTurned(n, cosY, sinY);
}

// cos and sin of an angle below 2^20 in magnitude, for the run tables:
// the nearest doubles, but at the few angles listed in elementary.cpp,
// where the tables keep the values they have always had.
//
// CosSinOfSlowly carries the reduction by pi/2 and the series in pairs of
// doubles, to about 2^-70 of the result, so that the nearest double comes
// out wherever the exact value does not lie closer than that to half-way
// between two doubles (every angle of the tables lies farther). CosSinOf
// gives the same bits five times as fast: a first pass from a table of
// steps of pi/128, good to 2^-62, settles the rounding wherever that
// error leaves no doubt, and only the other angles, about one in forty,
// take the slow path. The browser page, where the first pass's code would
// cost more of its size than its time is worth, takes the slow path alone.
CosSin CosSinOf(Real angle);
CosSin CosSinOfSlowly(Real angle);
// CosSinOf of angles[0 .. count-1] into values, two at a time side by
// side (in the program): the run tables take them so.
void CosSinOfEach(const Real* angles, CosSin* values, int count);

}  // namespace psk::model
