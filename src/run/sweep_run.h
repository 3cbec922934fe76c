// `psk1207m sweep` as the command module runs it (see command_line.h): the options checked, the
// base parameters read from the parameter file (the same reader and messages as a picture run, but
// no key wait and no cleared screen: a sweep is a batch job), then the sweep or the merge of its
// shares, writing to standard output and standard error.
#pragma once

#include "sweep/sweep_options.h"

namespace psk {

// The process exit code: 0; 1 for a parameter file that cannot be read or
// holds a bad value, or a plot that cannot be written; 2 for options that
// make no sweep.
int RunSweepRequest(const SweepOptions& options);

}  // namespace psk
