// The exact error rates of differential detection in white Gaussian noise
// for the decisions that choose a symbol, and for a static echo.
//
// The correlator of one subcarrier over a full window sees its symbol
// vector plus circular complex Gaussian noise of the same variance in both
// components (the window's 42 samples hold whole cycles of 2h, so the
// cosine and sine sums are equal and uncorrelated), fresh in every frame.
// The measured step is then the sent step plus the phase error psi of two
// such vectors, whose tail is
//
//   P(psi > theta) = sin theta / (4 pi) * integral over t from -pi/2 to pi/2 of
//                    exp(-esn0 (1 - cos theta cos t)) / (1 - cos theta cos t) dt
//
// for 0 < theta < pi, with psi symmetric about 0. The nearest decision
// takes the step whose sector of +-pi/M holds the measured step, so the
// probability that it decides k steps off the sent one is the mass of psi
// in ((2k - 1) pi/M, (2k + 1) pi/M), taken around the circle.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "model/parameters.h"

namespace psk::model {

constexpr int MaxPhaseLevels = 8;

// P(psi > theta) for 0 < theta < pi at Es/N0 `esn0` (a ratio); the same
// for the theta of cos theta.
double PhaseErrorBeyond(double theta, double esn0);
double PhaseErrorBeyondCosine(double cosTheta, double esn0);

// The tail P(psi > theta), 0 < theta < pi, of a phase error psi that is
// symmetric about 0: the one above, or one of a channel's
// (model/channel_theory.h). Every rate below follows from it.
using PhaseErrorTail = std::function<double(double theta)>;
PhaseErrorTail WhiteNoiseTail(double esn0);

// P(the nearest decision lands k steps from the sent one), k = 0..M-1;
// the entries from M on are 0.
std::array<double, MaxPhaseLevels> NearestOffsetProbabilities(int levels, double esn0);
std::array<double, MaxPhaseLevels> NearestOffsetProbabilities(int levels,
                                                              const PhaseErrorTail& tail);

// The error rate of the tolerance decisions (quantised and exact, whose
// thresholds accept +-90 degrees, acos 0.707 or acos 0.925) for a phase
// error of the tail given: both tails beyond the accepted angle.
double ToleranceErrorRate(int levels, const PhaseErrorTail& tail);

// The Gray code of step g, whose bits a symbol carries: g xor (g >> 1).
constexpr int GrayCode(int step) {
    return step ^ (step >> 1);
}
// Bits in which the Gray codes of two steps differ.
int GrayBitErrors(int sent, int decided);

// How often each step g = 0..M-1 is sent on a subcarrier of a run with
// these parameters: the fixed step (1 with FrameModulation 1, 0 without),
// or for random symbols the step d mod M of a draw d = Below(31), whose
// values come from the 2^32 outputs of the generator as (x * 31) >> 32
// does: each value v by the number of outputs that map to it.
std::array<double, MaxPhaseLevels> SentStepProbabilities(const ModelParams& params);

// The nearest decision's symbol and bit error rates at Es/N0 `esn0` for
// steps sent with the probabilities `sent`.
struct NearestTheory {
    double SymbolErrorRate;
    double BitErrorRate;
};
NearestTheory NearestDecisionTheory(int levels, double esn0,
                                    const std::array<double, MaxPhaseLevels>& sent);
NearestTheory NearestDecisionTheory(int levels, const PhaseErrorTail& tail,
                                    const std::array<double, MaxPhaseLevels>& sent);

// |1 + (EchoGain / 10) e^(-j 2 pi h EchoDelay / 84)|^2: the power gain of a
// static echo for harmonic h, where the window starts after the echo has
// arrived and ends inside the frame, and the echo carries no noise
// (EchoExtraDelay 0; NoiseLevel 0 or EchoGain 0). Nothing elsewhere.
std::optional<double> StaticEchoPowerGain(const ModelParams& params, int h);

}  // namespace psk::model
