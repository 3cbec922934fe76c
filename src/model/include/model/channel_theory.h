// The phase error of differential detection on channels beyond white
// noise: a gain that fades from run to run, a gain that moves between the
// frames, and a Gaussian error added to the phase. Each gives the tail
// P(psi > theta) that the rates of model/decision_theory.h are made of.
//
// Block fading: the gain alpha is the same over the four frames, with
// E|alpha|^2 = 1. Its phase cancels in the differential product, and the
// white-noise tail at |alpha|^2 Es/N0 averaged over x = |alpha|^2 is, with
// a(t) = 1 - cos theta cos t and M(s) = E exp(-s x),
//   P(psi > theta) = sin theta / (4 pi) * integral over t from -pi/2 to pi/2 of
//                    M(esn0 a(t)) / a(t) dt,
// where M(s) = 1 / (1 + s) for Rayleigh fading and
// (1 + K) / (1 + K + s) exp(-K s / (1 + K + s)) for Rician fading of
// K (a ratio). For DBPSK in Rayleigh fading that is 1 / (2 (1 + Es/N0)).
//
// A Rayleigh gain that moves: the correlator outputs of two frames are then
// complex Gaussians of correlation mu = rho Es/N0 / (1 + Es/N0), rho the
// correlation of the gains a frame apart (J0(2 pi fd T) for Clarke's
// spectrum), and their phase difference has the density
//   p(psi) = (1 - mu^2) / (2 pi (1 - b^2)) (1 + b (pi/2 + asin b) / sqrt(1 - b^2)),
// b = mu cos psi. It assumes a gain that stays put within a window.
//
// A Gaussian phase error e of variance v added to psi (phase noise): the
// tail on the circle is the mass of psi in (theta - e, pi - e), averaged
// over e.
#pragma once

#include "model/decision_theory.h"

namespace psk::model {

enum class FadingLaw { Rayleigh, Rician };

// The tail of block fading of mean Es/N0 `esn0`; `ricianK` (a ratio) only
// for Rician fading.
PhaseErrorTail BlockFadingTail(double esn0, FadingLaw law, double ricianK = 0);

// The tail of two Rayleigh-faded frames whose gains correlate by `rho`.
PhaseErrorTail CorrelatedRayleighTail(double esn0, double rho);

// The tail of `tail`'s phase error plus a Gaussian one of variance
// `variance` (radians squared).
PhaseErrorTail WithGaussianPhaseError(PhaseErrorTail tail, double variance);

// The Bessel function J0 for 0 <= x <= 2 pi, as (1/pi) times the integral
// of cos(x sin t) over 0..pi.
double BesselJ0(double x);

// The variance of the differential phase error that a Wiener phase noise
// leaves after the correlator: the difference of its means over two windows
// of `window` samples `spacing` samples apart, for an increment variance of
// `frameVariance` over `spacing` samples:
//   frameVariance / spacing * (spacing - (window^2 - 1) / (3 window)),
// about 0.8 frameVariance for the 42-sample window of 70-sample frames.
double WienerDifferentialVariance(double frameVariance, int window, int spacing);

}  // namespace psk::model
