/*
 * Works out ahead of time the first generator outputs of a batch of seeds, one lane for each seed,
 * and serves them to single runs as their draws. The 32-bit outputs feed the whole-number draws,
 * while separate 64-bit generators on the same seeds feed the normals. PrefixDraws reads one lane
 * with a moving position, so a run gets the right values only if it asks in the generator's order.
 */
#include "model/generator_prefix.h"

#include <algorithm>
#include <cstdlib>

#include "model/twister.h"

namespace psk::model {

void FillGeneratorPrefixes(const std::uint32_t (&seeds)[PrefixLanes], GeneratorPrefixes& prefixes,
                           int draws) {
    std::copy_n(seeds, PrefixLanes, prefixes.Seeds);
    prefixes.Used = std::clamp(draws, 0, MaxDrawsPerRun);
    FillFirstOutputs<Twister32, 16>(seeds, prefixes.Outputs, prefixes.Used);
}

// Box-Muller makes two values from two outputs, so the window is widened to whole pairs. In the
// first frame samples 10 to 20 give First 4 and End 10, which is values 8 to 19 counted from 0, or
// samples 9 to 20. An empty window gives End equal to First.
WindowPairs NormalPairsOfWindow(int firstSample, int lastSample) {
    firstSample = std::max(firstSample, 1);
    lastSample = std::min(lastSample, SamplesPerFrame);
    WindowPairs pairs{};
    for (int k = 0; k < FrameCount; ++k) {
        pairs.First[k] = (k * SamplesPerFrame + firstSample - 1) / 2;
        pairs.End[k] = firstSample > lastSample ? pairs.First[k]
                                                : (k * SamplesPerFrame + lastSample - 1) / 2 + 1;
    }
    return pairs;
}

void FillNormalPrefixes(const std::uint32_t (&seeds)[PrefixLanes], NormalPrefixes& prefixes,
                        int firstSample, int lastSample) {
    const WindowPairs pairs = NormalPairsOfWindow(firstSample, lastSample);
    std::uint64_t outputs[ReceiverNoiseSamples][PrefixLanes];
    // A generator yields its outputs in sequence, so those between the windows are filled too.
    FillFirstOutputs<Twister64, 16>(seeds, outputs, 2 * pairs.End[FrameCount - 1]);
    std::uint64_t lane[ReceiverNoiseSamples];
    for (int l = 0; l < PrefixLanes; ++l) {
        // Samples outside the window's pairs stay 0, so these normals serve only runs with the
        // same window.
        std::fill_n(prefixes.Normals[l], ReceiverNoiseSamples, Real(0));
        for (int k = 0; k < FrameCount; ++k) {
            const int first = 2 * pairs.First[k];
            const int count = 2 * (pairs.End[k] - pairs.First[k]);
            for (int i = first; i < first + count; ++i)
                lane[i] = outputs[i][l];
            BoxMuller({lane + first, static_cast<std::size_t>(count)},
                      {prefixes.Normals[l] + first, static_cast<std::size_t>(count)});
        }
    }
}

// The model never draws more than the outputs hold; reading past them would
// give draws that belong to no generator.
int PrefixDraws::Below(int n) {
    if (next_ >= prefixes_.Used) std::abort();
    return MapDraw(prefixes_.Outputs[next_++][lane_], n);
}

void PrefixDraws::BelowEach(int n, std::span<int> values) {
    // The whole request is checked before anything is written: with 3 draws left, asking for 4
    // aborts.
    if (values.size() > static_cast<std::size_t>(prefixes_.Used - next_)) std::abort();
    // Kept in locals: the values written could otherwise be the members.
    const int lane = lane_;
    int next = next_;
    for (int& value : values)
        value = MapDraw(prefixes_.Outputs[next++][lane], n);
    next_ = next;
}

void PrefixDraws::ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) {
    if (normals_ != nullptr) {
        std::copy_n(normals_->Normals[lane_], ReceiverNoiseSamples, values.begin());
        return;
    }
    std::mt19937_64 generator(prefixes_.Seeds[lane_]);
    FillStandardNormals(generator, values);
}

}  // namespace psk::model
