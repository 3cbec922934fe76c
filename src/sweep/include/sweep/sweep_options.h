// What `psk1207m sweep` is asked to do: its options, as the command line
// gives them (session/sweep_request.h reads and checks them), and the
// warnings of a sweep.
//
//   psk1207m sweep [--vary FIELD=RANGE]... [--runs N] [--seed S] [--jobs J]
//                  [--shard K/N] [--params FILE] [--ebn0 DB]
//                  [--decision quantised|exact|nearest] [--by-subcarrier] [--format csv|json]
//                  [--plot FILE] [--plot-style curves|map] [--plot-rate symbol|bit]
//   psk1207m sweep --merge FILE... [--by-subcarrier] [--format csv|json]
//                  [--plot FILE] [--plot-style curves|map] [--plot-rate symbol|bit]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/parameters.h"
#include "model/run_model.h"
#include "sweep/sweep_table.h"

namespace psk {

constexpr std::uint64_t MaxSweepRuns = 1000000000;

// The decision rules by the names the command line and the tables give
// them: "quantised", "exact", "nearest".
const char* DecisionName(DecisionRule rule);
std::optional<DecisionRule> DecisionNamed(std::string_view name);

enum class TableFormat { Csv, Json };

// How a figure shows two varied fields: curves of the second up to
// MaxFigureCurves values and a heat map beyond, or as asked.
enum class PlotStyle { Automatic, Curves, Map };
constexpr std::size_t MaxFigureCurves = 8;

// Which rate a figure draws: the symbol error rate, or the bit error rate
// of the nearest decision.
enum class PlotRate { Symbol, Bit };

// The figure formats, by the plot file's extension: .png, .svg, .pdf.
enum class FigureFormat { Png, Svg, Pdf };
std::optional<FigureFormat> FigureFormatOf(const std::string& path);
constexpr unsigned MaxSweepJobs = 4096;

struct SweepOptions {
    std::vector<std::string> Vary;        // FIELD=RANGE, up to three; none: one point
    std::uint64_t Runs = 1000;            // per point, 1 .. MaxSweepRuns
    std::optional<std::uint32_t> Seed;    // of run 0; none: the clock's
    std::optional<unsigned> Jobs;         // threads, 1 .. MaxSweepJobs; none: every processor
    std::optional<std::string> Shard;     // K/N; none: all runs
    std::string Params = "PSK1207m.txt";  // read by the caller
    std::optional<std::string> Plot;      // the figure's file: .png, .svg or .pdf
    std::optional<int> EbN0Tenths;        // receiver noise of every point; none: off
    DecisionRule Decision = DecisionRule::Quantised;
    bool BySubcarrier = false;            // a row per point and subcarrier
    TableFormat Format = TableFormat::Csv;
    PlotStyle Style = PlotStyle::Automatic;
    PlotRate Rate = PlotRate::Symbol;
    std::vector<std::string> Merge;       // tables of the shares to merge; empty: run a sweep
};

// Whether the field (of ParameterFields) changes anything at some point of
// the sweep: NoiseLevel, EchoDelay and EchoExtraDelay only where EchoGain
// is above 0, RandomSymbols only where FrameModulation is; the others
// always.
bool FieldHasEffect(const SweepDescription& description, int field);

// A line (no line end) for each varied field that has no effect under the
// other parameters, such as NoiseLevel while EchoGain is 0.
std::vector<std::string> SweepWarnings(const SweepDescription& description);

}  // namespace psk
