#include "app/sweep_command.h"

#include <unistd.h>

#include <memory>
#include <optional>
#include <system_error>

#include "app/exit_codes.h"
#include "app/parameter_loading.h"
#include "app/progress_bar.h"
#include "app/version.h"
#include "io/atomic_file.h"
#include "io/console.h"
#include "io/file_reading.h"
#include "io/png_file.h"
#include "io/system_facts.h"
#include "model/error_rate.h"
#include "model/receiver_noise.h"
#include "render/rate_plot.h"
#include "sweep/sweep_table.h"

namespace psk {

namespace {

constexpr const char* MessageStart = "psk1207m sweep: ";
// Far beyond any table of a sweep.
constexpr std::size_t MaxTableBytes = std::size_t{1} << 20;

SweepOutcome Fail(int code, const std::string& message) {
    return {code, "", MessageStart + message};
}

// What the plot shows of a sweep's table.
RatePlot PlotOf(const SweepTable& table) {
    const SweepDescription& description = table.Description;
    RatePlot plot;
    plot.Title = description.Field != NoSweepField
                     ? "psk1207m sweep: error rate against " +
                           std::string(SweepFieldName(description.Field))
                     : std::string("psk1207m sweep: error rate");
    plot.RunsLine = std::to_string(description.Runs) + " runs per point, seed " +
                    std::to_string(description.Seed);
    if (description.Share.Count > 1)
        plot.RunsLine += ", share " + std::to_string(description.Share.Index) + "/" +
                         std::to_string(description.Share.Count);
    // Both on the lines above the parameters, which may take two lines.
    if (description.Field != EbN0SweepField && ReceiverNoiseOn(description.Base))
        plot.RunsLine += ", EbN0 " + FormatEbN0(description.Base.EbN0Tenths) + " dB";
    if (description.Decision == DecisionRule::Exact) plot.Title += " (exact decision)";
    for (int i = 0; i < ParameterCount; ++i) {
        if (i == description.Field) continue;
        const ParameterField& field = ParameterFields[i];
        plot.Fixed.push_back(std::string(field.Name) + "=" +
                             std::to_string(description.Base.*field.Member));
    }
    plot.AxisName = description.Field == EbN0SweepField ? "EbN0 / dB" : SweepFieldName(description.Field);
    // EbN0 steps through whole dB: the axis shows dB.
    const int axisUnit = description.Field == EbN0SweepField ? 10 : 1;
    for (const SweepRow& row : PointRows(table)) {
        plot.Points.push_back({row.Value / axisUnit, row.Counts.Errors, row.Counts.Decided});
        if (description.Field == EbN0SweepField)
            plot.Theory.push_back(TheoryErrorRate(PointParameters(description, row.Value)));
    }
    return plot;
}

// The plot's file is claimed before the runs, so that a name that cannot
// be written fails before the work is done.
class PlotFile {
  public:
    bool Open(const std::optional<std::string>& path) {
        if (!path) return true;
        file_ = std::make_unique<AtomicFile>();
        return file_->Open(*path).has_value();
    }

    bool Store(const SweepTable& table) {
        if (!file_) return true;
        const auto surface = std::make_unique<Surface>();
        DrawRatePlot(*surface, PlotOf(table));
        const PictureText text[] = {{"Software", "psk1207m " PSK_VERSION},
                                    {"Comment", DescribeSweep(table.Description)}};
        return WritePng(file_->Stream(), surface->Picture(), text) && file_->Replace();
    }

    std::string Path() const { return file_ ? file_->Path() : std::string(); }

  private:
    std::unique_ptr<AtomicFile> file_;
};

// The plot must not replace an input: the parameter file, or a table to
// merge. Empty, or the problem.
std::string PlotOverInput(const SweepOptions& options) {
    if (!options.Plot) return "";
    const std::string& plot = *options.Plot;
    if (options.Merge.empty() && SameFile(plot, options.Params))
        return "--plot " + plot + " would replace the parameter file " + options.Params;
    for (const std::string& table : options.Merge)
        if (SameFile(plot, table)) return "--plot " + plot + " would replace the table " + table;
    return "";
}

// The plot, then the table: the table is only handed on once both are
// complete.
SweepOutcome Finish(const SweepTable& table, PlotFile& plot) {
    std::string text = FormatSweepTable(table);
    if (!plot.Store(table)) return Fail(ExitFailed, "cannot write " + plot.Path());
    return {ExitOk, std::move(text), ""};
}

}  // namespace

SweepOutcome RunSweepRequest(const SweepOptions& options, const ModelParams& base,
                             SweepProgress* progress) {
    if (!options.Merge.empty()) return RunMergeRequest(options);
    const std::string problem = CheckSweepOptions(options);
    if (!problem.empty()) return Fail(ExitBadInput, problem);
    if (!ParametersAccepted(base))
        return Fail(ExitBadInput, "the base parameters are not accepted values");

    const SweepDescription description = DescribeSweepRequest(
        options, base, options.Seed ? *options.Seed : ClockSeed(), PSK_VERSION);
    PlotFile plot;
    if (!plot.Open(options.Plot)) return Fail(ExitFailed, "cannot create " + *options.Plot);

    std::vector<ModelParams> points;
    for (int value : SweepValues(description))
        points.push_back(PointParameters(description, value));
    const SweepRuns runs{description.Runs, description.Seed, description.Share,
                         options.Jobs ? *options.Jobs : AvailableProcessors(),
                         description.Decision};
    std::vector<SweepPointCounts> counts;
    try {
        counts = CountSweepRuns(points, runs, progress);
    } catch (const std::system_error&) {
        return Fail(ExitFailed,
                    "cannot start " + std::to_string(runs.Jobs) + " threads (try fewer --jobs)");
    }
    return Finish({description, SweepRows(description, counts)}, plot);
}

SweepOutcome RunMergeRequest(const SweepOptions& options) {
    const std::string problem = CheckSweepOptions(options);
    if (!problem.empty()) return Fail(ExitBadInput, problem);
    if (options.Merge.empty()) return Fail(ExitBadInput, "--merge: no file");

    std::vector<ShareTable> shares;
    for (const std::string& path : options.Merge) {
        // Read as the parameter file is: only a regular file, and no more
        // than any table can hold.
        const auto file = ReadWholeFile(path, MaxTableBytes);
        if (!file)
            return Fail(ExitBadInput,
                        "--merge " + path + ": cannot read it: " + Describe(file.error()));
        auto table = ParseSweepTable(file->Bytes);
        if (!table || file->Truncated)
            return Fail(ExitBadInput, "--merge " + path +
                                          ": not the table of a sweep or a share (" +
                                          (table ? std::string("longer than any table")
                                                 : table.error()) +
                                          ")");
        if (options.BySubcarrier && !table->Description.BySubcarrier)
            return Fail(ExitBadInput, "--by-subcarrier: " + path +
                                          " has no rows per subcarrier (its sweep was run "
                                          "without --by-subcarrier)");
        shares.push_back({path, std::move(*table)});
    }
    auto whole = MergeShareTables(std::move(shares));
    if (!whole) return Fail(ExitBadInput, "--merge: " + whole.error());

    PlotFile plot;
    if (!plot.Open(options.Plot)) return Fail(ExitFailed, "cannot create " + *options.Plot);
    return Finish(*whole, plot);
}

int RunSweepCommand(const SweepOptions& options) {
    SweepOutcome outcome{};
    std::string problem = CheckSweepOptions(options);
    if (problem.empty()) problem = PlotOverInput(options);
    if (!problem.empty()) {
        outcome = Fail(ExitBadInput, problem);
    } else if (!options.Merge.empty()) {
        outcome = RunMergeRequest(options);
    } else {
        const std::optional<LoadedParameters> base =
            LoadParameterFile(options.Params, ReportStyle::Batch);
        if (!base) return ExitFailed;
        // Before the runs, which may take long.
        for (const std::string& warning :
             SweepWarnings(DescribeSweepRequest(options, base->Params, 0, PSK_VERSION)))
            WriteErrorLine((MessageStart + warning).c_str());
        std::optional<ProgressBar> bar;
        if (isatty(STDERR_FILENO) == 1) bar.emplace(STDERR_FILENO);
        outcome = RunSweepRequest(options, base->Params, bar ? &*bar : nullptr);
        if (bar) bar->Clear();
    }
    if (outcome.ExitCode == ExitOk && !WriteText(STDOUT_FILENO, outcome.Table))
        outcome = Fail(ExitFailed, "cannot write the table");
    if (!outcome.Message.empty()) WriteErrorLine(outcome.Message.c_str());
    return outcome.ExitCode;
}

}  // namespace psk
