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

// Vectors of Bytes of the two kinds of word, for the widths the files are
// built for. (Each width is spelled out: a vector size that depends on a
// template parameter loses its vector type in the template's own text.)
template <int Bytes>
struct VectorRow;
template <>
struct VectorRow<16> {
    typedef std::uint32_t Of32 __attribute__((vector_size(16)));
    typedef std::uint64_t Of64 __attribute__((vector_size(16)));
};
template <>
struct VectorRow<32> {
    typedef std::uint32_t Of32 __attribute__((vector_size(32)));
    typedef std::uint64_t Of64 __attribute__((vector_size(32)));
};
template <>
struct VectorRow<64> {
    typedef std::uint32_t Of32 __attribute__((vector_size(64)));
    typedef std::uint64_t Of64 __attribute__((vector_size(64)));
};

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
    // Words of several generators side by side.
    template <int Bytes>
    using Part = typename VectorRow<Bytes>::Of32;

    template <class T>
    static void Temper(T& y) {
        y ^= y >> 11;
        y ^= (y << 7) & 0x9d2c5680u;
        y ^= (y << 15) & 0xefc60000u;
        y ^= y >> 18;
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
    template <int Bytes>
    using Part = typename VectorRow<Bytes>::Of64;

    template <class T>
    static void Temper(T& y) {
        y ^= (y >> 29) & 0x5555555555555555ull;
        y ^= (y << 17) & 0x71D67FFFEDA60000ull;
        y ^= (y << 37) & 0xFFF7EEE000000000ull;
        y ^= y >> 43;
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
// twisted and tempered. Every step goes over all lanes at once, in vectors
// of Bytes, the width of the file's registers (64-bit products are formed
// from 32-bit halves where it has no 64-bit multiply).
//
// Filling the state is one long chain of dependent multiplies in each
// lane; word i - M is twisted and tempered as soon as word i is filled, so
// that the processor has that work to do while each step of the chain
// waits for the one before.
template <class Twister, int Bytes, int Capacity>
void FillFirstOutputs(const std::uint32_t (&seeds)[PrefixLanes],
                      typename Twister::Word (&outputs)[Capacity][PrefixLanes], int used) {
    using Word = typename Twister::Word;
    using Part = typename Twister::template Part<Bytes>;
    constexpr int PerPart = Bytes / sizeof(Word);
    constexpr int Parts = PrefixLanes / PerPart;
    static_assert(Parts * PerPart == PrefixLanes);
    constexpr int N = Twister::StateWords;
    constexpr int M = Twister::ShiftWords;
    // (Ternaries, not std::min: a function template would be shared with
    // the copies built for other instruction sets.)
    const int Used = used < Capacity ? used : Capacity;
    if (Used <= 0) return;
    const int seeded = Used + M < N ? Used + M : N;
    Part state[N][Parts];
    // The chain's last words, apart from the state, so that they stay in
    // registers rather than go through memory from one step to the next.
    Part last[Parts];
    for (int p = 0; p < Parts; ++p) {
        for (int e = 0; e < PerPart; ++e)
            last[p][e] = seeds[p * PerPart + e];
        state[0][p] = last[p];
    }
    auto seed = [&state, &last](int i) {
        for (int p = 0; p < Parts; ++p) {
            last[p] = Twister::InitMultiplier * (last[p] ^ (last[p] >> Twister::SeedShift)) +
                      static_cast<Word>(i);
            state[i][p] = last[p];
        }
    };
    // The new word i of the state from words i and i + 1 and word i + M
    // (i + M - N past the end), twisted in place, in order, as the
    // generator does: word i + M is still the seeded one below the end and
    // already twisted past it; then its output.
    auto twist = [&state, &outputs](int i, int shifted) {
        for (int p = 0; p < Parts; ++p) {
            const Part next = state[i + 1][p];
            const Part y = (state[i][p] & Twister::UpperMask) | (next & Twister::LowerMask);
            state[i][p] =
                state[shifted][p] ^ (y >> 1) ^ ((Part{} - (next & 1u)) & Twister::TwistMatrix);
            Part output = state[i][p];
            Twister::Temper(output);
            __builtin_memcpy(&outputs[i][p * PerPart], &output, sizeof output);
        }
    };
    for (int i = 1; i < M; ++i)
        seed(i);
    // Words 0 .. seeded - M - 1, all below N - M and Used.
    for (int i = M; i < seeded; ++i) {
        seed(i);
        twist(i - M, i);
    }
    for (int i = N - M; i < Used; ++i)
        twist(i, i + M - N);
}

}  // namespace
}  // namespace psk::model
