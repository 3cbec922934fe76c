// The program's command line. With no arguments a run is exactly the
// classic one: PSK1207m.txt in the current folder, a seed from the clock,
// the window or PSK1207m.png, and the waits for ENTER.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "run/parameter_file.h"

namespace psk {

// What the options ask of a picture run.
struct RunOptions {
    std::string ParameterFile = ParameterFileName;  // as given, for the messages too
    std::optional<std::uint32_t> Seed;              // none: from the clock
    std::optional<std::string> OutputFile;          // a PNG instead of the window or PSK1207m.png
    bool NoWait = false;                            // end without waiting for ENTER or a key
};

struct CommandLine {
    // Run: go on with Options. Otherwise the process ends at once with
    // ExitCode: help or version written (0), or a bad command line (2).
    bool Run = false;
    int ExitCode = 0;
    RunOptions Options;
};

// Exit code of a command line that cannot be understood.
constexpr int ExitBadCommandLine = 2;

// Parses argv. Help and version go to `out`; a bad command line is one
// line on `err` that names the problem and points to --help.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err);

}  // namespace psk
