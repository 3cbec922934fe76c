// Receiver noise: white Gaussian noise added to every received sample of
// the four frames, after the echo and before the correlator, at a given
// Eb/N0.
//
// Es is the energy at the receiver's input of one subcarrier of unit
// amplitude over a full 42-sample window, 42 (1/84)^2 / 2 = 21/7056 (the
// subcarrier whose correlator output has magnitude 0.25); Eb = Es / log2 M.
// The noise has the variance sigma^2 = N0 / 2 per sample, with
// N0 = Eb / 10^(EbN0 / 10), or N0 = Es / 10^(EsN0 / 10) for a run that
// gives the noise as Es/N0.
//
// The normals come from a generator of their own, std::mt19937_64 seeded
// with the run's seed, so that a seed's phases, symbols and echo noise are
// the same with and without receiver noise. They are made by Box-Muller as
// written out in FillStandardNormals, the same with every standard library.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "model/model.h"
#include "model/parameters.h"

namespace psk::model {

constexpr Real SubcarrierEnergy = Real(21) / 7056;
// Samples 1..70 of frame 1, then of frames 2, 3 and 4.
constexpr int ReceiverNoiseSamples = FrameCount * SamplesPerFrame;

// log2 M for M = 2, 4 or 8 phase levels.
int BitsPerSymbol(int levels);

// Es/N0 as a ratio: log2 M * 10^(EbN0 / 10), for EbN0 in tenths of a dB,
// and for EbN0 in dB (at a tenth of a dB the same bits).
Real EsN0(int levels, int ebn0Tenths);
Real EsN0OfDecibels(int levels, Real ebn0Db);

// sigma of the noise per sample for M levels at EbN0 in tenths of a dB.
Real ReceiverNoiseSigma(int levels, int ebn0Tenths);

// Es/N0 as a ratio and sigma of the noise per sample of a run with
// receiver noise, from EbN0 or EsN0, whichever is on. For M = 2 the two
// give the same bits at the same value.
Real ReceiverEsN0(const ModelParams& params);
Real ReceiverNoiseSigma(const ModelParams& params);

// values[0], values[1], ... take n1, n2 of one pair after the other, for an
// even number of values. Per pair a = g() >> 11 and b = g() >> 11 of the
// next two outputs g() of the generator, u1 = (a + 1) 2^-53, u2 = b 2^-53,
// rho = sqrt(-2 ln u1), n1 = rho cos(2 pi u2) and n2 = rho sin(2 pi u2).
// ln, cos and sin are the model's own (elementary.h), so that the normals are the same
// bits with every C library.
void FillStandardNormals(std::mt19937_64& generator, std::span<Real> values);

// The same from the generator outputs given: pair i from outputs 2i and
// 2i + 1, as many pairs as both hold.
void BoxMuller(std::span<const std::uint64_t> outputs, std::span<Real> values);

}  // namespace psk::model
