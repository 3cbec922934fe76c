#include "model/channel.h"

#include <cmath>
#include <random>

#include "model/elementary.h"
#include "model/receiver_noise.h"

namespace psk {

namespace {

constexpr Real TwoToMinus53 = 1.0 / 9007199254740992.0;

Real Uniform(std::mt19937_64& generator) {
    return static_cast<Real>(generator() >> 11) * TwoToMinus53;
}

// The fraction of x in 0..1: a whole number of turns taken off.
Real Turns(Real x) {
    const Real turns = x - std::floor(x);
    return turns < 1 ? turns : 0;
}

void Rayleigh(const ChannelSettings& settings, std::mt19937_64& generator, ChannelGains& gains) {
    const Real scale = 1 / std::sqrt(Real(2));
    if (settings.Doppler == 0) {
        Real normals[2];
        FillStandardNormals(generator, normals);
        for (int n = 0; n < ChannelSamples; ++n) {
            gains.Re[n] = normals[0] * scale;
            gains.Im[n] = normals[1] * scale;
        }
        return;
    }
    const Real t = Uniform(generator);
    const Real p = Uniform(generator);
    Real cosQ[ClarkeSinusoids], sinQ[ClarkeSinusoids], cosA[ClarkeSinusoids], sinA[ClarkeSinusoids];
    for (int m = 0; m < ClarkeSinusoids; ++m) {
        const CosSin q = CosSinOfTurn(Uniform(generator));
        const CosSin a = CosSinOfTurn((m + t) / (4 * ClarkeSinusoids));
        cosQ[m] = q.Cos, sinQ[m] = q.Sin, cosA[m] = a.Cos, sinA[m] = a.Sin;
    }
    const Real perSample = settings.Doppler / SamplesPerFrame;
    for (int n = 0; n < ChannelSamples; ++n) {
        Real xc = 0, xs = 0;
        for (int m = 0; m < ClarkeSinusoids; ++m) {
            xc = xc + cosQ[m] * CosSinOfTurn(Turns(perSample * n * cosA[m] + p)).Cos;
            xs = xs + sinQ[m] * CosSinOfTurn(Turns(perSample * n * sinA[m] + p)).Cos;
        }
        gains.Re[n] = xc / 2 * scale;
        gains.Im[n] = xs / 2 * scale;
    }
}

}  // namespace

std::uint64_t SplitMix64(std::uint64_t x) {
    std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void FillFadingGains(const ChannelSettings& settings, std::uint32_t seed, ChannelGains& gains) {
    if (settings.Fading == FadingKind::Off) {
        for (int n = 0; n < ChannelSamples; ++n)
            gains.Re[n] = 1, gains.Im[n] = 0;
        return;
    }
    std::mt19937_64 generator(ChannelSeed(seed, FadingSeedKey));
    if (settings.Fading == FadingKind::Rayleigh) {
        Rayleigh(settings, generator, gains);
        return;
    }
    const Real k = std::pow(Real(10), settings.RicianKdB / 10);
    const CosSin sight = CosSinOfTurn(Uniform(generator));
    Rayleigh(settings, generator, gains);
    const Real direct = std::sqrt(k / (k + 1));
    const Real scattered = std::sqrt(1 / (k + 1));
    for (int n = 0; n < ChannelSamples; ++n) {
        gains.Re[n] = direct * sight.Cos + scattered * gains.Re[n];
        gains.Im[n] = direct * sight.Sin + scattered * gains.Im[n];
    }
}

void FillChannelGains(const ChannelSettings& settings, std::uint32_t seed, ChannelGains& gains) {
    FillFadingGains(settings, seed, gains);
    if (settings.PhaseNoiseDegrees == 0 && settings.FrequencyOffset == 0) return;
    // The turn of the phase at sample n: the Wiener phase noise's running
    // sum of increments, and the offset's 2 pi offset n / 84, in turns.
    Real increments[ChannelSamples];
    if (settings.PhaseNoiseDegrees != 0) {
        std::mt19937_64 generator(ChannelSeed(seed, PhaseNoiseSeedKey));
        FillStandardNormals(generator, increments);
    }
    const Real perSample =
        settings.PhaseNoiseDegrees / 360 / std::sqrt(Real(SamplesPerFrame));  // turns
    Real wiener = 0;
    for (int n = 0; n < ChannelSamples; ++n) {
        if (settings.PhaseNoiseDegrees != 0 && n > 0) wiener = wiener + perSample * increments[n];
        const Real offset = settings.FrequencyOffset * n / PeriodSamples;
        const CosSin turn = CosSinOfTurn(Turns(wiener + offset));
        const Real re = gains.Re[n];
        const Real im = gains.Im[n];
        gains.Re[n] = re * turn.Cos - im * turn.Sin;
        gains.Im[n] = re * turn.Sin + im * turn.Cos;
    }
}

}  // namespace psk
