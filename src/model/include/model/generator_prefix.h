// The draws of many runs at once: the first outputs of std::mt19937 for
// several seeds side by side.
//
// A run takes at most MaxDrawsPerRun (340) draws, so it needs only the
// first 340 outputs of the generator seeded with its seed. std::mt19937
// fills all 624 words of its state from the seed and twists all of them
// before its first output; here, for PrefixLanes seeds side by side, the
// state is filled the same way, but only its first 340 words are twisted and
// tempered, and every step goes over all lanes at once, so that the
// compiler can keep the lanes in vector registers. The outputs are
// std::mt19937's, word for word.
//
// Usage:
//   GeneratorPrefixes prefixes;                  // ~11 kB
//   FillGeneratorPrefixes(seeds, prefixes);
//   NormalPrefixes normals;                      // ~18 kB, for receiver noise only
//   FillNormalPrefixes(seeds, normals);
//   PrefixDraws draws(prefixes, lane, &normals); // what GeneratorDraws(seeds[lane]) draws
//   RunModel(tables, draws, state, result);
#pragma once

#include <cstdint>

#include "model/draws.h"
#include "model/model.h"

namespace psk::model {

constexpr int PrefixLanes = 16;

struct GeneratorPrefixes {
    std::uint32_t Seeds[PrefixLanes];                    // seed of lane l
    std::uint32_t Outputs[MaxDrawsPerRun][PrefixLanes];  // output i of the generator of lane l
    int Used = 0;                                        // outputs 0 .. Used - 1 are filled
};

// The first `draws` outputs of each seed's generator: as many as a run of
// the parameters takes (DrawsPerRun) is enough, and the twister is taken
// only as far as they reach.
void FillGeneratorPrefixes(const std::uint32_t (&seeds)[PrefixLanes], GeneratorPrefixes& prefixes,
                           int draws = MaxDrawsPerRun);

// The receiver noise of the runs of PrefixLanes seeds: the first
// ReceiverNoiseSamples / 2 pairs of outputs of std::mt19937_64 of each
// seed, filled as above (only the 280 of its 312 state words that are
// used are twisted), made into normals as GeneratorDraws makes them.
struct NormalPrefixes {
    Real Normals[PrefixLanes][ReceiverNoiseSamples];  // [lane][i]
};

// The pairs of normals (normals 2p and 2p + 1) that hold a sample
// firstSample..lastSample of frame k + 1: pairs First[k] .. End[k] - 1.
struct WindowPairs {
    int First[FrameCount];
    int End[FrameCount];
};
WindowPairs NormalPairsOfWindow(int firstSample, int lastSample);

// Only the pairs of normals that hold a sample firstSample..lastSample of
// some frame are made, and the generator taken only as far as the last of
// them: a correlation window needs no others. The rest are 0.
void FillNormalPrefixes(const std::uint32_t (&seeds)[PrefixLanes], NormalPrefixes& prefixes,
                        int firstSample = 1, int lastSample = SamplesPerFrame);

// The draws of one lane, mapped as GeneratorDraws maps them. A run takes
// no more than MaxDrawsPerRun; a draw beyond them ends the program. Its
// receiver noise comes from `normals` when given, from a generator of the
// lane's seed otherwise.
class PrefixDraws final : public DrawSource {
  public:
    PrefixDraws(const GeneratorPrefixes& prefixes, int lane,
                const NormalPrefixes* normals = nullptr)
        : prefixes_(prefixes), normals_(normals), lane_(lane) {}
    int Below(int n) override;
    void BelowEach(int n, std::span<int> values) override;
    // From a generator of the lane's seed, as GeneratorDraws makes them.
    void ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) override;
    // The gains of the lane's seed, as GeneratorDraws fills them.
    void ChannelGainsOf(const ChannelSettings& settings, ChannelGains& gains) override {
        FillChannelGains(settings, prefixes_.Seeds[lane_], gains);
    }

  private:
    const GeneratorPrefixes& prefixes_;
    const NormalPrefixes* normals_;
    int lane_;
    int next_ = 0;
};

}  // namespace psk::model
