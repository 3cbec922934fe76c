#include "model/receiver_noise.h"

#include <algorithm>
#include <cmath>

#include "model/elementary.h"
#include "model/bit_cast.h"
#include "model/parameters.h"

namespace psk::model {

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

}  // namespace

int BitsPerSymbol(int levels) {
    return levels == 8 ? 3 : levels == 4 ? 2 : 1;
}

Real EsN0(int levels, int ebn0Tenths) {
    return EsN0OfDecibels(levels, ebn0Tenths / Real(10));
}

Real EsN0OfDecibels(int levels, Real ebn0Db) {
    return BitsPerSymbol(levels) * std::pow(Real(10), ebn0Db / 10);
}

Real ReceiverNoiseSigma(int levels, int ebn0Tenths) {
    const Real eb = SubcarrierEnergy / BitsPerSymbol(levels);
    const Real n0 = eb / std::pow(Real(10), (ebn0Tenths / Real(10)) / 10);
    return std::sqrt(n0 / 2);
}

Real ReceiverEsN0(const ModelParams& params) {
    if (params.EsN0Tenths == ReceiverNoiseOff) return EsN0(params.PhaseLevels, params.EbN0Tenths);
    return std::pow(Real(10), (params.EsN0Tenths / Real(10)) / 10);
}

Real ReceiverNoiseSigma(const ModelParams& params) {
    if (params.EsN0Tenths == ReceiverNoiseOff)
        return ReceiverNoiseSigma(params.PhaseLevels, params.EbN0Tenths);
    const Real n0 = SubcarrierEnergy / std::pow(Real(10), (params.EsN0Tenths / Real(10)) / 10);
    return std::sqrt(n0 / 2);
}

void BoxMuller(std::span<const std::uint64_t> outputs, std::span<Real> values) {
    // The steps of each pair apart, loop by loop, none with a branch or a
    // call, so that the compiler can take several pairs at once.
    const std::size_t pairs = std::min(outputs.size(), values.size()) / 2;
    constexpr std::size_t Chunk = 32;
    Real rho[Chunk];
    CosSin turn[Chunk];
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

}  // namespace psk::model
