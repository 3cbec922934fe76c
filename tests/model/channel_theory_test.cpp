// The phase error tails of fading and phase noise, against closed forms
// and against a second way of working out the same number.
#include "model/channel_theory.h"

#include <cmath>
#include <complex>
#include <numbers>

#include <gtest/gtest.h>

namespace psk::model {
namespace {

constexpr double Pi = std::numbers::pi;

double Ratio(double decibels) {
    return std::pow(10.0, decibels / 10);
}

TEST(BlockFadingTail, BinaryRayleighIsOneOverTwiceOnePlusEsN0) {
    for (const double db : {0.0, 10.0, 25.0}) {
        const double esn0 = Ratio(db);
        const double rate = ToleranceErrorRate(2, BlockFadingTail(esn0, FadingLaw::Rayleigh));
        EXPECT_NEAR(rate * 2 * (1 + esn0), 1, 1e-9) << db << " dB";
    }
}

TEST(BlockFadingTail, RayleighAgreesWithFullyCorrelatedGainsForEveryLevel) {
    // Two formulas of one channel: the average over the gain of the white
    // noise tail, and the phase difference of two Gaussians of correlation
    // Es/N0 / (1 + Es/N0).
    for (const int levels : {2, 4, 8}) {
        for (const double db : {3.0, 15.0}) {
            const double esn0 = Ratio(db);
            const auto block = NearestDecisionTheory(levels, BlockFadingTail(esn0, FadingLaw::Rayleigh), {1});
            const auto correlated = NearestDecisionTheory(levels, CorrelatedRayleighTail(esn0, 1), {1});
            EXPECT_NEAR(block.SymbolErrorRate / correlated.SymbolErrorRate, 1, 1e-6)
                << "M " << levels << " at " << db << " dB";
            EXPECT_NEAR(block.BitErrorRate / correlated.BitErrorRate, 1, 1e-6);
        }
    }
}

TEST(BlockFadingTail, RicianIsTheWhiteNoiseTailAveragedOverItsGain) {
    // The same average taken the long way: the white-noise rate at x Es/N0
    // weighted by the density of x = |alpha|^2 with E x = 1,
    //   (1 + K) exp(-K - (1 + K) x) I0(2 sqrt(K (1 + K) x)).
    const double k = Ratio(6);
    const double esn0 = Ratio(8);
    const int steps = 3000;
    const double top = 6;
    double sum = 0;
    for (int i = 0; i < steps; ++i) {
        const double x = (i + 0.5) * top / steps;
        const double density = (1 + k) * std::exp(-k - (1 + k) * x) *
                               std::cyl_bessel_i(0.0, 2 * std::sqrt(k * (1 + k) * x));
        sum += density * ToleranceErrorRate(4, WhiteNoiseTail(x * esn0));
    }
    const double longWay = sum * top / steps;
    const double rate = ToleranceErrorRate(4, BlockFadingTail(esn0, FadingLaw::Rician, k));
    EXPECT_NEAR(rate / longWay, 1, 1e-4);
    // K = 0 is Rayleigh; a strong line of sight tends to the white noise.
    EXPECT_NEAR(ToleranceErrorRate(4, BlockFadingTail(esn0, FadingLaw::Rician, 0)) /
                    ToleranceErrorRate(4, BlockFadingTail(esn0, FadingLaw::Rayleigh)),
                1, 1e-12);
    EXPECT_NEAR(ToleranceErrorRate(4, BlockFadingTail(esn0, FadingLaw::Rician, 1e6)) /
                    ToleranceErrorRate(4, WhiteNoiseTail(esn0)),
                1, 1e-3);
}

TEST(CorrelatedRayleighTail, BinaryRateAndItsFloor) {
    // DBPSK: (1 + Es/N0 (1 - rho)) / (2 (1 + Es/N0)), which tends to the
    // floor (1 - rho) / 2 however strong the signal.
    const double rho = BesselJ0(2 * Pi * 0.05);
    for (const double db : {5.0, 20.0, 60.0}) {
        const double esn0 = Ratio(db);
        const double rate = ToleranceErrorRate(2, CorrelatedRayleighTail(esn0, rho));
        EXPECT_NEAR(rate, (1 + esn0 * (1 - rho)) / (2 * (1 + esn0)), 1e-10) << db << " dB";
    }
    EXPECT_NEAR(ToleranceErrorRate(2, CorrelatedRayleighTail(1e9, rho)), (1 - rho) / 2, 1e-9);
}

TEST(WithGaussianPhaseError, AddsANormalErrorAroundTheCircle) {
    const PhaseErrorTail clean = WhiteNoiseTail(Ratio(10));
    EXPECT_EQ(WithGaussianPhaseError(clean, 0)(0.5), clean(0.5));
    // With little white noise (a phase error of variance about 1 / Es/N0)
    // the tail is that of the Gaussian error alone, widened at most by that,
    // to within the quadrature's 1 %.
    const double esn0 = 1e4;
    const PhaseErrorTail noiseless = WhiteNoiseTail(esn0);
    const double variance = 0.04;
    for (const double theta : {0.2, 0.4, Pi / 4}) {
        auto gaussian = [&](double v) { return 0.5 * std::erfc(theta / std::sqrt(2 * v)); };
        const double tail = WithGaussianPhaseError(noiseless, variance)(theta);
        EXPECT_GE(tail, 0.99 * gaussian(variance)) << theta;
        EXPECT_LE(tail, 1.01 * gaussian(variance + 1 / esn0)) << theta;
    }
    // More phase error, more symbol errors.
    EXPECT_GT(ToleranceErrorRate(4, WithGaussianPhaseError(clean, 0.05)),
              1.5 * ToleranceErrorRate(4, clean));
}

TEST(BesselJ0AndWienerVariance, MatchTheirKnownValues) {
    EXPECT_NEAR(BesselJ0(0), 1, 1e-14);
    EXPECT_NEAR(BesselJ0(1), 0.7651976865579666, 1e-12);
    EXPECT_NEAR(BesselJ0(2.404825557695773), 0, 1e-12);
    EXPECT_NEAR(BesselJ0(Pi), -0.3042421776440938, 1e-12);

    // The overlap of the increments of each pair of window samples, added
    // up: the variance of the difference of two window means of a Wiener
    // process, per unit increment variance per sample.
    const int window = 42, spacing = 70;
    double overlaps = 0;
    for (int i = 0; i < window; ++i)
        for (int k = 0; k < window; ++k)
            overlaps += std::max(0, spacing - std::abs(i - k));
    const double expected = overlaps / (window * window) / spacing;
    EXPECT_NEAR(WienerDifferentialVariance(1, window, spacing), expected, 1e-14);
    EXPECT_NEAR(WienerDifferentialVariance(1, window, spacing), 0.8, 0.001);
}

TEST(PhaseNoiseStepVariance, AddsEachTonesLeakageToTheMeans) {
    // The leakage written from its definition: an increment at sample t of
    // the window moves the phase of samples t .. window - 1, whose
    // projection onto e^(i w n) is the sum of those samples' e^(i w n).
    const int window = 42, period = 84;
    for (const int distance : {2, 6, 22, 58}) {
        const double w = 2 * Pi * distance / period;
        double direct = 0;
        for (int t = 1; t < window; ++t) {
            std::complex<double> sum = 0;
            for (int n = t; n < window; ++n)
                sum += std::polar(1.0, w * n);
            direct += std::norm(sum);
        }
        EXPECT_NEAR(WindowLeakage(distance, window, period), direct, 1e-9 * direct) << distance;
    }
    // Nearer tones leak more.
    EXPECT_GT(WindowLeakage(2, window, period), 3 * WindowLeakage(4, window, period));
    // A lone tone leaks only its image at twice its harmonic; among two,
    // each takes the other's leakage and its image too, per sample of
    // increment variance, shared over the window's samples squared.
    const double means = WienerDifferentialVariance(70, window, 70);
    EXPECT_NEAR(PhaseNoiseStepVariance(70, 17, {17}, window, 70, period),
                means + WindowLeakage(34, window, period) / (window * window), 1e-12);
    EXPECT_NEAR(PhaseNoiseStepVariance(70, 7, {7, 9}, window, 70, period),
                means + (WindowLeakage(2, window, period) + WindowLeakage(16, window, period) +
                         WindowLeakage(14, window, period)) /
                            (window * window),
                1e-12);
}

}  // namespace
}  // namespace psk::model
