#include "model/receiver_noise.h"

#include <algorithm>
#include <cmath>

#include "model/bit_cast.h"
#include "model/parameters.h"

namespace psk {

namespace {

constexpr Real TwoToMinus53 = 1.0 / 9007199254740992.0;  // 2^-53

// The whole number n <= 2^53 as a double, exactly, in two halves that are
// each placed in the mantissa of 2^52: the same value as a conversion, in
// steps that go several at a time where no instruction converts 64 bits.
inline Real WholeBelow2To53(std::uint64_t n) {
    constexpr std::uint64_t TwoTo52Bits = 0x4330000000000000ull;
    constexpr Real TwoTo52 = 4503599627370496.0;
    const Real high = BitCast<Real>(TwoTo52Bits | (n >> 32)) - TwoTo52;
    const Real low = BitCast<Real>(TwoTo52Bits | (n & 0xFFFFFFFFull)) - TwoTo52;
    return high * 4294967296.0 + low;
}

// ln x for a normal x > 0, as the classic correctly rounded to within one
// unit in the last place method computes it: x = 2^k (1 + f) with 1 + f in
// sqrt(1/2) .. sqrt(2), s = f / (2 + f), and ln(1 + f) = 2s + s R(s^2) with
// R a minimax polynomial. Written out with no branch, so that the same bits
// come out with every C library, and so that several go side by side.
inline Real NaturalLog(Real x) {
    constexpr Real Ln2High = 6.93147180369123816490e-01;
    constexpr Real Ln2Low = 1.90821492927058770002e-10;
    constexpr Real Lg1 = 6.666666666666735130e-01;
    constexpr Real Lg2 = 3.999999999940941908e-01;
    constexpr Real Lg3 = 2.857142874366239149e-01;
    constexpr Real Lg4 = 2.222219843214978396e-01;
    constexpr Real Lg5 = 1.818357216161805012e-01;
    constexpr Real Lg6 = 1.531383769920937332e-01;
    constexpr Real Lg7 = 1.479819860511658591e-01;
    const std::uint64_t bits = BitCast<std::uint64_t>(x);
    const std::uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
    // The carry of mantissa + (2 - sqrt 2) 2^52 into bit 52 says whether
    // 1 + f is above sqrt 2: then it is halved and k counts one more.
    const std::uint64_t above = (mantissa + 0x00095F6400000000ull) & 0x0010000000000000ull;
    const std::int32_t k = static_cast<std::int32_t>(bits >> 52) - 1023 + static_cast<std::int32_t>(above >> 52);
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

struct TurnCosSin {
    Real Cos;
    Real Sin;
};

// cos(2 pi u) and sin(2 pi u) for 0 <= u < 1: u in quarter turns, less the
// nearest whole quarter n (both exact), is the angle y = (4u - n) pi / 2
// within pi/4 of a multiple of pi/2, whose sine and cosine come from the
// classic minimax polynomials; n picks the signs and which is which. No
// branch, as NaturalLog.
inline TurnCosSin CosSinOfTurn(Real u) {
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
    const Real quarters = 4 * u;
    const std::int32_t n = static_cast<std::int32_t>(quarters + 0.5);
    const Real y = (quarters - n) * (Pi / 2);
    const Real z = y * y;
    const Real sinY = y + z * y * (S1 + z * (S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)))));
    const Real hz = 0.5 * z;
    const Real w = 1 - hz;
    const Real cosY = w + (((1 - w) - hz) + z * z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6))))));
    const bool swap = (n & 1) != 0;
    const Real cosBase = swap ? sinY : cosY;
    const Real sinBase = swap ? cosY : sinY;
    // Quarters 1 and 2 turn the cosine negative, 2 and 3 the sine.
    const Real cosSign = ((n + 1) & 2) != 0 ? -1.0 : 1.0;
    const Real sinSign = (n & 2) != 0 ? -1.0 : 1.0;
    return {cosSign * cosBase, sinSign * sinBase};
}

}  // namespace

int BitsPerSymbol(int levels) {
    return levels == 8 ? 3 : levels == 4 ? 2 : 1;
}

Real EsN0(int levels, int ebn0Tenths) {
    return BitsPerSymbol(levels) * std::pow(Real(10), (ebn0Tenths / Real(10)) / 10);
}

Real ReceiverNoiseSigma(int levels, int ebn0Tenths) {
    const Real eb = SubcarrierEnergy / BitsPerSymbol(levels);
    const Real n0 = eb / std::pow(Real(10), (ebn0Tenths / Real(10)) / 10);
    return std::sqrt(n0 / 2);
}

void BoxMuller(std::span<const std::uint64_t> outputs, std::span<Real> values) {
    // The steps of each pair apart, loop by loop, none with a branch or a
    // call, so that the compiler can take several pairs at once.
    const std::size_t pairs = std::min(outputs.size(), values.size()) / 2;
    constexpr std::size_t Chunk = 32;
    Real rho[Chunk];
    TurnCosSin turn[Chunk];
    for (std::size_t first = 0; first < pairs; first += Chunk) {
        const std::size_t count = std::min(Chunk, pairs - first);
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t a = outputs[2 * (first + i)] >> 11;
            const Real u1 = WholeBelow2To53(a + 1) * TwoToMinus53;
            rho[i] = std::sqrt(-2 * NaturalLog(u1));
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t b = outputs[2 * (first + i) + 1] >> 11;
            turn[i] = CosSinOfTurn(WholeBelow2To53(b) * TwoToMinus53);
        }
        for (std::size_t i = 0; i < count; ++i) {
            values[2 * (first + i)] = rho[i] * turn[i].Cos;
            values[2 * (first + i) + 1] = rho[i] * turn[i].Sin;
        }
    }
}

void FillStandardNormals(std::mt19937_64& generator, std::span<Real> values) {
    std::uint64_t outputs[ReceiverNoiseSamples];
    for (std::size_t first = 0; first < values.size(); first += ReceiverNoiseSamples) {
        const std::size_t count = std::min<std::size_t>(ReceiverNoiseSamples, values.size() - first);
        for (std::size_t i = 0; i < count; ++i)
            outputs[i] = generator();
        BoxMuller({outputs, count}, values.subspan(first, count));
    }
}

}  // namespace psk
