// The run's single pseudo-random generator.
//
// SeedRandomFromClock() seeds it once per run from the time of day in
// hundredths of a second; RandomBelow(n) gives a uniformly distributed
// integer 0..n-1. Tests can replace the draws by a scripted sequence and
// read back how many draws were taken, with which n, in which order.
#pragma once

#include <cstddef>

namespace psk {

void SeedRandomFromClock();
void SeedRandom(unsigned seed);

int RandomBelow(int n);

// Test hooks. With a script set, RandomBelow returns the scripted values in
// order (each must lie within 0..n-1) and falls back to the generator when
// the script is used up. Every draw is logged, script or not.
void SetRandomScript(const int* values, std::size_t count);
void ClearRandomScript();
constexpr std::size_t RandomLogCapacity = 512;
std::size_t RandomDrawCount();
int RandomDrawBound(std::size_t index);  // the n of draw number index (0-based)
void ClearRandomLog();

}  // namespace psk
