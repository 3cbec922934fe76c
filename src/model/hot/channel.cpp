#include "model/channel.h"

#include <cmath>
#include <random>

#include "model/elementary.h"
#include "model/receiver_noise.h"

namespace psk::model {

namespace {

constexpr Real TwoToMinus53 = 1.0 / 9007199254740992.0;

// One copy of the turn's cosine and sine for all the gains' uses: they are
// not the run's hot path, and the page pays for every inlined copy.
[[gnu::noinline]] CosSin TurnCosSin(Real u) {
    return CosSinOfTurn(u);
}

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
    // Sixteen paths, their angles of arrival spread evenly round the circle
    // from a random start, each with a phase of its own: every sample's gain
    // is a sum of sixteen independent unit phasors, near to Gaussian, and no
    // phase the paths share can make them all fade at once.
    const Real t = Uniform(generator);
    Real cosA[ClarkeSinusoids], phase[ClarkeSinusoids];
    for (int m = 0; m < ClarkeSinusoids; ++m) {
        cosA[m] = TurnCosSin((m + t) / ClarkeSinusoids).Cos;
        phase[m] = Uniform(generator);
    }
    const Real perSample = settings.Doppler / SamplesPerFrame;
    for (int n = 0; n < ChannelSamples; ++n) {
        Real re = 0, im = 0;
        for (int m = 0; m < ClarkeSinusoids; ++m) {
            const CosSin path = TurnCosSin(Turns(perSample * n * cosA[m] + phase[m]));
            re = re + path.Cos;
            im = im + path.Sin;
        }
        gains.Re[n] = re / 4;
        gains.Im[n] = im / 4;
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
    const CosSin sight = TurnCosSin(Uniform(generator));
    Rayleigh(settings, generator, gains);
    const Real direct = std::sqrt(k / (k + 1));
    const Real scattered = std::sqrt(1 / (k + 1));
    for (int n = 0; n < ChannelSamples; ++n) {
        gains.Re[n] = direct * sight.Cos + scattered * gains.Re[n];
        gains.Im[n] = direct * sight.Sin + scattered * gains.Im[n];
    }
}

ChannelSettings ChannelOf(const ModelParams& params) {
    ChannelSettings settings;
    settings.Fading = static_cast<FadingKind>(params.Fading);
    settings.RicianKdB = params.RicianK;
    settings.Doppler = Real(params.Doppler) / 100;
    settings.PhaseNoiseDegrees = Real(params.PhaseNoise) / 10;
    settings.FrequencyOffset = Real(params.FrequencyOffset) / 100;
    return settings;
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
        const CosSin turn = TurnCosSin(Turns(wiener + offset));
        const Real re = gains.Re[n];
        const Real im = gains.Im[n];
        gains.Re[n] = re * turn.Cos - im * turn.Sin;
        gains.Im[n] = re * turn.Sin + im * turn.Cos;
    }
}

}  // namespace psk::model
