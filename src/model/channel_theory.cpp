/*
 * Builds tails P(psi > theta) of the received phase error for fading channels, and the variance
 * that phase noise adds to a differential step. Each tail is a closure that keeps its parameters
 * by value and integrates with Simpson's rule whenever it is called, so a tail wrapped in
 * WithGaussianPhaseError runs the inner integral many times per evaluation. The variance passed to
 * that wrapper comes from PhaseNoiseStepVariance, which joins the random walk's own step to the
 * leakage between sounding harmonics.
 */
#include "model/channel_theory.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "model/simpson.h"

namespace psk::model {

namespace {

constexpr double Pi = std::numbers::pi;

// The distribution P(psi <= x), -pi <= x <= pi, of a symmetric phase error
// of the tail given.
double Below(const PhaseErrorTail& tail, double x) {
    if (x >= Pi) return 1;
    if (x <= -Pi) return 0;
    // Symmetry gives the half directly, so the tail is not asked at 0, where BlockFadingTail's
    // integrand divides by zero.
    if (x == 0) return 0.5;
    return x > 0 ? 1 - tail(x) : tail(-x);
}

// The mass of psi in (a, b) around the circle, for b - a <= 2 pi.
double MassBetween(const PhaseErrorTail& tail, double a, double b) {
    const double width = b - a;
    a = std::remainder(a, 2 * Pi);  // into -pi..pi
    if (a + width <= Pi) return Below(tail, a + width) - Below(tail, a);
    // The interval passes pi, so its end is taken one turn back. With a = 0.9 pi and width 0.3 pi,
    // this adds the mass above 0.9 pi to the mass below -0.8 pi.
    return (1 - Below(tail, a)) + Below(tail, a + width - 2 * Pi);
}

}  // namespace

PhaseErrorTail BlockFadingTail(double esn0, FadingLaw law, double ricianK) {
    return [=](double theta) {
        const double cosTheta = std::cos(theta);
        // Mean of exp(-g s) over a channel power g of mean 1; ricianK = 0 turns the Rician form
        // into the Rayleigh one.
        auto average = [&](double s) {
            if (law == FadingLaw::Rayleigh) return 1 / (1 + s);
            const double d = 1 + ricianK + s;
            return (1 + ricianK) / d * std::exp(-ricianK * s / d);
        };
        auto integrand = [&](double t) {
            const double a = 1 - cosTheta * std::cos(t);
            return average(esn0 * a) / a;
        };
        // Even in t: twice the integral over 0..pi/2.
        return std::sin(theta) / (4 * Pi) * 2 * Simpson(integrand, 0, Pi / 2, 4096);
    };
}

PhaseErrorTail CorrelatedRayleighTail(double esn0, double rho) {
    // Noise shrinks the correlation between the two frames' vectors: rho = 1 at esn0 = 9 leaves mu
    // = 0.9. At mu = 0 the density is flat, 1 / (2 pi).
    const double mu = rho * esn0 / (1 + esn0);
    return [mu](double theta) {
        auto density = [mu](double psi) {
            const double b = mu * std::cos(psi);
            const double rest = 1 - b * b;
            return (1 - mu * mu) / (2 * Pi * rest) *
                   (1 + b * (Pi / 2 + std::asin(b)) / std::sqrt(rest));
        };
        return Simpson(density, theta, Pi, 4096);
    };
}

PhaseErrorTail WithGaussianPhaseError(PhaseErrorTail tail, double variance) {
    return [tail = std::move(tail), variance](double theta) {
        if (variance <= 0) return tail(theta);
        const double sigma = std::sqrt(variance);
        auto weighted = [&](double e) {
            const double weight = std::exp(-e * e / (2 * variance)) / (sigma * std::sqrt(2 * Pi));
            // For a Gaussian error e, the sum psi + e lies in theta..pi exactly when psi lies in
            // this shifted interval.
            return weight * MassBetween(tail, theta - e, Pi - e);
        };
        // The mass steps from 0 to the whole where e passes theta: each
        // side of it is summed apart, so the step falls on no piece.
        const double reach = std::min(8 * sigma, Pi);
        // A theta beyond the reach puts the edge on an end of the range, and one of the two
        // integrals has zero width.
        const double edge = std::clamp(theta, -reach, reach);
        return Simpson(weighted, -reach, edge, 128) + Simpson(weighted, edge, reach, 128);
    };
}

double BesselJ0(double x) {
    return Simpson([x](double t) { return std::cos(x * std::sin(t)); }, 0, Pi, 512) / Pi;
}

double WienerDifferentialVariance(double frameVariance, int window, int spacing) {
    const double perSample = frameVariance / spacing;
    const double w = window;
    // Averaging over a window smooths the walk, so the step is smaller than frameVariance: window
    // 2 and spacing 4 give 3.5/4 of it, window 1 all of it.
    return perSample * (spacing - (w * w - 1) / (3 * w));
}

double WindowLeakage(int distance, int window, int period) {
    // The distance must not be a multiple of period, or the division by below is by zero; the
    // caller therefore skips a harmonic's distance to itself.
    const double half = Pi * distance / period;
    const double below = std::sin(half) * std::sin(half);
    double sum = 0;
    for (int m = 1; m < window; ++m) {
        const double s = std::sin(half * m);
        sum += s * s / below;
    }
    return sum;
}

double PhaseNoiseStepVariance(double frameVariance, int harmonic, const std::vector<int>& sounding,
                              int window, int spacing, int period) {
    double leakage = 0;
    for (const int other : sounding) {
        if (other != harmonic) leakage += WindowLeakage(other - harmonic, window, period);
        leakage += WindowLeakage(other + harmonic, window, period);
    }
    const double perSample = frameVariance / spacing;
    return WienerDifferentialVariance(frameVariance, window, spacing) +
           perSample * leakage / (static_cast<double>(window) * window);
}

}  // namespace psk::model
