// The channel's time-varying complex gain g(n) on the transmitted
// multitone sum, sample by sample from the first sample of frame 1
// (n = 0 .. 279): a flat fading gain alpha(n), a Wiener phase noise and a
// carrier frequency offset, each off unless set, multiplied as
//   g(n) = alpha(n) e^(j (phase noise(n) + 2 pi offset n / 84)).
// The synthesis then transmits Re(g) A_c - Im(g) A_s, A_c and A_s the sums
// of cos(h theta - phi) and sin(h theta - phi) over the subcarriers.
//
// Every random part draws from a std::mt19937_64 of its own, seeded from
// the run's seed by one SplitMix64 step of seed XOR a constant of its own
// (FadingSeedKey, PhaseNoiseSeedKey), so that turning one on changes no
// other draw of the run: its phases, symbols, echo noise and receiver
// noise stay as they are. A uniform u in 0..1 is (x >> 11) 2^-53 of an
// output x; normals are Box-Muller pairs as the receiver noise makes them,
// with the program's own ln, cos and sin, so the gains are the same bits
// with every C library.
//
// Fading (E|alpha|^2 = 1, so Eb/N0 stays the mean Eb/N0):
// - Rayleigh with Doppler 0 (block fading): alpha = (n1 + j n2) / sqrt 2, one
//   pair of normals per run, the same over the four frames;
// - Rayleigh with Doppler fd T > 0: Clarke's model as a sum of 16
//   sinusoids with random phases and angles of arrival: with the uniform
//   turns t and p_m of the run, the angles a_m = (m - 1 + t) / 16 turns spread
//   evenly round the circle, and
//     alpha(n) = 1/4 sum over m of e^(j 2 pi (fd T n / 70 cos(2 pi a_m) + p_m)),
//   whose autocorrelation over the runs is J0(2 pi fd tau) and whose value
//   at any sample is a sum of 16 independent unit phasors, near to Gaussian;
// - Rician of factor K (a ratio): sqrt(K / (K + 1)) e^(j 2 pi u0) plus
//   sqrt(1 / (K + 1)) times the Rayleigh gain above, u0 the run's first uniform.
#pragma once

#include <cstdint>

#include "model/model.h"
#include "model/parameters.h"

namespace psk::model {

enum class FadingKind : std::uint8_t { Off, Rayleigh, Rician };

struct ChannelSettings {
    FadingKind Fading = FadingKind::Off;
    Real RicianKdB = 0;        // 0 to 20
    Real Doppler = 0;          // the maximum Doppler frequency times the frame duration
    Real PhaseNoiseDegrees = 0;  // standard deviation of the phase's increment over a frame
    Real FrequencyOffset = 0;  // in units of the fundamental, 1/84 cycle a sample

    bool On() const {
        return Fading != FadingKind::Off || PhaseNoiseDegrees != 0 || FrequencyOffset != 0;
    }
};

constexpr int ChannelSamples = FrameCount * SamplesPerFrame;
constexpr int ClarkeSinusoids = 16;
constexpr std::uint64_t FadingSeedKey = 0x46616469'6E67ull;     // "Fading"
constexpr std::uint64_t PhaseNoiseSeedKey = 0x50686173'654Eull;  // "PhaseN"

// One step of SplitMix64 from x: x + 0x9E3779B97F4A7C15, mixed.
std::uint64_t SplitMix64(std::uint64_t x);
// The seed of a part's generator for the run of `seed`.
inline std::uint64_t ChannelSeed(std::uint32_t seed, std::uint64_t key) {
    return SplitMix64(std::uint64_t{seed} ^ key);
}

struct ChannelGains {
    Real Re[ChannelSamples];
    Real Im[ChannelSamples];
};

// The channel of a run's parameters, in the settings' own units.
ChannelSettings ChannelOf(const ModelParams& params);
// Whether any field of the channel is on: only then does the synthesis
// apply a gain, so that a run without one is formed as it always was.
inline bool ChannelOn(const ModelParams& params) {
    return params.FrequencyOffset != 0 || params.Fading != 0 || params.PhaseNoise != 0;
}

// The gains g(0..279) of the run of `seed`; all 1 when nothing is on.
void FillChannelGains(const ChannelSettings& settings, std::uint32_t seed, ChannelGains& gains);

// The fading gain alone, alpha(0..279), for the tests and the theory's checks.
void FillFadingGains(const ChannelSettings& settings, std::uint32_t seed, ChannelGains& gains);

}  // namespace psk::model
