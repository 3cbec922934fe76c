// The parameter file of a run: read, parsed, and every problem reported to
// the user, as a picture run or a sweep reports it.
#pragma once

#include <optional>
#include <string>

#include "io/parameter_writer.h"
#include "model/parameters.h"
#include "model/problem.h"

namespace psk::app {

// How a failed read is reported: on the console with a prompt and a wait
// for a key, or without the prompt and the wait; or, for a batch job whose
// standard output carries results, on standard error alone, without the
// prompt or the wait.
enum class ReportStyle { WaitForKey, NoWait, Batch };

struct LoadedParameters {
    model::ModelParams Params;
    // The file as it was read, for writing changed values back into it;
    // none when it is longer than a parameter file can be.
    std::optional<io::ParameterFileCopy> File;
};

// Reads and checks the parameter file at `path`, named in the messages as
// given. Standard error gets a warning for each run-on number, and for a
// bad value a line that says what is wrong. Nothing when the file cannot be read or holds a bad value, after
// the console's lines (and the wait for a key) as `style` says.
std::optional<LoadedParameters> LoadParameterFile(const std::string& path, ReportStyle style);

// Reads and checks the parameter file at `path` once more (R while
// exploring), without a line of its own: the values, or why they cannot be
// had (the system's reason, or what is wrong with a value).
model::Expected<LoadedParameters, model::Problem> ReadParameterFileAgain(const std::string& path);

}  // namespace psk::app
