// `psk1207m sweep`: runs a sweep or merges the tables of its shares, and
// writes the table (and with --plot the picture of it).
//
// The table goes to standard output only once it is complete, and only
// when the plot is complete too; a failure is one line "psk1207m sweep:
// ..." on standard error and nothing on standard output. Exit codes: 0;
// ExitBadInput for options or files that make no sweep (bad options,
// --merge of damaged tables or of tables of different sweeps);
// ExitFailed when the parameter file cannot be used, the plot or the table
// cannot be written or a thread cannot be started.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_options.h"

namespace psk::app {

// What a sweep or a merge came to: the exit code, the table (when it is 0)
// and the line for standard error (when it is not), "psk1207m sweep: ..."
// without its line end.
struct SweepOutcome {
    int ExitCode;
    std::string Table;
    std::string Message;
};

// The sweep of `options` over the parameters `base`; `progress` (or none)
// is told how far the runs are.
SweepOutcome RunSweepRequest(const sweep::SweepOptions& options, const model::ModelParams& base,
                             sweep::SweepProgress* progress);

// The table of the whole sweep from the tables of all its shares in
// options.Merge; needs no parameter file.
SweepOutcome RunMergeRequest(const sweep::SweepOptions& options);

// What `psk1207m plot TABLE... --output FILE [--plot-style curves|map]`
// is asked to draw.
struct PlotOptions {
    std::vector<std::string> Tables;
    std::optional<std::string> Output;
    sweep::PlotStyle Style = sweep::PlotStyle::Automatic;
    sweep::PlotRate Rate = sweep::PlotRate::Symbol;
};

// Draws the tables (CSV or JSON, of sweeps that vary the same fields) into
// one figure, without running anything. Exit codes as for the sweep.
int RunPlotCommand(const PlotOptions& options);

// The whole command: the options checked, the parameter file read (with
// the reader's messages, on standard error: a sweep is a batch job), the
// sweep or the merge, and their output. Returns the process exit code.
int RunSweepCommand(const sweep::SweepOptions& options);

}  // namespace psk::app
