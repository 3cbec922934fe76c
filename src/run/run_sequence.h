// The run from start to end: parameters, the model's run, the picture
// output, the picture, the wait for ENTER, and the exit code.
#pragma once

#include <cstdint>
#include <vector>

#include "display/picture_output.h"
#include "model/parameters.h"
#include "run/command_line.h"
#include "run/exploration.h"

namespace psk {

// Exit codes of a run.
constexpr int ExitOk = 0;                // complete run
constexpr int ExitParametersFailed = 1;  // the parameter file is missing, unreadable or bad
constexpr int ExitPictureFailed = 1;     // the picture could not be opened or stored

// The whole run as the options ask. Returns the process exit code.
int RunSequence(const RunOptions& options);

}  // namespace psk
