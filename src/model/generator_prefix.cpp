#include "model/generator_prefix.h"

#include <algorithm>
#include <cstdlib>

namespace psk {

namespace {

// The constants of std::mt19937 and std::mt19937_64.
struct Twister32 {
    using Word = std::uint32_t;
    static constexpr int StateWords = 624;
    static constexpr int ShiftWords = 397;
    static constexpr int SeedShift = 30;
    static constexpr Word InitMultiplier = 1812433253u;
    static constexpr Word UpperMask = 0x80000000u;
    static constexpr Word LowerMask = 0x7fffffffu;
    static constexpr Word TwistMatrix = 0x9908b0dfu;

    static Word Temper(Word y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
        return y;
    }
};

struct Twister64 {
    using Word = std::uint64_t;
    static constexpr int StateWords = 312;
    static constexpr int ShiftWords = 156;
    static constexpr int SeedShift = 62;
    static constexpr Word InitMultiplier = 6364136223846793005ull;
    static constexpr Word UpperMask = 0xFFFFFFFF80000000ull;
    static constexpr Word LowerMask = 0x7FFFFFFFull;
    static constexpr Word TwistMatrix = 0xB5026F5AA96619E9ull;

    static Word Temper(Word y) {
        y ^= (y >> 29) & 0x5555555555555555ull;
        y ^= (y << 17) & 0x71D67FFFEDA60000ull;
        y ^= (y << 37) & 0xFFF7EEE000000000ull;
        y ^= y >> 43;
        return y;
    }
};

static_assert(MaxDrawsPerRun <= Twister32::StateWords,
              "one twist of the state must cover a run's draws");
static_assert(ReceiverNoiseSamples <= Twister64::StateWords,
              "one twist of the state must cover a run's receiver noise");

// The first `used` (at most Capacity) outputs of the generators of the
// seeds, lane by lane, into outputs[i][l]: the state filled from the seed as
// the generator fills it, but only as far as those outputs reach (word i
// twists from words i + 1 and i + M), and only its first `used` words
// twisted and tempered.
template <class Twister, int Capacity>
void FillFirstOutputs(const std::uint32_t (&seeds)[PrefixLanes],
                      typename Twister::Word (&outputs)[Capacity][PrefixLanes], int used) {
    using Word = typename Twister::Word;
    constexpr int N = Twister::StateWords;
    constexpr int M = Twister::ShiftWords;
    const int Used = std::min(used, Capacity);
    const int seeded = std::min(N, Used + M);
    Word state[N][PrefixLanes];
    for (int l = 0; l < PrefixLanes; ++l)
        state[0][l] = seeds[l];
    for (int i = 1; i < seeded; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] = Twister::InitMultiplier *
                              (state[i - 1][l] ^ (state[i - 1][l] >> Twister::SeedShift)) +
                          static_cast<Word>(i);

    // The new word i of the state from words i and i + 1 and word i + M,
    // twisted in place, in order, as the generator does: word i + M is
    // still the seeded one below the end and already twisted past it.
    auto twist = [](Word word, Word next, Word shifted) {
        const Word y = (word & Twister::UpperMask) | (next & Twister::LowerMask);
        return shifted ^ (y >> 1) ^ ((Word{0} - (next & 1u)) & Twister::TwistMatrix);
    };
    for (int i = 0; i < std::min(N - M, Used); ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] = twist(state[i][l], state[i + 1][l], state[i + M][l]);
    for (int i = N - M; i < Used; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] = twist(state[i][l], state[i + 1][l], state[i + M - N][l]);

    for (int i = 0; i < Used; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            outputs[i][l] = Twister::Temper(state[i][l]);
}

}  // namespace

void FillGeneratorPrefixes(const std::uint32_t (&seeds)[PrefixLanes], GeneratorPrefixes& prefixes,
                           int draws) {
    std::copy_n(seeds, PrefixLanes, prefixes.Seeds);
    prefixes.Used = std::clamp(draws, 0, MaxDrawsPerRun);
    FillFirstOutputs<Twister32>(seeds, prefixes.Outputs, prefixes.Used);
}

void FillNormalPrefixes(const std::uint32_t (&seeds)[PrefixLanes], NormalPrefixes& prefixes,
                        int firstSample, int lastSample) {
    firstSample = std::max(firstSample, 1);
    lastSample = std::min(lastSample, SamplesPerFrame);
    // The pairs that hold a sample first..last of some frame, and the
    // outputs up to the last of them.
    int firstPair[FrameCount];
    int endPair[FrameCount];
    for (int k = 0; k < FrameCount; ++k) {
        firstPair[k] = (k * SamplesPerFrame + firstSample - 1) / 2;
        endPair[k] = firstSample > lastSample ? firstPair[k]
                                              : (k * SamplesPerFrame + lastSample - 1) / 2 + 1;
    }
    std::uint64_t outputs[ReceiverNoiseSamples][PrefixLanes];
    FillFirstOutputs<Twister64>(seeds, outputs, 2 * endPair[FrameCount - 1]);
    std::uint64_t lane[ReceiverNoiseSamples];
    for (int l = 0; l < PrefixLanes; ++l) {
        std::fill_n(prefixes.Normals[l], ReceiverNoiseSamples, Real(0));
        for (int k = 0; k < FrameCount; ++k) {
            const int first = 2 * firstPair[k];
            const int count = 2 * (endPair[k] - firstPair[k]);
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

}  // namespace psk
