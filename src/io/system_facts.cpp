#include "io/system_facts.h"

#include <sched.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace psk {

namespace {

bool VariableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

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

unsigned AvailableProcessors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

bool DisplayAnnounced() {
    return VariableSet("DISPLAY") || VariableSet("WAYLAND_DISPLAY");
}

std::string AnnouncedDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (VariableSet(name)) return std::getenv(name);
    return {};
}

}  // namespace psk
