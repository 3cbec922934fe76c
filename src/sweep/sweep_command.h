// `psk1207m sweep`: runs a sweep or merges the tables of its shares, and
// writes the table (and with --plot the picture of it).
//
// Usage, after the command line has been parsed into `options`:
//   if (std::string problem = CheckSweepOptions(options); !problem.empty()) ...exit 2
//   if (!options.Merge.empty()) return RunMergeCommand(options, std::cout, std::cerr);
//   ...read options.Params into `base`, exit 1 on failure...
//   return RunSweepCommand(options, base, std::cout, std::cerr);
//
// Both write the table to `out` only once it is complete, and on a failure
// one line "psk1207m sweep: ..." to `err` and nothing to `out`. They
// return the exit code: 0, ExitSweepBadInput for options or files that
// make no sweep (bad options, --merge of damaged tables or of tables of
// different sweeps), ExitSweepFailed when the plot cannot be written or a
// thread cannot be started.
#pragma once

#include <ostream>

#include "model/parameters.h"
#include "sweep/sweep_options.h"

namespace psk {

constexpr int ExitSweepFailed = 1;
constexpr int ExitSweepBadInput = 2;

// The sweep of `options` over the parameters `base` (accepted values, as
// the parameter file reader gives them). A progress bar goes to `err` when
// standard error is a terminal.
int RunSweepCommand(const SweepOptions& options, const ModelParams& base, std::ostream& out,
                    std::ostream& err);
// The same with the progress bar on `err` or not, as asked.
int RunSweepCommand(const SweepOptions& options, const ModelParams& base, std::ostream& out,
                    std::ostream& err, bool showProgress);

// The table of the whole sweep from the tables of all its shares in
// options.Merge; needs no parameter file.
int RunMergeCommand(const SweepOptions& options, std::ostream& out, std::ostream& err);

}  // namespace psk
