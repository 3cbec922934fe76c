/*
 * Derives a seed from the local time of day in hundredths of a second: 00:01:02.50 gives 6000 +
 * 200 + 50 = 6250.
 */
#include "model/draws.h"

#include <ctime>
#include <sys/time.h>

namespace psk {

std::uint32_t ClockSeed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    return static_cast<std::uint32_t>(local.tm_hour) * 360000u +
           static_cast<std::uint32_t>(local.tm_min) * 6000u +
           static_cast<std::uint32_t>(local.tm_sec) * 100u +
           static_cast<std::uint32_t>(now.tv_usec / 10000);
}

}  // namespace psk
