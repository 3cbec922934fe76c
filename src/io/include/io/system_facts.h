// What the program asks of the system it runs on: the time of day for a
// seed, the processors it may use, whether a display is announced.
#pragma once

#include <cstdint>
#include <string>

namespace psk {

// The seed of a run that was given none: the local time of day in
// hundredths of a second, 0 .. 8 639 999.
std::uint32_t ClockSeed();

// The processors this process may run on: how many threads a sweep takes
// unless told otherwise.
unsigned AvailableProcessors();

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayAnnounced();

// The display announced: DISPLAY when it is set and not empty, else
// WAYLAND_DISPLAY (empty when neither is).
std::string AnnouncedDisplay();

}  // namespace psk
