#include "model/decision_theory.h"

#include <bit>
#include <cmath>
#include <numbers>

#include "model/model.h"
#include "model/simpson.h"

namespace psk::model {

namespace {

// Intervals of the Simpson rule over 0 .. pi/2; the integrand is smooth,
// and at the highest Es/N0 its peak at t = 0 still spans many of them (the
// narrowest edge, pi/8, peaks no sharper than the tolerance decisions').
constexpr int TheoryIntervals = 4096;

}  // namespace

double PhaseErrorBeyondCosine(double cosTheta, double esn0) {
    // An edge too close to 0 for its cosine to tell it from 0 cuts the
    // symmetric error in halves.
    if (cosTheta >= 1) return 0.5;
    const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
    // The integrand is even in t: twice the integral over 0..pi/2.
    if (cosTheta >= 0) {
        // exp(-esn0 (1 - cos theta)) is taken out of the integral, so that the
        // integrand stays near 1 at its peak and nothing underflows before
        // the last product.
        auto integrand = [&](double t) {
            const double denominator = 1 - cosTheta * std::cos(t);
            return std::exp(-esn0 * cosTheta * (1 - std::cos(t))) / denominator;
        };
        const double half = Simpson(integrand, 0, std::numbers::pi / 2, TheoryIntervals);
        return sinTheta / (4 * std::numbers::pi) * std::exp(-esn0 * (1 - cosTheta)) * (2 * half);
    }
    // Past 90 degrees that factor would overflow; exp(-esn0 (1 - cos theta
    // cos t)) <= 1 is formed whole.
    auto integrand = [&](double t) {
        const double denominator = 1 - cosTheta * std::cos(t);
        return std::exp(-esn0 * denominator) / denominator;
    };
    const double half = Simpson(integrand, 0, std::numbers::pi / 2, TheoryIntervals);
    return sinTheta / (4 * std::numbers::pi) * (2 * half);
}

double PhaseErrorBeyond(double theta, double esn0) {
    return PhaseErrorBeyondCosine(std::cos(theta), esn0);
}

PhaseErrorTail WhiteNoiseTail(double esn0) {
    return [esn0](double theta) { return PhaseErrorBeyond(theta, esn0); };
}

std::array<double, MaxPhaseLevels> NearestOffsetProbabilities(int levels, double esn0) {
    return NearestOffsetProbabilities(levels, WhiteNoiseTail(esn0));
}

std::array<double, MaxPhaseLevels> NearestOffsetProbabilities(int levels,
                                                              const PhaseErrorTail& tail) {
    std::array<double, MaxPhaseLevels> offsets{};
    // beyond[i] = P(psi > (2i + 1) pi / M), for the sector edges up to pi.
    std::array<double, MaxPhaseLevels / 2 + 1> beyond{};
    for (int i = 0; i < levels / 2; ++i)
        beyond[i] = tail((2 * i + 1) * std::numbers::pi / levels);
    offsets[0] = 1 - 2 * beyond[0];
    for (int k = 1; k < levels / 2; ++k) {
        offsets[k] = beyond[k - 1] - beyond[k];
        offsets[levels - k] = offsets[k];
    }
    // The sector opposite the sent step takes both tails beyond its edges.
    offsets[levels / 2] = 2 * beyond[levels / 2 - 1];
    return offsets;
}

int GrayBitErrors(int sent, int decided) {
    return std::popcount(static_cast<unsigned>(GrayCode(sent) ^ GrayCode(decided)));
}

std::array<double, MaxPhaseLevels> SentStepProbabilities(const ModelParams& params) {
    std::array<double, MaxPhaseLevels> sent{};
    const int levels = params.PhaseLevels;
    if (params.FrameModulation != 1) {
        sent[0] = 1;
    } else if (params.RandomSymbols != 1) {
        sent[1 % levels] = 1;
    } else {
        // Output x maps to v = (x * 31) >> 32, so v takes the outputs from
        // ceil(v 2^32 / 31) up to ceil((v + 1) 2^32 / 31) - 1.
        constexpr std::uint64_t Outputs = std::uint64_t{1} << 32;
        constexpr std::uint64_t Values = 31;
        auto first = [](std::uint64_t v) { return (v * Outputs + Values - 1) / Values; };
        for (std::uint64_t v = 0; v < Values; ++v)
            sent[v % levels] += static_cast<double>(first(v + 1) - first(v)) / Outputs;
    }
    return sent;
}

double ToleranceErrorRate(int levels, const PhaseErrorTail& tail) {
    const double accepted = levels == 8   ? std::acos(0.925)
                            : levels == 4 ? std::acos(0.707)
                                          : std::numbers::pi / 2;
    return 2 * tail(accepted);
}

NearestTheory NearestDecisionTheory(int levels, double esn0,
                                    const std::array<double, MaxPhaseLevels>& sent) {
    return NearestDecisionTheory(levels, WhiteNoiseTail(esn0), sent);
}

NearestTheory NearestDecisionTheory(int levels, const PhaseErrorTail& tail,
                                    const std::array<double, MaxPhaseLevels>& sent) {
    const std::array<double, MaxPhaseLevels> offsets = NearestOffsetProbabilities(levels, tail);
    const int bits = std::countr_zero(static_cast<unsigned>(levels));
    // Summed from the wrong sectors, not as 1 - P0, which would lose the
    // small rates to cancellation.
    double symbolErrors = 0;
    for (int k = 1; k < levels; ++k)
        symbolErrors += offsets[k];
    double bitErrors = 0;
    for (int g = 0; g < levels; ++g) {
        double expected = 0;
        for (int k = 1; k < levels; ++k)
            expected += offsets[k] * GrayBitErrors(g, (g + k) % levels);
        bitErrors += sent[g] * expected;
    }
    return {symbolErrors, bitErrors / bits};
}

std::optional<double> StaticEchoPowerGain(const ModelParams& params, int h) {
    const bool noiselessEcho = params.NoiseLevel == 0 || params.EchoGain == 0;
    const bool windowAfterEcho = params.EchoGain == 0 || params.WindowStart > params.EchoDelay;
    const bool fullWindow =
        params.WindowStart >= 1 && params.WindowStart <= SamplesPerFrame - WindowLength + 1;
    if (params.EchoExtraDelay != 0 && params.EchoGain != 0) return std::nullopt;
    if (!noiselessEcho || !windowAfterEcho || !fullWindow) return std::nullopt;
    const double a = params.EchoGain / 10.0;
    const double turn = 2 * std::numbers::pi * h * params.EchoDelay / PeriodSamples;
    const double re = 1 + a * std::cos(turn);
    const double im = a * std::sin(turn);
    return re * re + im * im;
}

}  // namespace psk::model
