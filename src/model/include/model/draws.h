// Where a run's random draws come from.
//
// The model takes every draw through a DrawSource passed in: Below(n)
// gives an integer 0..n-1. Real runs use GeneratorDraws, std::mt19937
// seeded with the run's seed, whose draw Below(n) is (g() * n) >> 32 of the
// next 32-bit output g() taken as a 64-bit product. That mapping is written
// out here rather than left to std::uniform_int_distribution, whose results
// differ between standard libraries: so a seed gives the same draws, and
// the same picture, with any compiler and library.
//
// A run with receiver noise also takes its 280 standard normals through
// ReceiverNormals: GeneratorDraws makes them with a second generator seeded
// with the same seed (see receiver_noise.h), so that the draws above are
// the same with and without receiver noise.
//
// A run whose channel is on (model/channel.h) takes the channel's gains
// through ChannelGainsOf: GeneratorDraws fills them from generators of
// their own seeded from the run's seed, so that every draw above stays the
// same whatever the channel.
#pragma once

#include <cstdint>
#include <random>
#include <span>

#include "model/channel.h"
#include "model/model.h"
#include "model/receiver_noise.h"

namespace psk::model {

class DrawSource {
  public:
    // An integer 0..n-1, for n >= 1.
    virtual int Below(int n) = 0;
    // values[0], values[1], ... take Below(n) in turn: a source that can
    // hand out many draws faster than one call at a time overrides it.
    virtual void BelowEach(int n, std::span<int> values) {
        for (int& value : values)
            value = Below(n);
    }
    // The run's receiver noise, ReceiverNoiseSamples standard normals.
    virtual void ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) = 0;
    // The run's channel gains g(0..279) under `settings`.
    virtual void ChannelGainsOf(const ChannelSettings& settings, ChannelGains& gains) = 0;

  protected:
    ~DrawSource() = default;
};

// The integer 0..n-1 that the 32-bit generator output `output` stands for.
constexpr int MapDraw(std::uint32_t output, int n) {
    return static_cast<int>((std::uint64_t{output} * static_cast<std::uint64_t>(n)) >> 32);
}

class GeneratorDraws final : public DrawSource {
  public:
    explicit GeneratorDraws(std::uint32_t seed) : seed_(seed), generator_(seed) {}
    int Below(int n) override { return MapDraw(static_cast<std::uint32_t>(generator_()), n); }
    void ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) override {
        std::mt19937_64 normals(seed_);
        FillStandardNormals(normals, values);
    }
    void ChannelGainsOf(const ChannelSettings& settings, ChannelGains& gains) override {
        FillChannelGains(settings, seed_, gains);
    }

  private:
    std::uint32_t seed_;
    std::mt19937 generator_;
};

}  // namespace psk::model
