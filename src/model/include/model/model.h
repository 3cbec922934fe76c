// The link model's numeric ground: the floating type, the constants of the
// frame and carrier grid, and the model state through which the phase
// source, the synthesis and the correlator hand data on within one run.
//
// Arrays keep the 1-based indices used throughout the model: an array
// indexed 1..n has n + 1 elements, element 0 unused and zero.
// Subcarrier j (1..12) is carried by harmonic h = 2j + 5 (7, 9, ..., 29).
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace psk::model {

using Real = double;

constexpr Real Pi = std::numbers::pi_v<Real>;
constexpr Real TwoPi = 2 * Pi;  // full turn, radians; the bound of WrapOnce

constexpr int SamplesPerFrame = 70;       // samples in one symbol frame
constexpr int PeriodSamples = 84;         // samples in one period of the fundamental
constexpr Real SampleStep = 2 * Pi / 84;  // radians the fundamental advances per sample
constexpr int FirstHarmonic = 7;          // harmonic of subcarrier 1
constexpr int HarmonicStep = 2;           // spacing of the subcarrier harmonics
constexpr int LastHarmonic = HarmonicStep * 11 + FirstHarmonic;  // 29, subcarrier 12
constexpr int SubcarrierCount = 12;
constexpr int FrameCount = 4;     // frames in a run, k = 1..4
constexpr int WindowLength = 42;  // samples in the correlation window

// The last sample of the window that starts at windowStart: a late window
// is cut at the frame's last sample.
constexpr int WindowEnd(int windowStart) {
    const int end = windowStart + WindowLength - 1;
    return end > SamplesPerFrame ? SamplesPerFrame : end;
}

constexpr int SampleSlots = 84;    // TxHistory and RxSamples: s = 1..84, 1..70 used
constexpr int HarmonicSlots = 36;  // first index of CorrC and CorrS: h = 1..36

// Draws of the busiest run: twelve random start phases, then in every frame
// twelve random symbols and seventy noise terms. No run takes more.
constexpr int MaxDrawsPerRun = SubcarrierCount + FrameCount * (SubcarrierCount + SamplesPerFrame);

// The state of one run of the model, owned by whoever runs it. Zero at
// start (value-initialise it: ModelState state{};); changed only by the
// stages of each frame in their fixed order. The fundamental's angle at each
// sample is the same in every run and lives in RunTables.
struct ModelState {
    Real CarrierPhase[SubcarrierCount + 1];         // radians, within 0..2pi (2pi included)
    Real PhaseIncrement[SubcarrierCount + 1];       // step of the current frame, radians
    Real TxHistory[SampleSlots + 1];                // transmitted samples, last 70
    Real RxSamples[SampleSlots + 1];                // received samples of the current frame
    Real CorrC[HarmonicSlots + 1][FrameCount + 1];  // in-phase correlation [h][k]
    Real CorrS[HarmonicSlots + 1][FrameCount + 1];  // quadrature correlation [h][k]
};

// a - 2pi when a is strictly greater than 2pi, else a. Subtracts at most
// once and leaves negative values alone.
inline Real WrapOnce(Real a) {
    return a > TwoPi ? a - TwoPi : a;
}

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3), for
// values whose nearest integer fits 32 bits. The same as std::round, with
// no call into the maths library: the part that truncation drops is exact
// (value and its truncation share sign and binary exponent, or the
// truncation is 0), so comparing it with one half decides exactly.
inline std::int32_t RoundHalfAway(Real value) {
    const std::int64_t whole = static_cast<std::int64_t>(value);
    const Real dropped = value - static_cast<Real>(whole);
    // Comparisons as numbers rather than branches: which way a value rounds
    // follows no pattern.
    return static_cast<std::int32_t>(whole + (dropped >= 0.5) - (dropped <= -0.5));
}

// Integer quotient truncated toward zero (-442 div 100 = -4).
inline std::int32_t Div(std::int32_t a, std::int32_t b) {
    return a / b;
}

// Harmonic of subcarrier j.
constexpr int HarmonicOf(int j) {
    return 2 * j + 5;
}

// Calls visit(j, h) for the subcarriers j = 1..12 and their harmonics h in
// ascending order: the order in which the evaluation and the picture go
// through a frame's subcarriers.
template <class Visit>
void ForEachSubcarrier(Visit&& visit) {
    for (int j = 1; j <= SubcarrierCount; ++j)
        visit(j, HarmonicOf(j));
}

}  // namespace psk::model
