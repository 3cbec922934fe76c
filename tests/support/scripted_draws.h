// A draw source for tests: hands out scripted values first, then the draws
// of a seeded generator, and logs the bound n of every draw taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "model/draws.h"

namespace psk::testing {

class ScriptedDraws final : public model::DrawSource {
  public:
    explicit ScriptedDraws(std::uint32_t seed = 5489) : generator_(seed) {}

    // The next draws return these values in order; each must lie in 0..n-1.
    void Script(std::vector<int> values) {
        script_ = std::move(values);
        next_ = 0;
    }
    // Draws after the script come from a generator with this seed.
    void Seed(std::uint32_t seed) { generator_ = model::GeneratorDraws(seed); }

    int Below(int n) override {
        bounds_.push_back(n);
        if (next_ < script_.size()) {
            const int value = script_[next_++];
            if (value < 0 || value >= n) throw std::out_of_range("scripted draw outside 0..n-1");
            return value;
        }
        return generator_.Below(n);
    }
    // The receiver noise of the generator's seed.
    void ReceiverNormals(std::span<model::Real, model::ReceiverNoiseSamples> values) override {
        generator_.ReceiverNormals(values);
    }
    // No channel: every gain is 1, so a scripted run is the run without one.
    void ChannelGainsOf(const model::ChannelSettings&, model::ChannelGains& gains) override {
        model::FillChannelGains(model::ChannelSettings{}, 0, gains);
    }

    std::size_t Count() const { return bounds_.size(); }
    int Bound(std::size_t index) const { return bounds_.at(index); }

  private:
    std::vector<int> script_;
    std::size_t next_ = 0;
    model::GeneratorDraws generator_;
    std::vector<int> bounds_;
};

}  // namespace psk::testing
