// What `psk1207m sweep` is asked to do: its options, as the command line
// gives them (session/sweep_request.h reads and checks them), and the
// warnings of a sweep.
//
//   psk1207m sweep [--vary FIELD=RANGE]... [--runs N | --errors N --max-runs R [--min-runs R]]
//                  [--plan] [--seed S] [--jobs J] [--shard K/N] [--params FILE] [--set
//                  FIELD=VALUE]... [--ebn0 DB]
//                  [--decision RULE[,RULE]...] [--by-subcarrier] [--loss FILE] [--target RATE]
//                  [--format csv|json]
//                  [--plot FILE] [--plot-style curves|map] [--plot-rate symbol|bit]
//                  [--keep-error-seeds K]
//   psk1207m sweep --merge FILE... [--by-subcarrier] [--format csv|json]
//                  [--plot FILE] [--plot-style curves|map] [--plot-rate symbol|bit]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "model/run_model.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_table.h"

namespace psk::sweep {

constexpr std::uint64_t MaxSweepRuns = 1000000000;
constexpr std::uint64_t DefaultSweepRuns = 1000;

enum class TableFormat { Csv, Json };

constexpr unsigned MaxSweepJobs = 4096;

struct SweepOptions {
    std::vector<std::string> Vary;        // FIELD=RANGE, up to three; none: one point
    std::optional<std::uint64_t> Runs;    // per point, 1 .. MaxSweepRuns; none: DefaultSweepRuns
    // A stopping rule (StopRule): the failures a point stops at, 1 ..
    // MaxStopErrors, with the cap and the floor of its runs, 1 ..
    // MaxSweepRuns; none: no rule, and then neither cap nor floor.
    std::optional<std::uint64_t> Errors;
    std::optional<std::uint64_t> MaxRuns;
    std::optional<std::uint64_t> MinRuns;
    bool Plan = false;                    // tell the runs and time each point takes; run nothing
    std::optional<std::uint32_t> Seed;    // of run 0; none: the clock's
    std::optional<unsigned> Jobs;         // threads, 1 .. MaxSweepJobs; none: every processor
    std::optional<std::string> Shard;     // K/N; none: all runs
    std::string Params = "PSK1207m.txt";  // read by the caller
    std::optional<std::string> Plot;      // the figure's file: .png, .svg or .pdf
    std::vector<model::FieldSetting> Set;  // --set (and --ebn0) over the file's values, in order
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    std::vector<model::DecisionRule> MoreDecisions;  // --decision A,B,...: the rules after the first
    std::optional<std::string> Loss;      // the losses' table: .csv or .json
    double Target = 1e-3;                 // the losses' rate, above 0 and below 1
    bool BySubcarrier = false;            // a row per point and subcarrier
    bool Explain = false;                 // count the errors each cause's removal mends
    TableFormat Format = TableFormat::Csv;
    std::uint64_t KeepErrorSeeds = 10;    // error runs per row of a JSON table, 0 .. MaxKeptErrorRuns
    PlotStyle Style = PlotStyle::Automatic;
    PlotRate Rate = PlotRate::Symbol;
    bool Verbose = false;                 // say how the runs go, on standard error
    std::vector<std::string> Merge;       // tables of the shares to merge; empty: run a sweep
};

// Whether the field (of ParameterFields) changes anything at some point of
// the sweep: where its entry's WithoutEffect gives no reason (NoiseLevel,
// EchoDelay and EchoExtraDelay only where EchoGain is above 0,
// RandomSymbols only where FrameModulation is; the others always).
bool FieldHasEffect(const SweepDescription& description, int field);

// A line (no line end) for each varied field that has no effect under the
// other parameters, such as NoiseLevel while EchoGain is 0.
std::vector<std::string> SweepWarnings(const SweepDescription& description);

}  // namespace psk::sweep
