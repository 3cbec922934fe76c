#include "model/error_rate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/model.h"
#include "model/receiver_noise.h"

namespace psk {

namespace {

// The Wilson score interval of the rate p seen among n units.
RateInterval Wilson(double p, double n, bool none, bool all, double z) {
    const double z2 = z * z;
    const double scale = 1 / (1 + z2 / n);
    const double centre = (p + z2 / (2 * n)) * scale;
    const double half = z * scale * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    const double low = none ? 0 : std::max(0.0, centre - half);
    const double high = all ? 1 : std::min(1.0, centre + half);
    return {p, low, high};
}

}  // namespace

RateInterval WilsonInterval(std::uint64_t errors, std::uint64_t decided, double z) {
    const double n = static_cast<double>(decided);
    const double p = static_cast<double>(errors) / n;
    return Wilson(p, n, errors == 0, errors == decided, z);
}

RateInterval RunsInterval(double failures, double failureSquares, std::uint64_t runs, int perRun,
                          double z) {
    const double n = static_cast<double>(runs);
    const double symbols = n * perRun;
    const double p = failures / symbols;
    const bool none = failures == 0;
    const bool all = failures == symbols;
    double effective = n;
    if (!none && !all && runs > 1) {
        // The spread of the runs' failure counts about their mean.
        const double spread = std::max(0.0, failureSquares - failures * failures / n) / (n - 1);
        const double variance = spread / (n * perRun * perRun);
        effective = variance > 0 ? std::clamp(p * (1 - p) / variance, n, symbols) : symbols;
    }
    return Wilson(p, effective, none, all, z);
}

namespace {

// Intervals of the Simpson rule over 0 .. pi/2; the integrand is smooth,
// and at the highest Es/N0 its peak at t = 0 still spans many of them.
constexpr int TheoryIntervals = 4096;

double DecisionHalfWidthCos(int levels) {
    return levels == 8 ? 0.925 : levels == 4 ? 0.707 : 0.0;
}

}  // namespace

double DifferentialErrorRate(int levels, double esn0) {
    const double cosTheta = DecisionHalfWidthCos(levels);
    const double sinTheta = std::sqrt(1 - cosTheta * cosTheta);
    // exp(-esn0 (1 - cos theta)) is taken out of the integral, so that the
    // integrand stays near 1 at its peak and nothing underflows before the
    // last product; the integrand is even in t.
    auto integrand = [&](double t) {
        const double denominator = 1 - cosTheta * std::cos(t);
        return std::exp(-esn0 * cosTheta * (1 - std::cos(t))) / denominator;
    };
    const double h = (std::numbers::pi / 2) / TheoryIntervals;
    double sum = integrand(0) + integrand(std::numbers::pi / 2);
    for (int i = 1; i < TheoryIntervals; ++i)
        sum += (i % 2 == 1 ? 4 : 2) * integrand(i * h);
    const double half = sum * h / 3;
    return sinTheta / (2 * std::numbers::pi) * std::exp(-esn0 * (1 - cosTheta)) * (2 * half);
}

std::optional<double> TheoryErrorRate(const ModelParams& params) {
    if (!ReceiverNoiseOn(params) || params.EchoGain != 0 || params.WindowStart < 1 ||
        params.WindowStart > SamplesPerFrame - WindowLength + 1)
        return std::nullopt;
    return DifferentialErrorRate(params.PhaseLevels, EsN0(params.PhaseLevels, params.EbN0Tenths));
}

}  // namespace psk
