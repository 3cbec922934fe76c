/*
 * Carries out a fresh sweep or a merge of share tables, with both paths ending in WriteResults. A
 * run builds a SweepDescription, derives the table's rows and the engine's points from it in one
 * order, and puts the counts back by index. A merge parses the files, lets CheckShares establish
 * that they form one complete sweep, and adds their counts row by row. In both, input is checked
 * first, then the plot's file is opened, then the counts are made, and the table is printed last.
 */
#include "sweep/sweep_command.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <system_error>

#include "display/picture_file.h"
#include "model/draws.h"
#include "sweep/progress_bar.h"
#include "sweep/sweep_engine.h"
#include "sweep/sweep_plot.h"
#include "sweep/sweep_table.h"

namespace psk {

namespace {

constexpr const char* MessageStart = "psk1207m sweep: ";
constexpr std::streamsize MaxTableBytes = 1 << 20;

int Fail(std::ostream& err, int code, const std::string& message) {
    err << MessageStart << message << '\n' << std::flush;
    return code;
}

// The options must have passed CheckSweepOptions: the parsed range and share are dereferenced here
// without a test.
SweepDescription DescribeRequest(const SweepOptions& options, const ModelParams& base,
                                 std::uint32_t seed) {
    SweepDescription description;
    description.Version = PSK_VERSION;
    description.Seed = seed;
    description.Runs = options.Runs;
    description.Base = base;
    if (options.Vary) {
        const FieldRange range = *ParseFieldRange(*options.Vary);
        description.Field = range.Field;
        description.From = range.From;
        description.To = range.To;
        // The varied field of the base takes the first swept value, so the parameter file's value
        // for it leaves no trace in the description. SweepValues reads the description, so Field,
        // From and To must be set before this.
        description.Base.*ParameterFields[range.Field].Member =
            static_cast<std::int16_t>(SweepValues(description).front());
    }
    if (options.Shard) description.Share = *ParseShare(*options.Shard);
    return description;
}

// The plot's file is claimed before the runs, so that a name that cannot
// be written fails before the work is done.
class PlotOutput {
  public:
    // Without a path this succeeds and leaves file_ null, which Store and Path take to mean that
    // no plot was asked for.
    bool Open(const std::optional<std::string>& path) {
        if (!path) return true;
        file_ = std::make_unique<PictureFile>();
        return file_->Open(*path);
    }

    bool Store(const SweepTable& table) {
        if (!file_) return true;
        const auto surface = std::make_unique<Surface>();
        DrawSweepPlot(*surface, table);
        const PictureText text[] = {{"Software", "psk1207m " PSK_VERSION},
                                    {"Comment", DescribeSweep(table.Description)}};
        return file_->Store(surface->Picture(), text);
    }

    std::string Path() const { return file_ ? file_->Path() : std::string(); }

  private:
    std::unique_ptr<PictureFile> file_;
};

// The plot, then the table: nothing reaches `out` unless both are complete.
int WriteResults(const SweepTable& table, PlotOutput& plot, std::ostream& out, std::ostream& err) {
    // The text is made before the plot is stored and printed after it, so a plot that fails leaves
    // `out` untouched.
    const std::string text = FormatSweepTable(table);
    if (!plot.Store(table)) return Fail(err, ExitSweepFailed, "cannot write " + plot.Path());
    // The flush comes before the test of `out`, so that an error that shows only when buffered
    // text is written out still changes the exit code.
    out << text << std::flush;
    if (!out) return Fail(err, ExitSweepFailed, "cannot write the table");
    return 0;
}

std::optional<std::string> ReadTextFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::string text;
    text.resize(static_cast<std::size_t>(MaxTableBytes) + 1);
    // A file shorter than the request sets eofbit and failbit, which is the normal case here.
    // Hence only bad() counts as a failure, and gcount() gives the true length.
    file.read(text.data(), MaxTableBytes + 1);
    if (file.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(file.gcount()));
    return text;
}

struct Share {
    std::string Path;
    SweepTable Table;
};

// The shares must be those of one sweep, each once, all of them.
std::string CheckShares(std::vector<Share>& shares) {
    // `shares` must not be empty. Share is reset on both sides of the comparison, as it rightly
    // differs between files. That also hides the share count, which is therefore compared on its
    // own.
    SweepDescription whole = shares.front().Table.Description;
    whole.Share = {};
    for (const Share& share : shares) {
        SweepDescription description = share.Table.Description;
        description.Share = {};
        if (description != whole ||
            share.Table.Description.Share.Count != shares.front().Table.Description.Share.Count)
            return share.Path + " and " + shares.front().Path + " are shares of different sweeps";
    }
    // Sorting puts equal indices side by side for the duplicate test and index k at position k for
    // the test of gaps. The caller's vector stays in this order.
    std::sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) {
        return a.Table.Description.Share.Index < b.Table.Description.Share.Index;
    });
    const std::uint64_t count = shares.front().Table.Description.Share.Count;
    for (std::size_t i = 1; i < shares.size(); ++i) {
        if (shares[i].Table.Description.Share.Index == shares[i - 1].Table.Description.Share.Index)
            return shares[i - 1].Path + " and " + shares[i].Path + " are the same share " +
                   std::to_string(shares[i].Table.Description.Share.Index) + "/" +
                   std::to_string(count);
    }
    // With shares 0/3 and 2/3, position 1 holds index 2, so 1/3 is reported missing. With 0/3 and
    // 1/3, k = 2 is past the end and is reported by the size test.
    for (std::uint64_t k = 0; k < count; ++k) {
        if (k >= shares.size() || shares[k].Table.Description.Share.Index != k)
            return "share " + std::to_string(k) + "/" + std::to_string(count) + " is missing";
    }
    return "";
}

}  // namespace

int RunSweepCommand(const SweepOptions& options, const ModelParams& base, std::ostream& out,
                    std::ostream& err) {
    // The test is of the process's standard error, not of `err`. A caller that passes another
    // stream should use the overload with showProgress.
    return RunSweepCommand(options, base, out, err, isatty(STDERR_FILENO) == 1);
}

int RunSweepCommand(const SweepOptions& options, const ModelParams& base, std::ostream& out,
                    std::ostream& err, bool showProgress) {
    // The merge comes before the checks because it makes its own and has no use for `base`.
    if (!options.Merge.empty()) return RunMergeCommand(options, out, err);
    const std::string problem = CheckSweepOptions(options);
    if (!problem.empty()) return Fail(err, ExitSweepBadInput, problem);
    if (!ParametersAccepted(base))
        return Fail(err, ExitSweepBadInput, "the base parameters are not accepted values");

    // A seed from the clock is fixed once here, and both the table and the runs read it from the
    // description. The printed seed therefore reproduces the sweep.
    const SweepDescription description =
        DescribeRequest(options, base, options.Seed ? *options.Seed : ClockSeed());
    PlotOutput plot;
    if (!plot.Open(options.Plot))
        return Fail(err, ExitSweepFailed, "cannot create " + *options.Plot);

    SweepTable table{description, {}};
    std::vector<ModelParams> points;
    // Rows and points grow together, so index p means the same value in both, and counts[p] can be
    // put into Rows[p] below.
    for (int value : SweepValues(description)) {
        table.Rows.push_back({value, {}});
        points.push_back(PointParameters(description, value));
    }
    const SweepRuns runs{description.Runs, description.Seed, description.Share,
                         options.Jobs ? *options.Jobs : AvailableProcessors()};
    // The bar is made right before the runs because its clock starts at construction, and its rate
    // should not include the setup.
    std::optional<ProgressBar> bar;
    if (showProgress) bar.emplace(err);
    std::vector<PointCounts> counts;
    try {
        counts = RunSweep(points, runs, bar ? &*bar : nullptr);
    } catch (const std::system_error&) {
        // The bar goes first, or the message would be written onto the end of its line.
        if (bar) bar->Clear();
        return Fail(err, ExitSweepFailed,
                    "cannot start " + std::to_string(runs.Jobs) + " threads (try fewer --jobs)");
    }
    // `out` and `err` may be the same terminal, so the bar is blanked before the table is printed.
    if (bar) bar->Clear();
    for (std::size_t p = 0; p < counts.size(); ++p)
        table.Rows[p].Counts = counts[p];
    return WriteResults(table, plot, out, err);
}

// Checks the options itself, so it can be called directly as well as through RunSweepCommand. An
// empty list is refused here because CheckShares and the code after it use shares.front().
int RunMergeCommand(const SweepOptions& options, std::ostream& out, std::ostream& err) {
    const std::string problem = CheckSweepOptions(options);
    if (!problem.empty()) return Fail(err, ExitSweepBadInput, problem);
    if (options.Merge.empty()) return Fail(err, ExitSweepBadInput, "--merge: no file");

    std::vector<Share> shares;
    for (const std::string& path : options.Merge) {
        const std::optional<std::string> text = ReadTextFile(path);
        if (!text) return Fail(err, ExitSweepBadInput, "--merge " + path + ": cannot read it");
        std::string error;
        std::optional<SweepTable> table = ParseSweepTable(*text, error);
        if (!table)
            return Fail(err, ExitSweepBadInput,
                        "--merge " + path + ": not the table of a sweep or a share (" + error +
                            ")");
        shares.push_back({path, std::move(*table)});
    }
    const std::string mismatch = CheckShares(shares);
    if (!mismatch.empty()) return Fail(err, ExitSweepBadInput, "--merge: " + mismatch);

    PlotOutput plot;
    if (!plot.Open(options.Plot))
        return Fail(err, ExitSweepFailed, "cannot create " + *options.Plot);
    // The first share supplies the description and the rows' values. Its Share is reset so that
    // the result is labelled as a whole sweep, and its counts are replaced by the sums.
    SweepTable whole = shares.front().Table;
    whole.Description.Share = {};
    // Using p on each share relies on equal descriptions giving the same rows in the same order,
    // so CheckShares must have passed. Errors and decisions are added as counts, so no rates are
    // averaged.
    for (std::size_t p = 0; p < whole.Rows.size(); ++p) {
        PointCounts sum;
        for (const Share& share : shares)
            sum += share.Table.Rows[p].Counts;
        whole.Rows[p].Counts = sum;
    }
    return WriteResults(whole, plot, out, err);
}

}  // namespace psk
