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

#include <vector>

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

// What a tone leaks into a correlator of `window` samples tuned `distance`
// harmonics of a `period`-sample fundamental away, under a Wiener phase of
// unit increment variance per sample: the mean square of the phase's
// projection onto e^(i w n), w = 2 pi distance / period, over the window,
//   sum over m = 1 .. window - 1 of sin^2(w m / 2) / sin^2(w / 2),
// where m counts the window's samples after an increment. A phase that
// stays put leaks nothing: the tones are orthogonal over the window.
double WindowLeakage(int distance, int window, int period);

// The variance of the differential phase error that a Wiener phase noise
// of `frameVariance` over a frame leaves on the subcarrier of `harmonic`
// while the harmonics `sounding` (it among them) are sent with equal
// amplitudes and independent, uniformly distributed phases: besides the
// correlator's average of the phase (WienerDifferentialVariance), each
// other tone leaks its phase noise into the window at its distance h' - h,
// and each tone's image at h' + h; in each of the two frames, with half the
// leakage's mean square since the tones' phases are uniform:
//   q (D - (L^2 - 1)/(3 L)) + q / L^2 (sum over h' != h of
//   WindowLeakage(h' - h) + sum over h' of WindowLeakage(h' + h)),
// q = frameVariance / D, L the window, D the frame. It holds to first
// order in the phase, where the noise is small.
double PhaseNoiseStepVariance(double frameVariance, int harmonic, const std::vector<int>& sounding,
                              int window, int spacing, int period);

}  // namespace psk::model
