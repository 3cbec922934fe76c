// What the program asks of the system it runs on: the time of day for a
// seed, the processors it may use, whether a display is announced, where
// the program's own file lies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/problem.h"

namespace psk::io {

// The seed of a run that was given none: the local time of day in
// hundredths of a second, 0 .. 8 639 999.
std::uint32_t ClockSeed();

// The processors this process may run on: how many threads a sweep takes
// unless told otherwise.
unsigned AvailableProcessors();

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayAnnounced();

// The folder of the running program's file, symbolic links resolved;
// otherwise why it cannot be found out (no /proc), in a few words.
model::Expected<std::string, model::Problem> ProgramFolder();

// The sample parameter file of an install, where the install puts it
// relative to the program (share/doc/psk1207m/PSK1207m.txt beside bin/),
// when a regular file is there: none for a program that was not
// installed, or whose sample was removed.
std::optional<std::string> InstalledSampleFile();

// The display announced: DISPLAY when it is set and not empty, else
// WAYLAND_DISPLAY (empty when neither is).
std::string AnnouncedDisplay();

}  // namespace psk::io
