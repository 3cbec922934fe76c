#include "model/receiver_noise.h"

#include <cmath>
#include <cstdio>

#include "model/parameters.h"

namespace psk {

namespace {

constexpr Real TwoToMinus53 = 1.0 / 9007199254740992.0;  // 2^-53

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

void FillStandardNormals(std::mt19937_64& generator, std::span<Real> values) {
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const std::uint64_t a = generator() >> 11;
        const std::uint64_t b = generator() >> 11;
        const Real u1 = static_cast<Real>(a + 1) * TwoToMinus53;
        const Real u2 = static_cast<Real>(b) * TwoToMinus53;
        const Real rho = std::sqrt(-2 * std::log(u1));
        values[i] = rho * std::cos(TwoPi * u2);
        values[i + 1] = rho * std::sin(TwoPi * u2);
    }
}

std::string FormatEbN0(int tenths) {
    const int magnitude = tenths < 0 ? -tenths : tenths;
    char text[16];
    if (magnitude % 10 == 0)
        std::snprintf(text, sizeof text, "%s%d", tenths < 0 ? "-" : "", magnitude / 10);
    else
        std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", magnitude / 10,
                      magnitude % 10);
    return text;
}

std::optional<int> ParseEbN0(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int whole = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == 3) return std::nullopt;
        whole = 10 * whole + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    int tenth = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction) {
            // Past the first digit only zeros: 12.50 is 12.5, 12.55 is no step of 0.1.
            if (fraction == 0)
                tenth = text[i] - '0';
            else if (text[i] != '0')
                return std::nullopt;
        }
        if (fraction == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    const int tenths = (negative ? -1 : 1) * (10 * whole + tenth);
    if (!EbN0Accepted(tenths)) return std::nullopt;
    return tenths;
}

}  // namespace psk
