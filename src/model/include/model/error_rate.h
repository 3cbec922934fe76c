// The error rate of a count of decisions, with its confidence interval.
#pragma once

#include <cstdint>
#include <optional>

#include "model/decision_theory.h"
#include "model/parameters.h"

namespace psk::model {

// The error rate errors / decided and its Wilson score interval for 95 %
// (z = 1.959963984540054) or the z given, for decided > 0. The bounds are exactly 0 with
// no error and exactly 1 with no correct decision.
struct RateInterval {
    double Rate;
    double Low;
    double High;
};
constexpr double WilsonZ = 1.959963984540054;
RateInterval WilsonInterval(std::uint64_t errors, std::uint64_t decided, double z = WilsonZ);

// The rate of failures among the symbols of `runs` runs of `perRun` symbols
// each, from the sum of every run's failures and the sum of their squares,
// with an interval that takes runs, not symbols, as the independent units:
// the decisions of one run share its frames (and a fading gain), so they
// are not independent of each other.
//
// The rate is the ratio of the sums; its variance is that of the mean of
// the runs' rates, s^2 / runs. The interval is the Wilson interval of the
// effective number of symbols rate (1 - rate) / variance, which lies between
// the runs (every run's decisions fully tied) and all symbols (independent
// ones). Where the runs show no spread to measure (no failure at all, or
// nothing but failures), it takes the runs alone, the bound that holds
// however the decisions of a run are tied. The bounds are exactly 0 with no
// failure and exactly 1 with nothing else.
RateInterval RunsInterval(double failures, double failureSquares, std::uint64_t runs, int perRun,
                          double z = WilsonZ);

// The symbol error rate of ideal differential detection of M-ary DPSK in
// additive white Gaussian noise, at Es/N0 = `esn0` (a ratio), for a
// decision that accepts a measured step within +-theta of the sent one:
//
//   P = sin theta / (2 pi) * integral over t from -pi/2 to pi/2 of
//       exp(-esn0 (1 - cos theta cos t)) / (1 - cos theta cos t) dt
//
// with theta = 90 degrees for M = 2 (P = exp(-esn0) / 2), acos 0.707 for
// M = 4 and acos 0.925 for M = 8, the thresholds of DecideSymbol.
double DifferentialErrorRate(int levels, double esn0);

// DifferentialErrorRate for a run's parameters where the theory holds:
// receiver noise on, EchoGain 0 and a full correlation window (WindowStart
// 1 to 29), with no channel beyond them, or with block fading (Rayleigh or
// Rician at Doppler 0) alone, whose rate is the same decision's over
// BlockFadingTail. Nothing elsewhere: not under a frequency offset, phase
// noise or a gain that moves.
std::optional<double> TheoryErrorRate(const ModelParams& params);

// The same decision's rate where a classic formula approximates the link:
// Rayleigh fading at Doppler fd T > 0 as two frames of gains correlated by
// J0(2 pi fd T) (CorrelatedRayleighTail, which takes the gain as constant
// within a window), and phase noise as a Gaussian differential phase error
// of the correlator's variance on each subcarrier (PhaseNoiseStepVariance:
// its average of the phase and its neighbours' leakage), on white noise
// or either fading; both under the conditions of TheoryErrorRate otherwise
// and without a frequency offset. Nothing where TheoryErrorRate holds.
std::optional<double> TheoryApproxErrorRate(const ModelParams& params);

// The phase error's tails behind those two rates where a channel field is
// on, for every decision's rates (model/decision_theory.h): the exact one
// of block fading alone, and the approximate ones. Nothing elsewhere, and
// nothing from ChannelTheoryTail with the channel off, where the white
// noise's own rates hold.
std::optional<PhaseErrorTail> ChannelTheoryTail(const ModelParams& params);
std::optional<PhaseErrorTail> ChannelApproxTail(const ModelParams& params);

}  // namespace psk::model
