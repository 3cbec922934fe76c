// The table of a sweep: what the sweep was, and per point the counts of
// its runs' decisions with the error rate and its 95 % interval.
//
// Format (CSV, lines end in LF):
//
//   # psk1207m 1.0.0 sweep, seed 17, runs 1000, vary PhaseLevels=2..8, parameters PhaseMode=3 ...
//     ..., rate (errors + undecided) / symbols
//   PhaseLevels,runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high,
//     undecided,failure_squares,bits,bit_errors,bit_failure_squares,bit_error_rate,...
//   2,1000,36000,35950,118,0.00466667,...,50,190,,,,,,
//   ...
//
// The comment line names the program and its version, the seed of run 0,
// the runs per point of the whole sweep (with a stopping rule the cap,
// then ", stop at N errors + undecided in blocks of 64 runs" and
// ", at least M runs" for a floor: StopRule), the varied fields with their
// ranges as given (left out without --vary), and every other field in the
// order of ParameterFields, those beyond the parameter file only when they
// are not at their default (EbN0=DB when the receiver noise is on); then
// ", decision exact" or ", decision nearest" (for several rules
// ", decisions quantised,exact", and a column decision after the varied
// fields, the rows of a point one per rule in that order), ", by subcarrier" for a
// table with a row per subcarrier, and how the rates count (RateMeaning,
// and BitRateMeaning for the nearest decision); a share of the sweep adds
// ", shard K/N" at its end. Two tables belong to the same sweep exactly when their
// comment lines agree up to the shard, and the merged table of all shares
// carries the comment line without it: the line the unsharded sweep
// writes. With a stopping rule a share runs whole points (ShareRunsPoint),
// and its rows of the others' points hold no runs. The first columns hold the varied fields'
// values, or "point" and 1 without --vary; by subcarrier the column harmonic (7 to 29) follows.
// symbols counts the symbols sent in frames 2 to 4: 36 per run, or 3 with
// SingleHarmonic set, whose subcarrier alone carries symbols (3 per run on
// a subcarrier's row); decided the symbols with a decision, errors the
// wrong ones; error_rate = (errors + undecided) / symbols and its 95 %
// interval over runs (SymbolRateOf), 6 significant digits, all three empty
// without symbols. With receiver noise the column theory follows them
// (TheoryOfRow). Then undecided, the runs' failure_squares, and the bit
// columns of the nearest decision (empty for the others), bit_theory last
// with receiver noise. A sweep with receiver noise of which some point has
// a channel field on (model/channel.h) ends in theory_approx
// (ApproxTheoryOfRow), empty where no approximation applies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/error_rate.h"
#include "model/parameters.h"
#include "model/problem.h"
#include "model/run_model.h"
#include "sweep/sweep_grid.h"

namespace psk::sweep {

// The runs r (0-based) with r mod Count == Index; {0, 1} is the whole sweep.
struct SweepShare {
    std::uint64_t Index = 0;
    std::uint64_t Count = 1;
    friend bool operator==(const SweepShare&, const SweepShare&) = default;
};
constexpr std::uint64_t MaxShareCount = 1000000000;

// How many of the runs 0..runs-1 belong to `share`.
std::uint64_t ShareRuns(std::uint64_t runs, SweepShare share);

// "K/N" with 0 <= K < N <= MaxShareCount, decimal digits only.
std::optional<SweepShare> ParseShare(std::string_view text);

// The column, in the CSV and the JSON table alike, that stands for the
// varied fields of a sweep that varies none: one point, numbered 1.
constexpr std::string_view NoFieldName = "point";

// When a point stops, given a number of failures to reach: its runs go in
// blocks of StopBlockRuns in seed order (runs 0, 1, 2, ... of seeds S, S +
// 1, ...), and it stops at the first block's end, not before MinRuns, where
// its failures (errors + undecided) reach Errors under every decision rule
// counted, or at the sweep's Runs, the cap. The counts at a block's end are
// those of whole blocks in seed order, so any number of threads stops
// every point at the same run. A block is a whole number of the lane
// kernel's batches.
constexpr std::uint64_t StopBlockRuns = 64;
constexpr std::uint64_t MaxStopErrors = 1000000000;
struct StopRule {
    std::uint64_t Errors = 0;   // 0: no rule, every point takes the sweep's runs
    std::uint64_t MinRuns = 0;  // 0: the first block's end may stop it
    friend bool operator==(const StopRule&, const StopRule&) = default;
};

// What a sweep is: everything its comment line says.
struct SweepDescription {
    std::string Version;  // of the program that ran it
    std::uint32_t Seed = 0;
    std::uint64_t Runs = 0;  // per point, of the whole sweep; with a stopping rule its cap
    StopRule Stop;
    std::vector<SweepAxis> Axes;  // the varied fields in the order given; none: one point
    // The parameters of every point but for the varied fields, which hold
    // the first point's values; the receiver noise of every point too.
    model::ModelParams Base{};
    // The rule every run is decided with, and the rules after it when the
    // sweep decides each run with several (no rule twice): the table then
    // has a row per point and rule, in this order.
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    std::vector<model::DecisionRule> MoreDecisions;
    bool BySubcarrier = false;
    SweepShare Share;

    friend bool operator==(const SweepDescription&, const SweepDescription&) = default;
};

// Every point, in order: one value per varied field (see SweepPoints).
std::vector<std::vector<int>> SweepPoints(const SweepDescription& description);

// The rules a sweep decides with: Decision, then MoreDecisions.
std::vector<model::DecisionRule> SweepDecisions(const SweepDescription& description);
// Whether it decides with several, and so has the column decision.
bool DecidesSeveral(const SweepDescription& description);
// The rules of a list "quantised,exact,nearest", each at most once, in
// the order given; nothing for a name that is no rule, a repeat or an
// empty item.
std::optional<std::vector<model::DecisionRule>> DecisionListNamed(std::string_view list);

// Whether the table has the column theory: with receiver noise.
bool HasTheoryColumn(const SweepDescription& description);
// Whether it has the column theory_approx: with receiver noise and a
// channel field on at some point.
bool HasTheoryApproxColumn(const SweepDescription& description);

// The parameters of a point.
model::ModelParams PointParameters(const SweepDescription& description,
                                   const std::vector<int>& point);

// The description's range of the field, or nullptr.
const SweepAxis* FindAxis(const SweepDescription& description, int field);

struct PointCounts {
    std::uint64_t Runs = 0;
    std::uint64_t Symbols = 0;
    std::uint64_t Decided = 0;
    std::uint64_t Errors = 0;
    std::uint64_t BitErrors = 0;  // of the decided symbols, under the nearest decision only
    // Over the runs, the sum of each run's failures (errors and undecided
    // symbols) squared, and of its bit failures counted in halves,
    // (2 bit errors + undecided log2 M)^2: what the runs' spread is worked
    // out from (RunsInterval).
    std::uint64_t FailureSquares = 0;
    std::uint64_t BitFailureSquares = 0;
    // False for counts of a table written before the squares were kept.
    bool SquaresKnown = true;

    std::uint64_t Undecided() const { return Symbols - Decided; }
    friend bool operator==(const PointCounts&, const PointCounts&) = default;
    PointCounts& operator+=(const PointCounts& other) {
        Runs += other.Runs;
        Symbols += other.Symbols;
        Decided += other.Decided;
        Errors += other.Errors;
        BitErrors += other.BitErrors;
        FailureSquares += other.FailureSquares;
        BitFailureSquares += other.BitFailureSquares;
        SquaresKnown = SquaresKnown && other.SquaresKnown;
        return *this;
    }
};

// The runs r (0-based, of the whole sweep: run r has seed Seed + r) that
// made a wrong decision, the first of them in the order of the runs.
using ErrorRunList = std::vector<std::uint64_t>;

// The most error runs a table keeps per row (--keep-error-seeds), and the
// bytes they can add to a JSON row: ", " and ten digits each, and the
// member's name.
constexpr std::uint64_t MaxKeptErrorRuns = 100;
constexpr std::uint64_t MaxErrorRunsBytes = 12 * MaxKeptErrorRuns + 20;

// The first `keep` runs of `more` and `into`, both in the order of the
// runs and without a run twice, into `into`, with `scratch` (of capacity
// at least `keep` + more.size(), as `into`'s is at least `keep`) to merge
// them in: nothing is allocated.
void KeepFirstErrorRuns(ErrorRunList& into, const ErrorRunList& more, std::uint64_t keep,
                        ErrorRunList& scratch);

// The runs of a point fall into RunGroups groups by their run number r,
// group r mod RunGroups, the same at every point and for every rule and
// share; a sweep of several rules counts each group's failures apart, so
// that a statistic of several points and rules can be worked out again
// with one group left out (the jackknife of the decisions' losses,
// sweep/decision_loss.h). Only a sweep whose losses are worked out keeps
// them (CountSweep); the others' points cost what they always did.
constexpr int RunGroups = 32;
struct RunGroupCounts {
    // RunGroups of each when kept, none otherwise.
    std::vector<std::uint64_t> Runs;
    std::vector<std::uint64_t> Failures;  // errors and undecided symbols

    bool Kept() const { return !Runs.empty(); }
    void Keep() {
        Runs.assign(RunGroups, 0);
        Failures.assign(RunGroups, 0);
    }
    friend bool operator==(const RunGroupCounts&, const RunGroupCounts&) = default;
};

// A point's counts under one rule: of all its symbols; of those of each
// subcarrier j = 1..12 at j (zero on the subcarriers that carry none) when
// the sweep counts by subcarrier; the groups of its runs, of all its
// symbols, when kept; and, where the sweep keeps them, its first runs with
// a wrong decision: ErrorRuns[0] of the whole point, ErrorRuns[j] of
// subcarrier j (by subcarrier only). A grid holds these for every point
// and rule until its table is written, so each holds only what the table
// needs.
struct SweepPointCounts {
    PointCounts Whole;
    // SubcarrierCount + 1 of them by subcarrier, none otherwise.
    std::vector<PointCounts> Subcarriers;
    RunGroupCounts Groups;
    std::vector<ErrorRunList> ErrorRuns = {};
};

struct SweepRow {
    std::vector<int> Point;  // one value per varied field; empty without one
    int Harmonic = 0;        // of a row per subcarrier; 0 on a point's row
    PointCounts Counts;
    model::DecisionRule Decision = model::DecisionRule::Quantised;  // the rule it counts
    // The first runs of the row's share with a wrong decision among the
    // row's symbols, at most the table's KeptErrorRuns.
    ErrorRunList ErrorRuns = {};
};

// Whether a point with these counts, one per decision rule counted (its
// whole counts matter), has reached the rule's failures under every rule.
// Without a rule, never.
bool StopRuleHolds(const StopRule& rule, std::span<const SweepPointCounts> perRule);
// The failures a run of these counts (with runs), one per decision rule,
// under the rule that fails least: the one that decides when the point stops.
double SlowestFailuresPerRun(std::span<const SweepPointCounts> perRule);

// The runs a point of the rule stops at when its runs fail at
// `failuresPerRun` on average under its slowest rule: the block's end where
// the failures expected reach the rule, at least MinRuns, at most `cap`;
// the cap when it fails at 0.
std::uint64_t ExpectedStopRuns(const StopRule& rule, std::uint64_t cap, double failuresPerRun);

// ExpectedStopRuns of a point of a sweep with a stopping rule at the rate
// its theory column gives (TheoryOfRow) for the rule that fails least,
// where every rule has one.
std::optional<std::uint64_t> TheoryStopRuns(const SweepDescription& description,
                                            const std::vector<int>& point);

// Whether the point numbered `index` (0-based, in the order of
// SweepPoints) is run by the share: with a stopping rule a share takes
// every Count-th point, all its runs, and its table holds the other points
// with no runs; without one every share takes every point (and its share
// of their runs).
bool ShareRunsPoint(const StopRule& rule, SweepShare share, std::uint64_t index);

struct SweepTable {
    SweepDescription Description;
    // One per point, in order; by subcarrier one per point and subcarrier
    // that carries symbols, subcarriers in ascending order.
    std::vector<SweepRow> Rows;
    // How many error runs each row keeps; 0 for none kept, as in every CSV
    // table (the JSON table alone lists them).
    std::uint64_t KeptErrorRuns = 0;
};

// How many rows a table of `description` has, counted without listing
// them: a reader compares it with what the file can hold before it builds
// anything per row.
std::uint64_t SweepRowCount(const SweepDescription& description);

// The longest row (but for its error runs, MaxErrorRunsBytes at most) and
// the longest start (comment line and header, or the JSON object up to its
// rows) of any table, in either format, and so the most bytes a table of
// any sweep takes: MaxSweepPoints() points of a row per subcarrier. A
// longer file is no table of a sweep, however whole.
constexpr std::uint64_t MaxTableRowBytes = 768;
constexpr std::uint64_t MaxTableStartBytes = 65536;
std::uint64_t MaxSweepTableBytes();

// The rows a table of `description` has, without their counts.
std::vector<SweepRow> RowKeys(const SweepDescription& description);

// The rows of a sweep with these counts, one per point and rule (the
// counts of point p under the sweep's rule k at p * rules + k, by
// subcarrier with theirs: as CountSweep gives them).
std::vector<SweepRow> SweepRows(const SweepDescription& description,
                                const std::vector<SweepPointCounts>& counts);

// One row per point, the rows per subcarrier added up (without squares:
// those of the point's runs are not the sum of its rows').
std::vector<SweepRow> PointRows(const SweepTable& table);

// The columns of a point's values, as the header names them
// ("PhaseLevels,EbN0", or "point" without varied fields), and a point's
// cells under them ("4,6.5", or "1").
std::string PointColumns(const SweepDescription& description);
std::string PointCells(const SweepDescription& description, const std::vector<int>& point);

// A rate as the table writes it: 6 significant digits ("0.00328234").
std::string FormatRate(double rate);

// The comment line without its line end, and the whole table.
std::string DescribeSweep(const SweepDescription& description);
std::string FormatSweepTable(const SweepTable& table);

// Whether the table has the bit columns filled on some row: of the nearest
// decision, the only one that chooses a symbol and so its bits.
bool HasBitCounts(const SweepDescription& description);
bool HasBitCounts(model::DecisionRule rule);

// The rate of failures, (errors + undecided) / symbols, of a row with
// symbols, and its 95 % interval over runs (RunsInterval); without the
// squares recorded the interval is the one of the widest spread the
// counts allow, every run's failures at most its symbols, which is the
// runs alone.
model::RateInterval SymbolRateOf(const PointCounts& counts);
// The bit error rate (bit errors + undecided log2 M / 2) / bits of a row
// with bits, under the nearest decision, and its interval the same way.
model::RateInterval BitRateOf(const PointCounts& counts, int levels);

// The theory of a row with the theory column: the mean over its
// subcarriers of the rate in white noise at Es/N0 times the subcarrier's
// power gain under a static echo (StaticEchoPowerGain), 1 without an echo;
// the decision's own rate, and the bit error rate for the nearest
// decision. Nothing where the theory does not apply.
struct RowTheory {
    std::optional<double> Symbol;
    std::optional<double> Bit;
};
RowTheory TheoryOfRow(const SweepDescription& description, const SweepRow& row);
// The decision's rate where a classic formula approximates the row's
// channel (ChannelApproxTail): the symbol error rate for the nearest
// decision. Nothing elsewhere.
std::optional<double> ApproxTheoryOfRow(const SweepDescription& description, const SweepRow& row);

// The columns of a row after its key, by name, and their text as the
// table writes them ("" where a column is empty): the same for CSV and
// JSON. The older layout is that of tables written before the undecided
// symbols counted: no column past theory, error_rate = errors / decided
// with its Wilson interval over symbols; it is only ever read.
enum class TableLayout { Current, Older };
// How the rates count, as the comment line (and a JSON table) says.
constexpr std::string_view RateMeaning = "(errors + undecided) / symbols";
constexpr std::string_view BitRateMeaning = "(bit errors + undecided log2 M / 2) / bits";
struct RowCell {
    std::string_view Name;
    std::string Text;
};
std::vector<std::string_view> RowColumns(const SweepDescription& description,
                                         TableLayout layout = TableLayout::Current);
std::vector<RowCell> RowCells(const SweepDescription& description, const SweepRow& row,
                              TableLayout layout = TableLayout::Current);

// The counts of a row from its cells by column name (cell(name) gives
// the text, nullopt for a column the row lacks): the counts of the
// layout, with undecided = symbols - decided and no squares for the older
// one; the bit errors under the nearest rule. Nothing when a count is not
// a whole number or disagrees.
using CellOf = std::function<std::optional<std::string>(std::string_view name)>;
std::optional<PointCounts> ReadRowCells(model::DecisionRule rule, TableLayout layout,
                                        const CellOf& cell);

// Whether the counts of a row could come from a share of this sweep.
bool RowCountsFit(const SweepDescription& description, const SweepRow& row);

// Whether the error runs of a row with fitting counts could come from a
// share of this sweep that keeps `kept` of them: runs of the share (with a
// stopping rule, of the runs the row counts) in their order, at most `kept` and no more than its errors, and as many as
// its errors need (a run errs on each of its symbols at most) up to `kept`.
bool ErrorRunsFit(const SweepDescription& description, const SweepRow& row, std::uint64_t kept);

// The table in `text`, which must be exactly what FormatSweepTable writes
// for it, with counts that fit its description. Otherwise what is wrong, in
// a few words.
model::Expected<SweepTable, model::Problem> ParseSweepTable(std::string_view text);

// A table read from a file, under the file's name as given.
struct ShareTable {
    std::string Path;
    SweepTable Table;
};

// The table of the whole sweep from the tables of all its shares, in any
// order: they must be shares of one sweep, each once, all of them.
// Otherwise what is wrong, naming the files.
model::Expected<SweepTable, model::Problem> MergeShareTables(std::vector<ShareTable> shares);

}  // namespace psk::sweep
