// The two Mersenne twisters of the draws, std::mt19937 and
// std::mt19937_64, for several seeds side by side: their constants, and
// the first outputs of each seed's generator without the rest of its state.
// Private to the model. Everything here has internal linkage, so that the
// lane kernel's files, each built for its own instruction set, take copies
// of their own.
#pragma once

#include <cstdint>

#include "model/generator_prefix.h"

namespace psk::model {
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
    // (Ternaries, not std::min: a function template would be shared with
    // the copies built for other instruction sets.)
    const int Used = used < Capacity ? used : Capacity;
    const int seeded = Used + M < N ? Used + M : N;
    const int twistedFirst = N - M < Used ? N - M : Used;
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
    for (int i = 0; i < twistedFirst; ++i)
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
}  // namespace psk::model
