/*
 * Hands out random integers from one generator shared by the whole program, or from a script while
 * one is set, and logs the bound of each draw. Seeding touches neither script nor log.
 */
#include "model/random.h"

#include <ctime>
#include <random>
#include <sys/time.h>

namespace psk {

namespace {

std::mt19937 Generator;

const int* Script = nullptr;
std::size_t ScriptLength = 0;
std::size_t ScriptNext = 0;

int DrawLog[RandomLogCapacity];
std::size_t DrawTotal = 0;

// The total counts on past the log's capacity, while only the first 512 bounds are kept.
void LogDraw(int n) {
    if (DrawTotal < RandomLogCapacity) DrawLog[DrawTotal] = n;
    ++DrawTotal;
}

}  // namespace

void SeedRandom(unsigned seed) {
    Generator.seed(seed);
}

void SeedRandomFromClock() {
    // Time of day to the hundredth of a second: 0 .. 8 639 999.
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // 01:02:03.45 gives 360000 + 12000 + 300 + 45 = 372345.
    const unsigned hundredths = static_cast<unsigned>(local.tm_hour) * 360000u +
                                static_cast<unsigned>(local.tm_min) * 6000u +
                                static_cast<unsigned>(local.tm_sec) * 100u +
                                static_cast<unsigned>(now.tv_usec / 10000);
    SeedRandom(hundredths);
}

int RandomBelow(int n) {
    LogDraw(n);
    // A scripted draw leaves the generator where it was.
    if (ScriptNext < ScriptLength) return Script[ScriptNext++];
    std::uniform_int_distribution<int> uniform(0, n - 1);
    return uniform(Generator);
}

// Only the pointer is kept, so the array must outlive its use as a script.
void SetRandomScript(const int* values, std::size_t count) {
    Script = values;
    ScriptLength = count;
    ScriptNext = 0;
}

void ClearRandomScript() {
    SetRandomScript(nullptr, 0);
}

std::size_t RandomDrawCount() {
    return DrawTotal;
}

int RandomDrawBound(std::size_t index) {
    return index < DrawTotal && index < RandomLogCapacity ? DrawLog[index] : -1;
}

// Old bounds stay in DrawLog, but RandomDrawBound answers -1 from DrawTotal on.
void ClearRandomLog() {
    DrawTotal = 0;
}

}  // namespace psk
