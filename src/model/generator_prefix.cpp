#include "model/generator_prefix.h"

#include <cstdlib>

namespace psk {

namespace {

// The constants of std::mt19937.
constexpr int StateWords = 624;
constexpr int ShiftWords = 397;
constexpr std::uint32_t InitMultiplier = 1812433253u;
constexpr std::uint32_t UpperMask = 0x80000000u;
constexpr std::uint32_t LowerMask = 0x7fffffffu;
constexpr std::uint32_t TwistMatrix = 0x9908b0dfu;

static_assert(MaxDrawsPerRun <= StateWords, "one twist of the state must cover a run's draws");

// The new word i of the state from words i and i + 1 and word i + 397
// (taken from the new words once past the end).
std::uint32_t Twist(std::uint32_t word, std::uint32_t next, std::uint32_t shifted) {
    const std::uint32_t y = (word & UpperMask) | (next & LowerMask);
    return shifted ^ (y >> 1) ^ ((0u - (next & 1u)) & TwistMatrix);
}

std::uint32_t Temper(std::uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace

void FillGeneratorPrefixes(const std::uint32_t (&seeds)[PrefixLanes], GeneratorPrefixes& prefixes) {
    std::uint32_t state[StateWords][PrefixLanes];
    for (int l = 0; l < PrefixLanes; ++l) {
        prefixes.Seeds[l] = seeds[l];
        state[0][l] = seeds[l];
    }
    for (int i = 1; i < StateWords; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] = InitMultiplier * (state[i - 1][l] ^ (state[i - 1][l] >> 30)) +
                          static_cast<std::uint32_t>(i);

    // Twisted in place, in order, as the generator does: word i + 397 is
    // still the seeded one below the end and already twisted past it.
    for (int i = 0; i < StateWords - ShiftWords; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] = Twist(state[i][l], state[i + 1][l], state[i + ShiftWords][l]);
    for (int i = StateWords - ShiftWords; i < MaxDrawsPerRun; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            state[i][l] =
                Twist(state[i][l], state[i + 1][l], state[i + ShiftWords - StateWords][l]);

    for (int i = 0; i < MaxDrawsPerRun; ++i)
        for (int l = 0; l < PrefixLanes; ++l)
            prefixes.Outputs[i][l] = Temper(state[i][l]);
}

// The model never draws more than the outputs hold; reading past them would
// give draws that belong to no generator.
int PrefixDraws::Below(int n) {
    if (next_ == MaxDrawsPerRun) std::abort();
    return MapDraw(prefixes_.Outputs[next_++][lane_], n);
}

void PrefixDraws::BelowEach(int n, std::span<int> values) {
    if (values.size() > static_cast<std::size_t>(MaxDrawsPerRun - next_)) std::abort();
    // Kept in locals: the values written could otherwise be the members.
    const int lane = lane_;
    int next = next_;
    for (int& value : values)
        value = MapDraw(prefixes_.Outputs[next++][lane], n);
    next_ = next;
}

void PrefixDraws::ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) {
    std::mt19937_64 normals(prefixes_.Seeds[lane_]);
    FillStandardNormals(normals, values);
}

}  // namespace psk
