#include "app/sweep_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>

#include "app/exit_codes.h"
#include "app/parameter_loading.h"
#include "app/progress_bar.h"
#include "session/version.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/file_reading.h"
#include "io/png_file.h"
#include "io/system_facts.h"
#include "model/error_rate.h"
#include "model/lane_runs.h"
#include "model/text.h"
#include "model/problem.h"
#include "app/figure_output.h"
#include "session/sweep_request.h"
#include "sweep/decision_loss.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_json.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_table.h"

namespace psk::app {

using io::AtomicFile;
using model::Expected;
using model::Problem;
using session::SweepRequest;
using sweep::SweepOptions;
using sweep::SweepTable;

namespace {

constexpr const char* MessageStart = "psk1207m sweep: ";

SweepOutcome Fail(int code, const std::string& message) {
    return {code, "", MessageStart + message};
}

// The table of a sweep or a share in the file `path`, CSV or JSON; or the
// line that says why not, starting with the path.
Expected<SweepTable, Problem> ReadTableFile(const std::string& path) {
    // Read as the parameter file is: only a regular file, and no more than
    // the largest table a sweep can write. A larger one is refused by its
    // size, before anything is read.
    const std::uint64_t limit = sweep::MaxSweepTableBytes();
    const auto tooLarge = [&] {
        return model::Fail(model::ProblemKind::BadInput, path,
                           ": larger than any table of a sweep (", std::to_string(limit),
                           " bytes at most)");
    };
    if (const std::optional<std::uint64_t> size = io::FileSize(path); size && *size > limit)
        return tooLarge();
    const auto file =
        io::ReadWholeFile(path, static_cast<std::size_t>(std::min<std::uint64_t>(limit, SIZE_MAX)));
    if (!file)
        return model::FailWithErrno(file.error().Errno, path,
                                    ": cannot read it: ", file.error().Text);
    if (file->Truncated) return tooLarge();
    auto table = sweep::ParseAnySweepTable(file->Bytes);
    if (!table)
        return model::Fail(model::ProblemKind::BadInput, path,
                           ": not the table of a sweep or a share (", table.error().Text, ")");
    return std::move(*table);
}

// The figure's bytes into the file opened for them, in place under its
// name; or why not, with the system's reason.
Expected<void, Problem> WriteFigure(AtomicFile& file, const std::string& bytes) {
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.Stream()) != bytes.size())
        return model::FailWithErrno(errno, "cannot write ", file.Path(), ": ",
                                    io::DescribeErrno(errno != 0 ? errno : EIO));
    if (const auto replaced = file.Replace(); !replaced)
        return model::FailWithErrno(replaced.error().Errno, "cannot write ", file.Path(), ": ",
                                    replaced.error().Text);
    return {};
}

// The figure's file claimed, or why not, with the system's reason, as the
// picture's --output says it.
Expected<void, Problem> OpenFigureFile(AtomicFile& file, const std::string& path) {
    if (const auto opened = file.Open(path); !opened)
        return model::FailWithErrno(opened.error().Errno, "cannot create ", path, ": ",
                                    opened.error().Text);
    return {};
}

// The figure's file is claimed before the runs, so that a name that cannot
// be written fails before the work is done.
class PlotFile {
  public:
    Expected<void, Problem> Open(const std::optional<std::string>& path,
                                 std::optional<sweep::FigureFormat> format, sweep::PlotStyle style,
                                 sweep::PlotRate rate) {
        if (!path || !format) return {};
        style_ = style;
        rate_ = rate;
        format_ = *format;
        file_ = std::make_unique<AtomicFile>();
        return OpenFigureFile(*file_, *path);
    }

    // The figure of the tables in place (none without --plot), with the
    // losses of its rules in words, or why not.
    Expected<void, Problem> Store(const std::vector<SweepTable>& tables,
                                  const sweep::LossTable* losses = nullptr) {
        if (!file_) return {};
        Expected<sweep::FigurePlan, Problem> figure =
            sweep::FigureOfTables(tables, style_, rate_, losses);
        if (!figure) return model::Unexpected(figure.error());
        const Expected<std::string, Problem> bytes = DrawFigure(*figure, format_);
        if (!bytes) return model::Unexpected(bytes.error());
        return WriteFigure(*file_, *bytes);
    }

  private:
    std::unique_ptr<AtomicFile> file_;
    sweep::PlotStyle style_ = sweep::PlotStyle::Automatic;
    sweep::PlotRate rate_ = sweep::PlotRate::Symbol;
    sweep::FigureFormat format_ = sweep::FigureFormat::Png;
};

// The plot and the losses must not replace an input (the parameter file,
// or a table to merge) nor each other.
Expected<void, Problem> PlotOverInput(const SweepOptions& options) {
    if (options.Loss && options.Merge.empty() && io::SameFile(*options.Loss, options.Params))
        return model::Fail(model::ProblemKind::BadInput, "--loss ", *options.Loss,
                           " would replace the parameter file ", options.Params);
    if (!options.Plot) return {};
    if (options.Loss && *options.Loss == *options.Plot)
        return model::Fail(model::ProblemKind::BadInput, "--loss ", *options.Loss,
                           " is the --plot file too");
    const std::string& plot = *options.Plot;
    if (options.Merge.empty() && io::SameFile(plot, options.Params))
        return model::Fail(model::ProblemKind::BadInput, "--plot ", plot,
                           " would replace the parameter file ", options.Params);
    for (const std::string& table : options.Merge)
        if (io::SameFile(plot, table))
            return model::Fail(model::ProblemKind::BadInput, "--plot ", plot,
                               " would replace the table ", table);
    return {};
}

std::string FormatTable(const SweepTable& table, sweep::TableFormat format) {
    return format == sweep::TableFormat::Json ? sweep::FormatSweepJson(table)
                                              : sweep::FormatSweepTable(table);
}

// The figure, then the table. A figure that cannot be made is reported,
// and the table still goes out: the runs are not lost with it. The table
// is taken, not copied: a large grid's rows are most of its memory.
SweepOutcome Finish(SweepTable table, sweep::TableFormat format, PlotFile& plot,
                    const sweep::LossTable* losses = nullptr) {
    std::string text = FormatTable(table, format);
    std::vector<SweepTable> tables;
    tables.push_back(std::move(table));
    if (const auto stored = plot.Store(tables, losses); !stored)
        return {ExitFailed, std::move(text), MessageStart + stored.error().Text};
    return {ExitOk, std::move(text), ""};
}

// The table of the losses, claimed before the runs as the figure is.
class LossFile {
  public:
    Expected<void, Problem> Open(const std::optional<std::string>& path,
                                 std::optional<sweep::TableFormat> format) {
        if (!path || !format) return {};
        format_ = *format;
        file_ = std::make_unique<AtomicFile>();
        return OpenFigureFile(*file_, *path);
    }

    Expected<void, Problem> Store(const sweep::LossTable& losses) {
        if (!file_) return {};
        return WriteFigure(*file_, format_ == sweep::TableFormat::Json ? sweep::FormatLossJson(losses)
                                                                        : sweep::FormatLossCsv(losses));
    }

  private:
    std::unique_ptr<AtomicFile> file_;
    sweep::TableFormat format_ = sweep::TableFormat::Csv;
};

// The sweep of a request read from `options`.
// What --verbose says before the runs: the lane path they take, and how
// many points one run at a time on the scalar path instead, and why.
std::vector<std::string> HowTheRunsGo(const sweep::SweepDescription& description) {
    const model::LanePath path = sweep::ConfiguredLanePath();
    std::vector<std::string> lines;
    lines.push_back(path == model::LanePath::Scalar
                        ? std::string("the runs go one at a time (the scalar path)")
                        : model::Text("the runs go ", std::to_string(model::LaneWidth(path)),
                                      " at a time in the ", model::LanePathName(path), " lanes"));
    std::uint64_t points = 0;
    std::uint64_t scalar = 0;
    for (const std::vector<int>& point : sweep::SweepPoints(description)) {
        ++points;
        scalar += path != model::LanePath::Scalar &&
                  !model::LanesCover(sweep::PointParameters(description, point));
    }
    if (scalar > 0)
        lines.push_back(
            model::Text(std::to_string(scalar), " of ", std::to_string(points),
                        " points run one at a time on the scalar path: the lanes do not "
                        "cover the channel's fields (FrequencyOffset, Fading, PhaseNoise)"));
    return lines;
}

// The runs of a pilot: few enough to take a moment per point, enough to
// see a rate of a few failures per block.
constexpr std::uint64_t PilotRuns = 4 * sweep::StopBlockRuns;

// Seconds, as the plan writes them.
std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

// --plan: for each point the runs its stopping rule is expected to take,
// from its theory where the table has one that its rules follow, else
// from the pilot's failures, and their time on one thread at the pilot's
// speed. The pilot is the sweep's first runs of the point, as the sweep
// takes them; nothing else runs. Then the runs in all and their time on
// `jobs` threads: the engine's threads keep to points of their own and
// share the last points' blocks, so the work divides among them, as far
// as there are blocks to share.
SweepOutcome PlanSweep(const sweep::SweepDescription& description, unsigned jobs) {
    std::string text = sweep::DescribeSweep(description) + ", plan\n" +
                       sweep::PointColumns(description) + ",runs,from,seconds\n";
    std::uint64_t runsInAll = 0;
    std::uint64_t blocksInAll = 0;
    double secondsInAll = 0;
    for (const std::vector<int>& point : sweep::SweepPoints(description)) {
        const model::ModelParams params = sweep::PointParameters(description, point);
        sweep::SweepRuns pilot{
            std::min(PilotRuns, description.Runs), description.Seed, {}, 1, description.Decision};
        pilot.Stop = description.Stop;
        pilot.MoreDecisions = description.MoreDecisions;
        const auto start = std::chrono::steady_clock::now();
        const auto counted = sweep::CountSweepRuns({&params, 1}, pilot, nullptr);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!counted) return Fail(ExitFailed, counted.error().Text);
        // Each decision rule counted: the slowest decides.
        const std::span<const sweep::SweepPointCounts> perRule(*counted);
        const double slowest = sweep::SlowestFailuresPerRun(perRule);
        const std::optional<std::uint64_t> theory = sweep::TheoryStopRuns(description, point);
        const std::uint64_t runs =
            theory ? *theory : sweep::ExpectedStopRuns(description.Stop, description.Runs, slowest);
        const char* from = theory ? "theory" : slowest > 0 ? "pilot" : "cap";
        const double perRun = took.count() / static_cast<double>(perRule[0].Whole.Runs);
        const double seconds = perRun * static_cast<double>(runs);
        text += sweep::PointCells(description, point) + "," + std::to_string(runs) + "," + from +
                "," + Seconds(seconds) + "\n";
        runsInAll += runs;
        blocksInAll += (runs + sweep::StopBlockRuns - 1) / sweep::StopBlockRuns;
        secondsInAll += seconds;
    }
    const double sharing =
        static_cast<double>(std::clamp<std::uint64_t>(blocksInAll, 1, std::max(1u, jobs)));
    text += "# " + std::to_string(runsInAll) + " runs in all, about " +
            Seconds(secondsInAll / sharing) + " s on " + std::to_string(jobs) +
            (jobs == 1 ? " thread\n" : " threads\n");
    return {ExitOk, std::move(text), ""};
}

SweepOutcome RunRequestedSweep(const SweepOptions& options, const SweepRequest& request,
                               const model::ModelParams& base, sweep::SweepProgress* progress) {
    if (!model::ParametersAccepted(base))
        return Fail(ExitBadInput, "the base parameters are not accepted values");

    const sweep::SweepDescription description = session::DescribeSweepRequest(
        request, base, request.Seed ? *request.Seed : io::ClockSeed(), PSK_VERSION);
    if (options.Plan)
        return PlanSweep(description, request.Jobs ? *request.Jobs : io::AvailableProcessors());
    PlotFile plot;
    if (const auto opened = plot.Open(options.Plot, request.PlotFormat, options.Style, options.Rate);
        !opened)
        return Fail(ExitFailed, opened.error().Text);

    LossFile lossFile;
    if (const auto opened = lossFile.Open(options.Loss, request.LossFormat); !opened)
        return Fail(ExitFailed, opened.error().Text);

    const unsigned jobs = request.Jobs ? *request.Jobs : io::AvailableProcessors();
    // Only the JSON table lists error seeds: a CSV sweep keeps none.
    const std::uint64_t keep = options.Format == sweep::TableFormat::Json ? request.KeepErrorSeeds : 0;
    auto counts = sweep::CountSweep(description, jobs, progress, keep);
    if (!counts) return Fail(ExitFailed, counts.error().Text + " (try fewer --jobs)");
    // The losses of several rules go into the figure, with --loss into
    // their table as well.
    std::optional<sweep::LossTable> losses;
    if (sweep::DecidesSeveral(description) && sweep::LossAxisOf(description))
        losses = sweep::DecisionLosses(description, *counts, options.Target);
    if (losses) {
        if (const auto stored = lossFile.Store(*losses); !stored)
            return Fail(ExitFailed, stored.error().Text);
    }
    SweepTable table{description, sweep::SweepRows(description, *counts), keep};
    // The rows hold all the table takes of the counts: a large grid need
    // not keep both while the table is written.
    *counts = std::vector<sweep::SweepPointCounts>();
    return Finish(std::move(table), options.Format, plot, losses ? &*losses : nullptr);
}

// The merge of the tables that `options` name, with the request read from them.
SweepOutcome MergeRequestedTables(const SweepOptions& options, const SweepRequest& request) {
    if (options.Merge.empty()) return Fail(ExitBadInput, "--merge: no file");

    std::vector<sweep::ShareTable> shares;
    for (const std::string& path : options.Merge) {
        Expected<SweepTable, Problem> table = ReadTableFile(path);
        if (!table) return Fail(ExitBadInput, "--merge " + table.error().Text);
        if (request.BySubcarrier && !table->Description.BySubcarrier)
            return Fail(ExitBadInput, "--by-subcarrier: " + path +
                                          " has no rows per subcarrier (its sweep was run "
                                          "without --by-subcarrier)");
        shares.push_back({path, std::move(*table)});
    }
    auto whole = sweep::MergeShareTables(std::move(shares));
    if (!whole) return Fail(ExitBadInput, "--merge: " + whole.error().Text);

    PlotFile plot;
    if (const auto opened = plot.Open(options.Plot, request.PlotFormat, options.Style, options.Rate);
        !opened)
        return Fail(ExitFailed, opened.error().Text);
    return Finish(std::move(*whole), options.Format, plot);
}

}  // namespace

SweepOutcome RunSweepRequest(const SweepOptions& options, const model::ModelParams& base,
                             sweep::SweepProgress* progress) {
    const Expected<SweepRequest, Problem> request = session::ReadSweepRequest(options);
    if (!request) return Fail(ExitBadInput, request.error().Text);
    if (!options.Merge.empty()) return MergeRequestedTables(options, *request);
    return RunRequestedSweep(options, *request, base, progress);
}

SweepOutcome RunMergeRequest(const SweepOptions& options) {
    const Expected<SweepRequest, Problem> request = session::ReadSweepRequest(options);
    if (!request) return Fail(ExitBadInput, request.error().Text);
    return MergeRequestedTables(options, *request);
}

int RunSweepCommand(const SweepOptions& options) {
    SweepOutcome outcome{};
    const Expected<SweepRequest, Problem> request = session::ReadSweepRequest(options);
    const auto plotChecked = PlotOverInput(options);
    if (!request) {
        outcome = Fail(ExitBadInput, request.error().Text);
    } else if (!plotChecked) {
        outcome = Fail(ExitBadInput, plotChecked.error().Text);
    } else if (!options.Merge.empty()) {
        outcome = MergeRequestedTables(options, *request);
    } else {
        const std::optional<LoadedParameters> base =
            LoadParameterFile(options.Params, ReportStyle::Batch);
        if (!base) return ExitFailed;
        // Before the runs, which may take long.
        const sweep::SweepDescription described =
            session::DescribeSweepRequest(*request, base->Params, 0, PSK_VERSION);
        for (const std::string& warning : sweep::SweepWarnings(described))
            io::WriteErrorLine((MessageStart + warning).c_str());
        if (options.Verbose)
            for (const std::string& line : HowTheRunsGo(described))
                io::WriteErrorLine((MessageStart + line).c_str());
        std::optional<ProgressBar> bar;
        if (isatty(STDERR_FILENO) == 1) bar.emplace(STDERR_FILENO);
        outcome = RunRequestedSweep(options, *request, base->Params, bar ? &*bar : nullptr);
        if (bar) bar->Clear();
    }
    // The table goes out when there is one, also after a figure failed.
    if (!outcome.Table.empty()) {
        const Expected<void, Problem> written = io::WriteText(STDOUT_FILENO, outcome.Table);
        if (!written) outcome = Fail(ExitFailed, "cannot write the table: " + written.error().Text);
    }
    if (!outcome.Message.empty()) io::WriteErrorLine(outcome.Message.c_str());
    return outcome.ExitCode;
}

int RunPlotCommand(const PlotOptions& options) {
    constexpr const char* PlotStart = "psk1207m plot: ";
    auto fail = [&](int code, const std::string& message) {
        io::WriteErrorLine((PlotStart + message).c_str());
        return code;
    };
    if (options.Tables.empty()) return fail(ExitBadInput, "no table (see psk1207m plot --help)");
    if (!options.Output) return fail(ExitBadInput, "no --output FILE (see psk1207m plot --help)");
    if (!sweep::FigureFormatOf(*options.Output))
        return fail(ExitBadInput, "--output " + *options.Output + ": the name must end in .png, .svg or .pdf");
    for (const std::string& path : options.Tables)
        if (io::SameFile(*options.Output, path))
            return fail(ExitBadInput, "--output " + *options.Output + " would replace the table " + path);
    std::vector<SweepTable> tables;
    for (const std::string& path : options.Tables) {
        Expected<SweepTable, Problem> table = ReadTableFile(path);
        if (!table) return fail(ExitBadInput, table.error().Text);
        tables.push_back(std::move(*table));
    }
    // The tables are checked before the file is touched.
    Expected<sweep::FigurePlan, Problem> figure =
        sweep::FigureOfTables(tables, options.Style, options.Rate);
    if (!figure) return fail(ExitBadInput, figure.error().Text);
    AtomicFile file;
    if (const auto opened = OpenFigureFile(file, *options.Output); !opened)
        return fail(ExitFailed, opened.error().Text);
    const Expected<std::string, Problem> bytes =
        DrawFigure(*figure, *sweep::FigureFormatOf(*options.Output));
    if (!bytes) return fail(ExitFailed, bytes.error().Text);
    if (const auto written = WriteFigure(file, *bytes); !written)
        return fail(ExitFailed, written.error().Text);
    return ExitOk;
}

}  // namespace psk::app
