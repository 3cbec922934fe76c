// The channel's gains: their seeds, their power, the fading's law and
// autocorrelation, and the phase noise's increments.
#include "model/channel.h"

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include <gtest/gtest.h>

#include "model/channel_theory.h"

namespace psk::model {
namespace {

TEST(Channel, SplitMixAndSeedsOfTheirOwn) {
    // The first output of SplitMix64 from 0, as its reference gives it.
    EXPECT_EQ(SplitMix64(0), 0xE220A8397B1DCDAFull);
    EXPECT_NE(ChannelSeed(5, FadingSeedKey), ChannelSeed(5, PhaseNoiseSeedKey));
    EXPECT_NE(ChannelSeed(5, FadingSeedKey), 5u);  // not the receiver noise's seed
    // Nothing on: a gain of exactly 1 everywhere.
    const auto gains = std::make_unique<ChannelGains>();
    FillChannelGains({}, 9, *gains);
    for (int n = 0; n < ChannelSamples; ++n) {
        EXPECT_EQ(gains->Re[n], 1);
        EXPECT_EQ(gains->Im[n], 0);
    }
}

// E|alpha|^2 and the autocorrelation E alpha(n) conj alpha(n + lag) over
// many runs, from sample 0 of each.
struct Moments {
    double Power;
    double Correlation;
    double BelowTenth;  // share of runs with |alpha(0)|^2 < 0.1
};

Moments Measure(const ChannelSettings& settings, int lag, int runs) {
    const auto gains = std::make_unique<ChannelGains>();
    double power = 0, correlation = 0, below = 0;
    for (int r = 0; r < runs; ++r) {
        FillFadingGains(settings, static_cast<std::uint32_t>(1000 + r), *gains);
        for (int n = 0; n + lag < ChannelSamples; n += 10) {
            const std::complex<double> a(gains->Re[n], gains->Im[n]);
            const std::complex<double> b(gains->Re[n + lag], gains->Im[n + lag]);
            power += std::norm(a);
            correlation += (a * std::conj(b)).real();
        }
        below += std::norm(std::complex<double>(gains->Re[0], gains->Im[0])) < 0.1;
    }
    const double samples = runs * ((ChannelSamples - lag + 9) / 10);
    return {power / samples, correlation / samples, below / runs};
}

TEST(Channel, ClarkeGainsCorrelateAsJ0AFrameApart) {
    for (const double doppler : {0.01, 0.05, 0.2}) {
        ChannelSettings settings;
        settings.Fading = FadingKind::Rayleigh;
        settings.Doppler = doppler;
        const Moments m = Measure(settings, SamplesPerFrame, 4000);
        EXPECT_NEAR(m.Power, 1, 0.03) << doppler;
        // The correlation coefficient: E alpha(n) conj alpha(n + 70) / E|alpha|^2.
        EXPECT_NEAR(m.Correlation / m.Power, BesselJ0(2 * std::numbers::pi * doppler), 0.02)
            << doppler;
    }
}

// Without noise, DBPSK errs where the gain's phase turns by more than 90
// degrees from one frame to the next: for Gaussian gains of correlation rho
// that happens with probability (1 - rho) / 2, the error floor. A sum of
// sinusoids whose paths shared one phase faded all at once far more often.
TEST(Channel, ClarkeGainsTurnOverAFrameAsOftenAsGaussianOnesDo) {
    for (const double doppler : {0.05, 0.2}) {
        ChannelSettings settings;
        settings.Fading = FadingKind::Rayleigh;
        settings.Doppler = doppler;
        const auto gains = std::make_unique<ChannelGains>();
        int turned = 0, pairs = 0;
        for (int r = 0; r < 20000; ++r) {
            FillFadingGains(settings, static_cast<std::uint32_t>(5000 + r), *gains);
            for (int k = 0; k + 1 < FrameCount; ++k, ++pairs) {
                const int n = k * SamplesPerFrame + 30;
                const std::complex<double> a(gains->Re[n], gains->Im[n]);
                const std::complex<double> b(gains->Re[n + SamplesPerFrame],
                                             gains->Im[n + SamplesPerFrame]);
                turned += (b * std::conj(a)).real() < 0;
            }
        }
        const double floor = (1 - BesselJ0(2 * std::numbers::pi * doppler)) / 2;
        EXPECT_NEAR(static_cast<double>(turned) / pairs / floor, 1, 0.15) << doppler;
    }
}

TEST(Channel, BlockFadingIsOneRayleighOrRicianGainPerRun) {
    ChannelSettings rayleigh;
    rayleigh.Fading = FadingKind::Rayleigh;
    const Moments block = Measure(rayleigh, SamplesPerFrame, 20000);
    EXPECT_NEAR(block.Power, 1, 0.03);
    EXPECT_NEAR(block.Correlation, block.Power, 1e-12);  // the same gain all run long
    // |alpha|^2 is exponential: P(< 0.1) = 1 - e^-0.1.
    EXPECT_NEAR(block.BelowTenth, 1 - std::exp(-0.1), 0.006);

    ChannelSettings rician = rayleigh;
    rician.Fading = FadingKind::Rician;
    rician.RicianKdB = 10;
    const Moments strong = Measure(rician, SamplesPerFrame, 20000);
    EXPECT_NEAR(strong.Power, 1, 0.01);
    EXPECT_LT(strong.BelowTenth, 0.001);  // a line of sight ten times the scatter rarely fades
}

TEST(Channel, PhaseNoiseIncrementsAndTheOffsetsTurn) {
    // The phase's increment over one frame has the variance asked for.
    ChannelSettings settings;
    settings.PhaseNoiseDegrees = 10;
    const auto gains = std::make_unique<ChannelGains>();
    const double want = std::pow(10 * std::numbers::pi / 180, 2);
    double sum = 0;
    const int runs = 4000;
    for (int r = 0; r < runs; ++r) {
        FillChannelGains(settings, static_cast<std::uint32_t>(r), *gains);
        EXPECT_NEAR(std::hypot(gains->Re[100], gains->Im[100]), 1, 1e-12);
        const double turn = std::arg(std::complex<double>(gains->Re[SamplesPerFrame],
                                                          gains->Im[SamplesPerFrame]));
        sum += turn * turn;
    }
    EXPECT_NEAR(sum / runs / want, 1, 0.07);

    // A frequency offset of 0.25 fundamentals turns sample n by 2 pi n / 336.
    ChannelSettings offset;
    offset.FrequencyOffset = 0.25;
    FillChannelGains(offset, 1, *gains);
    for (const int n : {0, 1, 84, 279}) {
        const double angle = 2 * std::numbers::pi * 0.25 * n / 84;
        EXPECT_NEAR(gains->Re[n], std::cos(angle), 1e-15) << n;
        EXPECT_NEAR(gains->Im[n], std::sin(angle), 1e-15) << n;
    }
}

}  // namespace
}  // namespace psk::model
