/*
 * Estimates symbol error rates in two ways: as confidence intervals from counted errors, and as
 * theory from the run's parameters. Both interval functions end in Wilson, differing in how many
 * independent units they claim. The theory functions first check that the parameters fit a formula
 * and return nullopt if not; then they pick a phase error tail and integrate it beyond the angle
 * the tolerance decision accepts. Exact and approximate tails have separate entry points, so a
 * caller can tell them apart.
 */
#include "model/error_rate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "model/channel.h"
#include "model/channel_theory.h"
#include "model/decision_theory.h"
#include "model/model.h"
#include "model/receiver_noise.h"
#include "model/run_model.h"

namespace psk::model {

namespace {

// The Wilson score interval of the rate p seen among n units.
RateInterval Wilson(double p, double n, bool none, bool all, double z) {
    const double z2 = z * z;
    const double scale = 1 / (1 + z2 / n);
    const double centre = (p + z2 / (2 * n)) * scale;
    const double half = z * scale * std::sqrt(p * (1 - p) / n + z2 / (4 * n * n));
    // With no errors the centre equals the half width, and rounding could leave a tiny nonzero
    // end, so the ends are pinned. For 0 errors in 100 at z = 1.96 the interval is 0 to about
    // 0.037.
    const double low = none ? 0 : std::max(0.0, centre - half);
    const double high = all ? 1 : std::min(1.0, centre + half);
    return {p, low, high};
}

}  // namespace

RateInterval WilsonInterval(std::uint64_t errors, std::uint64_t decided, double z) {
    // The count decided must be above zero, because the rate divides by it.
    const double n = static_cast<double>(decided);
    const double p = static_cast<double>(errors) / n;
    return Wilson(p, n, errors == 0, errors == decided, z);
}

RateInterval RunsInterval(double failures, double failureSquares, std::uint64_t runs, int perRun,
                          double z) {
    // Symbols within a run can fail together, so they may count for fewer independent trials. The
    // argument failureSquares is the sum over runs of each run's failure count squared.
    const double n = static_cast<double>(runs);
    const double symbols = n * perRun;
    const double p = failures / symbols;
    const bool none = failures == 0;
    const bool all = failures == symbols;
    // Without a usable spread (no failures, all failures or a single run) each run counts as one
    // unit, the widest choice.
    double effective = n;
    if (!none && !all && runs > 1) {
        // The spread of the runs' failure counts about their mean.
        const double spread = std::max(0.0, failureSquares - failures * failures / n) / (n - 1);
        const double variance = spread / (n * perRun * perRun);
        // The effective count is the number of independent trials that would show this variance,
        // held between runs and symbols. Two runs of 10 symbols with 4 and 0 failures give p =
        // 0.2, spread 8, variance 0.04 and so 0.16 / 0.04 = 4 units.
        effective = variance > 0 ? std::clamp(p * (1 - p) / variance, n, symbols) : symbols;
    }
    return Wilson(p, effective, none, all, z);
}

namespace {

// Cosines of the accepted angle, the same constants ToleranceErrorRate uses; change both together,
// or the rates with and without a channel would rest on different decisions.
double DecisionHalfWidthCos(int levels) {
    return levels == 8 ? 0.925 : levels == 4 ? 0.707 : 0.0;
}

}  // namespace

double DifferentialErrorRate(int levels, double esn0) {
    // Both tails beyond the accepted angle.
    return 2 * PhaseErrorBeyondCosine(DecisionHalfWidthCos(levels), esn0);
}

namespace {

bool WhiteNoiseConditions(const ModelParams& params) {
    // The formulas need noise, no echo and a window wholly inside the frame, since a late window
    // is cut short and collects less energy.
    return ReceiverNoiseOn(params) && params.EchoGain == 0 && params.WindowStart >= 1 &&
           params.WindowStart <= SamplesPerFrame - WindowLength + 1;
}

PhaseErrorTail BlockFading(const ModelParams& params, double esn0) {
    // RicianK is in decibels: 10 becomes a power ratio of 10, and 0 becomes 1.
    return params.Fading == 1
               ? BlockFadingTail(esn0, FadingLaw::Rayleigh)
               : BlockFadingTail(esn0, FadingLaw::Rician, std::pow(10.0, params.RicianK / 10.0));
}

}  // namespace

std::optional<PhaseErrorTail> ChannelTheoryTail(const ModelParams& params) {
    if (!WhiteNoiseConditions(params) || !ChannelOn(params)) return std::nullopt;
    // The block fading formula needs a gain that stands still from frame to frame and no other
    // phase disturbance.
    if (params.FrequencyOffset != 0 || params.PhaseNoise != 0 || params.Doppler != 0)
        return std::nullopt;
    return BlockFading(params, ReceiverEsN0(params));
}

std::optional<PhaseErrorTail> ChannelApproxTail(const ModelParams& params) {
    if (!WhiteNoiseConditions(params) || params.FrequencyOffset != 0) return std::nullopt;
    const bool moving = params.Fading != 0 && params.Doppler != 0;
    // With neither motion nor phase noise there is nothing to approximate; still fading belongs to
    // ChannelTheoryTail. The two functions never both return a tail for the same parameters.
    if (!moving && params.PhaseNoise == 0) return std::nullopt;
    // The Rician gain's moving part has no such formula here.
    if (moving && params.Fading != 1) return std::nullopt;
    const double esn0 = ReceiverEsN0(params);
    PhaseErrorTail tail = WhiteNoiseTail(esn0);
    if (params.Fading != 0) {
        // Doppler counts hundredths of a cycle per frame: 5 gives fdT = 0.05 and a frame-to-frame
        // correlation of J0(0.314), about 0.975.
        const double fdT = params.Doppler / 100.0;
        tail = moving ? CorrelatedRayleighTail(esn0, BesselJ0(2 * std::numbers::pi * fdT))
                      : BlockFading(params, esn0);
    }
    if (params.PhaseNoise != 0) {
        // Each subcarrier sees the leakage of its own neighbours, so its
        // variance is its own; the rate over them all is the mean of their
        // rates, and a rate is linear in the tail.
        const double frame = std::pow(params.PhaseNoise / 10.0 * std::numbers::pi / 180, 2);
        // The list serves twice: as the harmonics that leak into one another and as those whose
        // rates are averaged.
        std::vector<int> sounding;
        for (int j = 1; j <= SubcarrierCount; ++j)
            if (CarriesSymbols(params, j)) sounding.push_back(HarmonicOf(j));
        std::vector<PhaseErrorTail> tails;
        for (const int harmonic : sounding)
            tails.push_back(WithGaussianPhaseError(
                tail, PhaseNoiseStepVariance(frame, harmonic, sounding, WindowLength,
                                             SamplesPerFrame, PeriodSamples)));
        // The tails move into the closure, which must outlive this call. Each evaluation runs a
        // Gaussian integral per harmonic, over a base tail that itself integrates, so calls are
        // costly.
        return [tails = std::move(tails)](double theta) {
            double sum = 0;
            for (const PhaseErrorTail& each : tails)
                sum += each(theta);
            return sum / static_cast<double>(tails.size());
        };
    }
    return tail;
}

std::optional<double> TheoryErrorRate(const ModelParams& params) {
    if (!WhiteNoiseConditions(params)) return std::nullopt;
    // Without a channel the closed white-noise rate applies and no tail closure is needed.
    if (!ChannelOn(params))
        return DifferentialErrorRate(params.PhaseLevels, ReceiverEsN0(params));
    const std::optional<PhaseErrorTail> tail = ChannelTheoryTail(params);
    if (!tail) return std::nullopt;
    return ToleranceErrorRate(params.PhaseLevels, *tail);
}

std::optional<double> TheoryApproxErrorRate(const ModelParams& params) {
    const std::optional<PhaseErrorTail> tail = ChannelApproxTail(params);
    if (!tail) return std::nullopt;
    return ToleranceErrorRate(params.PhaseLevels, *tail);
}

}  // namespace psk::model
