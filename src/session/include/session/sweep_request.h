// A sweep as a front end asks for it, read and checked once: typed axes and
// numbers in place of the command line's text. The command line reads its
// options into one (ReadSweepRequest); the Python module builds one from
// its own values and has it checked (CheckSweepRequest). Either way the
// sweep that runs is DescribeSweepRequest of it, which cannot fail.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "model/expected.h"
#include "model/parameters.h"
#include "model/problem.h"
#include "model/run_model.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_table.h"

namespace psk::session {

struct SweepRequest {
    std::vector<sweep::SweepAxis> Axes;  // up to MaxSweepAxes, each field once; none: one point
    // Per point, 1 .. MaxSweepRuns; with a stopping rule (none unless asked
    // for) each point's cap.
    std::uint64_t Runs = sweep::DefaultSweepRuns;
    sweep::StopRule Stop;
    std::optional<std::uint32_t> Seed;  // of run 0; none: the clock's
    std::optional<unsigned> Jobs;       // threads, 1 .. MaxSweepJobs; none: every processor
    sweep::SweepShare Share;            // all runs unless a share is asked for
    std::vector<model::FieldSetting> Set;  // --set (and --ebn0) over the base's values, in order
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    std::vector<model::DecisionRule> MoreDecisions;  // the rules after Decision, each once
    bool BySubcarrier = false;
    std::uint64_t KeepErrorSeeds = 10;  // error runs a row keeps, 0 .. MaxKeptErrorRuns
    bool Explain = false;  // the columns of model/error_causes.h's causes
    std::optional<sweep::TableFormat> LossFormat;  // of the losses' file's name, when there is one
    std::optional<sweep::FigureFormat> PlotFormat;  // of the plot file's name, when there is one
};

// The request of the command line's options, or what is wrong with them in
// one line (a BadInput problem naming the option): a --vary that names no
// field, has a value that is not accepted or is not FIELD=RANGE (see
// sweep_grid.h), more than three of them or one field twice; a field both
// set (--set, --ebn0) and varied; a --shard that is not K/N with 0 <= K < N; a number out of
// range; an empty file name; a plot file that is not .png, .svg or .pdf; --runs
// with --errors, --errors without --max-runs, --max-runs or --min-runs without
// --errors, a floor above the cap, --plan without --errors; a --loss without
// several rules, without an EbN0 or EsN0 axis or with --shard, or whose file
// is not .csv or .json.
model::Expected<SweepRequest, model::Problem> ReadSweepRequest(const sweep::SweepOptions& options);

// The checks of ReadSweepRequest that a request built from values still
// needs: the number of axes and each field once, no field both set and
// varied, the runs, the stopping rule and the threads in range. Their messages are the command
// line's.
model::Expected<void, model::Problem> CheckSweepRequest(const SweepRequest& request);

// The sweep of a good request over the parameters `base` (with the request's
// settings applied over them), with run 0 drawn
// from `seed`, as the program of version `version` runs it.
sweep::SweepDescription DescribeSweepRequest(const SweepRequest& request,
                                             const model::ModelParams& base, std::uint32_t seed,
                                             std::string_view version);

}  // namespace psk::session
