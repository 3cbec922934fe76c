#include "model/error_rate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "model/decision_theory.h"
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

double DecisionHalfWidthCos(int levels) {
    return levels == 8 ? 0.925 : levels == 4 ? 0.707 : 0.0;
}

}  // namespace

double DifferentialErrorRate(int levels, double esn0) {
    // Both tails beyond the accepted angle.
    return 2 * PhaseErrorBeyondCosine(DecisionHalfWidthCos(levels), esn0);
}

std::optional<double> TheoryErrorRate(const ModelParams& params) {
    if (!ReceiverNoiseOn(params) || params.EchoGain != 0 || params.WindowStart < 1 ||
        params.WindowStart > SamplesPerFrame - WindowLength + 1)
        return std::nullopt;
    return DifferentialErrorRate(params.PhaseLevels, EsN0(params.PhaseLevels, params.EbN0Tenths));
}

}  // namespace psk
