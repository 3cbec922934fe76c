/*
 * Turns a sweep and its counts into a text table, reads such a table back and merges the tables of
 * its shares. The description in the comment line decides everything but the counts: RowKeys
 * derives from it which rows there are and in what order, and the writer, the reader and the merge
 * go by that order. ParseSweepTable takes just the counts from the cells, writes the table anew
 * from them and demands the same bytes. Further helpers give the theory beside a row, estimate the
 * runs a stopping rule needs and check that counts fit the sweep.
 */
#include "sweep/sweep_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "model/channel.h"
#include "model/decision_theory.h"
#include "model/error_rate.h"

#include "model/run_model.h"
#include "sweep/sweep_options.h"

namespace psk::sweep {

using model::DecisionRule;
using model::Fail;
using model::ProblemKind;

namespace {

// These pieces of the comment line serve both ReadComment and DescribeSweepIn. A change here keeps
// the two in step but makes tables already written unreadable.
constexpr std::string_view CommentStart = "# psk1207m ";
// The cell of a sweep without axes: its one point still needs a first column, which has the
// heading NoFieldName.
constexpr int NoFieldValue = 1;
// How the rates count, in the comment line; tables written before they
// said so count error_rate as errors / decided (TableLayout::Older).
constexpr std::string_view RateNote = ", rate ";
constexpr std::string_view BitRateNote = ", bit rate ";
constexpr std::string_view StopNote = ", stop at ";
constexpr std::string_view StopFailures = " errors + undecided in blocks of ";

// Reads a line piece by piece; every step fails without moving on.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    // substr stops at the end of the text, so a rest shorter than the literal compares unequal and
    // nothing is read past the end.
    bool Literal(std::string_view literal) {
        if (text_.substr(0, literal.size()) != literal) return false;
        text_.remove_prefix(literal.size());
        return true;
    }

    // Decimal digits only, at least one, at most `maxDigits`, value <= max.
    bool Number(std::uint64_t& value, std::uint64_t max, int maxDigits = 20) {
        std::size_t n = 0;
        std::uint64_t v = 0;
        while (n < text_.size() && text_[n] >= '0' && text_[n] <= '9') {
            const std::uint64_t digit = static_cast<std::uint64_t>(text_[n] - '0');
            // Tested before multiplying, so v cannot wrap. With max 4096 and v = 409, digit 6
            // gives (4096 - 6) / 10 = 409 and passes, digit 7 gives 408 and is refused. Leading
            // zeros count towards maxDigits.
            if (static_cast<int>(n) == maxDigits || v > (max - digit) / 10) return false;
            v = 10 * v + digit;
            ++n;
        }
        if (n == 0) return false;
        value = v;
        text_.remove_prefix(n);
        return true;
    }

    // Up to (not including) the next blank, or to the end: a list's commas
    // have none after them, the line's own ", " one.
    std::string_view Word() {
        const std::size_t end = std::min(text_.find(' '), text_.size());
        // From "exact,nearest, by subcarrier" this takes "exact,nearest" and leaves ", by
        // subcarrier" for the next Literal. A comma at the very end of the text stays in the word.
        std::size_t cut = end;
        if (end > 0 && end < text_.size() && text_[end - 1] == ',') cut = end - 1;
        const std::string_view piece = text_.substr(0, cut);
        text_.remove_prefix(cut);
        return piece;
    }

    // Up to (not including) the first `stop`, or to the end.
    std::string_view Until(char stop) {
        const std::size_t end = std::min(text_.find(stop), text_.size());
        const std::string_view piece = text_.substr(0, end);
        text_.remove_prefix(end);
        return piece;
    }

    bool AtEnd() const { return text_.empty(); }

  private:
    // The part not read yet. Pieces handed out are views of the caller's text, which must outlive
    // them.
    std::string_view text_;
};

// Index < Count also rules out a count of 0. What follows the share is left to the caller. "0/1"
// is read here, but a table that says it fails later, because DescribeSweepIn writes no shard for
// a count of 1.
std::optional<SweepShare> ReadShare(Cursor& cursor) {
    SweepShare share;
    if (!cursor.Number(share.Index, MaxShareCount) || !cursor.Literal("/") ||
        !cursor.Number(share.Count, MaxShareCount) || share.Index >= share.Count)
        return std::nullopt;
    return share;
}

// The rule after ", stop at ": "N errors + undecided in blocks of B runs",
// then ", at least M runs" when a floor was given; B is this program's.
bool ReadStopRule(Cursor& cursor, SweepDescription& description) {
    // Filled in place: after a failure the description is half written, and ReadComment drops it.
    StopRule& rule = description.Stop;
    std::uint64_t block = 0;
    // A table made with another block size is refused, since RunsFit judges the runs of a row by
    // multiples of StopBlockRuns.
    if (!cursor.Number(rule.Errors, MaxStopErrors) || rule.Errors == 0 ||
        !cursor.Literal(StopFailures) || !cursor.Number(block, MaxSweepRuns) ||
        block != StopBlockRuns || !cursor.Literal(" runs"))
        return false;
    if (cursor.Literal(", at least ")) {
        // The writer leaves out a floor of 0, so a written 0 is refused.
        if (!cursor.Number(rule.MinRuns, description.Runs) || rule.MinRuns == 0 ||
            !cursor.Literal(" runs"))
            return false;
    }
    return true;
}

// The parameters after "parameters " in the comment line: every field but
// the varied ones, in table order; a field beyond the parameter file only
// when it differs from its default.
bool ReadCommentParameters(Cursor& cursor, SweepDescription& description) {
    bool first = true;
    for (int i = 0; i < model::FieldCount; ++i) {
        if (FindAxis(description, i)) continue;
        const model::ParameterField& field = model::ParameterFields[i];
        const bool named = (first || cursor.Literal(" ")) && cursor.Literal(field.Name) &&
                           cursor.Literal("=");
        if (!named) {
            // The writer names a field of the parameter file whatever its value, so one that is
            // absent makes the line wrong. Other fields may be absent, which stands for their
            // default.
            if (field.FileLine != 0) return false;
            continue;
        }
        const std::optional<int> value = field.Parse(cursor.Word());
        if (!value || !field.AcceptsOn(*value)) return false;
        model::SetFieldValue(description.Base, i, *value);
        first = false;
    }
    return true;
}

// The axes after "vary ": FIELD=RANGE, space-separated, each field once.
bool ReadTableAxes(Cursor& cursor, SweepDescription& description) {
    do {
        // A field on two axes would have two values at one point, so a repeat is refused. The
        // number of axes is tested before the new one is added and so stays within MaxSweepAxes.
        const model::Expected<SweepAxis, model::Problem> axis = ParseSweepAxis(cursor.Word());
        if (!axis || FindAxis(description, axis->Field) ||
            description.Axes.size() == MaxSweepAxes)
            return false;
        description.Axes.push_back(*axis);
    } while (cursor.Literal(" "));
    return true;
}

// The version is the comment line's one free text, copied into the
// merged table and the plot: printable ASCII only, so that no control
// byte or NUL travels from a table into a terminal or a picture's text.
bool PrintableWord(std::string_view text) {
    // Works whether char is signed or not: a byte from 0x80 up is either negative and fails the
    // first test, or large and fails the second. The blank is excluded too.
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The comment line; `layout` is the older one when it does not say how the
// rate counts.
std::optional<SweepDescription> ReadComment(std::string_view line, TableLayout& layout) {
    // The pieces are read in the order in which DescribeSweepIn writes them, an optional one by
    // trying its literal. A new piece needs the same place in both methods.
    Cursor cursor(line);
    SweepDescription description;
    std::uint64_t seed = 0;
    if (!cursor.Literal(CommentStart)) return std::nullopt;
    description.Version = std::string(cursor.Until(' '));
    if (description.Version.empty() || !PrintableWord(description.Version) ||
        !cursor.Literal(" sweep, seed ") || !cursor.Number(seed, UINT32_MAX) ||
        !cursor.Literal(", runs ") || !cursor.Number(description.Runs, MaxSweepRuns) ||
        description.Runs == 0)
        return std::nullopt;
    // Loses nothing, since Number has already held the seed to UINT32_MAX.
    description.Seed = static_cast<std::uint32_t>(seed);
    if (cursor.Literal(StopNote) && !ReadStopRule(cursor, description)) return std::nullopt;
    // The axes must be known before the parameters are read: ReadCommentParameters skips the
    // varied fields and finds them through FindAxis.
    if (cursor.Literal(", vary ") && !ReadTableAxes(cursor, description)) return std::nullopt;
    if (!cursor.Literal(", parameters ") || !ReadCommentParameters(cursor, description))
        return std::nullopt;
    // ", decision exact" cannot match the start of ", decisions exact", where an "s" stands in
    // place of the blank. When none of the three forms follows, the description keeps its default
    // decision.
    if (cursor.Literal(", decision exact")) description.Decision = DecisionRule::Exact;
    else if (cursor.Literal(", decision nearest")) description.Decision = DecisionRule::Nearest;
    else if (cursor.Literal(", decisions ")) {
        const std::optional<std::vector<DecisionRule>> rules = DecisionListNamed(cursor.Word());
        // A list of one rule is refused, because the writer uses ", decision " for a single one.
        if (!rules || rules->size() < 2) return std::nullopt;
        description.Decision = rules->front();
        description.MoreDecisions.assign(rules->begin() + 1, rules->end());
    }
    if (cursor.Literal(", by subcarrier")) description.BySubcarrier = true;
    // The layout found here goes back to ParseSweepTable, which needs it for the header, for the
    // cells and for writing the table out again.
    layout = cursor.Literal(RateNote) ? TableLayout::Current : TableLayout::Older;
    if (layout == TableLayout::Current && !cursor.Literal(RateMeaning)) return std::nullopt;
    // The nearest decision came with the note, and the bits with it.
    if (HasBitCounts(description) && (layout == TableLayout::Older ||
                                      !cursor.Literal(BitRateNote) ||
                                      !cursor.Literal(BitRateMeaning)))
        return std::nullopt;
    if (cursor.Literal(", shard ")) {
        const std::optional<SweepShare> share = ReadShare(cursor);
        if (!share) return std::nullopt;
        description.Share = *share;
    }
    if (!cursor.AtEnd()) return std::nullopt;

    // The varied fields are not among the line's parameters, so the base takes their values from
    // the first point. HasTheoryColumn looks at the base alone and depends on this.
    description.Base = PointParameters(description, FirstSweepPoint(description.Axes));
    return description;
}

// The key columns come first, in the order of RowKey, then the count and rate columns of
// RowColumns. ParseSweepTable compares a table's second line with this text.
std::string HeaderLine(const SweepDescription& description, TableLayout layout) {
    std::string line = PointColumns(description);
    if (DecidesSeveral(description)) line += ",decision";
    if (description.BySubcarrier) line += ",harmonic";
    for (const std::string_view column : RowColumns(description, layout)) {
        line += ',';
        line += column;
    }
    return line;
}

// The first columns of a row: the values, and by subcarrier the harmonic.
std::string RowKey(const SweepDescription& description, const SweepRow& row) {
    // The key ends in a comma so that it matches whole cells: "1," does not match a line that
    // starts with "12,".
    std::string key = PointCells(description, row.Point) + ",";
    if (DecidesSeveral(description)) key += std::string(DecisionName(row.Decision)) + ",";
    // Harmonic 0 marks a row for the whole point, which has no harmonic column.
    if (row.Harmonic != 0) key += std::to_string(row.Harmonic) + ",";
    return key;
}

// The cells of a row after its key, split at the commas.
std::vector<std::string_view> SplitCells(std::string_view text) {
    std::vector<std::string_view> cells;
    for (;;) {
        const std::size_t comma = text.find(',');
        // At the last comma substr gets npos and takes the rest. The result therefore holds at
        // least one cell, and empty cells are kept: "a,,b" gives three, "a," gives two.
        cells.push_back(text.substr(0, comma));
        if (comma == std::string_view::npos) return cells;
        text.remove_prefix(comma + 1);
    }
}

// A whole number of decimal digits, nothing else.
std::optional<std::uint64_t> WholeCell(const std::optional<std::string>& text) {
    // An absent cell and an empty one both give nothing, as Number needs at least one digit.
    if (!text) return std::nullopt;
    Cursor cursor(*text);
    std::uint64_t value = 0;
    if (!cursor.Number(value, UINT64_MAX) || !cursor.AtEnd()) return std::nullopt;
    return value;
}

// The counts of a row: key, then the cells of the layout's columns. What
// is not a count is checked when the whole table is written out again.
std::optional<PointCounts> ReadRowCounts(const SweepDescription& description, DecisionRule rule,
                                         TableLayout layout, std::string_view line,
                                         const std::string& key) {
    Cursor cursor(line);
    // The match also ensures that the line is at least as long as the key, without which the
    // substr below would throw.
    if (!cursor.Literal(key)) return std::nullopt;
    const std::vector<std::string_view> columns = RowColumns(description, layout);
    const std::vector<std::string_view> cells = SplitCells(line.substr(key.size()));
    // The lookup below uses a column's position as the index of its cell, so the two lists must
    // have the same length.
    if (cells.size() != columns.size()) return std::nullopt;
    return ReadRowCells(rule, layout,
                        [&](std::string_view name) -> std::optional<std::string> {
                            for (std::size_t i = 0; i < columns.size(); ++i)
                                if (columns[i] == name) return std::string(cells[i]);
                            return std::nullopt;
                        });
}

// No rate is an empty cell, which keeps it apart from a rate of 0.
std::string Cell(const std::optional<double>& rate) {
    return rate ? FormatRate(*rate) : std::string();
}

std::string_view NextLine(std::string_view& text) {
    // A last line without its line end is still returned here and is refused later by the byte
    // comparison in ParseSweepTable. A '\r' stays part of the line.
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
        const std::string_view line = text;
        text = {};
        return line;
    }
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    return line;
}

std::string LineError(std::size_t number, const char* what) {
    return "line " + std::to_string(number) + ": " + what;
}

}  // namespace

std::string PointColumns(const SweepDescription& description) {
    std::string line;
    for (const SweepAxis& axis : description.Axes)
        line += std::string(line.empty() ? "" : ",") + SweepFieldName(axis.Field);
    return description.Axes.empty() ? std::string(NoFieldName) : line;
}

// point holds one value per axis, in the order of the axes.
std::string PointCells(const SweepDescription& description, const std::vector<int>& point) {
    std::string cells;
    for (std::size_t a = 0; a < description.Axes.size(); ++a)
        cells += (a == 0 ? "" : ",") + FormatSweepFieldValue(description.Axes[a].Field, point[a]);
    return description.Axes.empty() ? std::to_string(NoFieldValue) : cells;
}

std::string FormatRate(double rate) {
    char text[32];
    // Six significant digits: 0.000123456789 becomes "0.000123457" and 0.00001 becomes "1e-05".
    // Reading a table compares this text byte for byte, so another format would make existing
    // tables fail.
    std::snprintf(text, sizeof text, "%.6g", rate);
    return text;
}

std::uint64_t ShareRuns(std::uint64_t runs, SweepShare share) {
    // Counts the runs r below `runs` with r % Count == Index. For 10 runs, share 1/4 gets (10 - 1
    // - 1) / 4 + 1 = 3, the runs 1, 5 and 9. The test in front gives 0 to a share whose index lies
    // past the last run and keeps the unsigned subtraction from wrapping.
    return runs > share.Index ? (runs - share.Index - 1) / share.Count + 1 : 0;
}

std::optional<SweepShare> ParseShare(std::string_view text) {
    Cursor cursor(text);
    const std::optional<SweepShare> share = ReadShare(cursor);
    // ReadShare stops after the count, so "1/4x" is refused here.
    if (!share || !cursor.AtEnd()) return std::nullopt;
    return share;
}


bool HasTheoryColumn(const SweepDescription& description) {
    // Decided once for the table from the base, so that its rows have the same columns. A row
    // whose own point has no receiver noise gets an empty cell from TheoryOfRow.
    return model::ReceiverNoiseOn(description.Base);
}

bool HasTheoryApproxColumn(const SweepDescription& description) {
    if (!HasTheoryColumn(description)) return false;
    // A point is on when one of the channel's fields is, and each field
    // takes its values from the base or from one axis: every axis's values
    // beside the first point's others find every point that is on.
    std::vector<int> point;
    for (const SweepAxis& axis : description.Axes)
        point.push_back(axis.Values.front());
    if (model::ChannelOn(PointParameters(description, point))) return true;
    // Changing one axis at a time costs the sum of the axis lengths, not their product: axes of 10
    // and 20 values need at most 1 + 30 tests in place of 200.
    for (std::size_t a = 0; a < description.Axes.size(); ++a) {
        std::vector<int> other = point;
        for (const int value : description.Axes[a].Values) {
            other[a] = value;
            if (model::ChannelOn(PointParameters(description, other))) return true;
        }
    }
    return false;
}

bool HasBitCounts(DecisionRule rule) {
    // Under the other rules the bit cells are empty, and BitErrorsFit demands that their bit
    // counts are 0.
    return rule == DecisionRule::Nearest;
}

bool HasBitCounts(const SweepDescription& description) {
    const std::vector<DecisionRule> rules = SweepDecisions(description);
    return std::any_of(rules.begin(), rules.end(),
                       [](DecisionRule rule) { return HasBitCounts(rule); });
}

std::vector<DecisionRule> SweepDecisions(const SweepDescription& description) {
    // Decision comes first, then MoreDecisions in their order. RowKeys lists the rows of a point
    // in this order, and SweepRows uses a rule's position here as an index into the counts.
    std::vector<DecisionRule> rules = {description.Decision};
    rules.insert(rules.end(), description.MoreDecisions.begin(), description.MoreDecisions.end());
    return rules;
}

bool DecidesSeveral(const SweepDescription& description) {
    return !description.MoreDecisions.empty();
}

std::optional<std::vector<DecisionRule>> DecisionListNamed(std::string_view list) {
    std::vector<DecisionRule> rules;
    for (const std::string_view name : SplitCells(list)) {
        const std::optional<DecisionRule> rule = model::DecisionNamed(name);
        // A rule named twice is refused: RowKey tells the rows of a point apart by the rule's
        // name, and SweepRows looks up a rule by its first position.
        if (!rule || std::find(rules.begin(), rules.end(), *rule) != rules.end())
            return std::nullopt;
        rules.push_back(*rule);
    }
    return rules;
}

model::RateInterval SymbolRateOf(const PointCounts& counts) {
    // Needs Runs above 0; RowCells calls this when there are symbols. RowCountsFit demands that
    // Symbols is a whole multiple of Runs, so for such counts the division is exact.
    const int perRun = static_cast<int>(counts.Symbols / counts.Runs);
    // An undecided symbol fails like a wrong one: 5 errors and 3 undecided are 8 failures. With 11
    // symbols per run and unknown squares, the bound below is 8 * 11 = 88.
    const double failures = static_cast<double>(counts.Errors + counts.Undecided());
    // Every run's failures at most its symbols: the sum of their squares
    // at most perRun times their sum, the widest spread there can be.
    const double squares =
        counts.SquaresKnown ? static_cast<double>(counts.FailureSquares) : failures * perRun;
    return model::RunsInterval(failures, squares, counts.Runs, perRun);
}

model::RateInterval BitRateOf(const PointCounts& counts, int levels) {
    const int bits = model::BitsPerSymbol(levels);
    const int perRun = static_cast<int>(counts.Symbols / counts.Runs) * bits;
    // Counted in halves of a bit: an undecided symbol costs half its bits.
    const double halves = 2 * static_cast<double>(counts.BitErrors) +
                          static_cast<double>(counts.Undecided()) * bits;
    // With 2 bits per symbol, 3 wrong bits and 1 undecided symbol give 2 * 3 + 1 * 2 = 8 halves,
    // so 4 failed bits.
    const double failures = halves / 2;
    // BitFailureSquares is summed in half bits, and a number twice as large has a square four
    // times as large, hence the division by 4. Without squares the widest spread is taken, as in
    // SymbolRateOf.
    const double squares = counts.SquaresKnown ? static_cast<double>(counts.BitFailureSquares) / 4
                                               : failures * perRun;
    return model::RunsInterval(failures, squares, counts.Runs, perRun);
}

// Takes one of three ways: with a channel on, the channel's phase error tail; without an echo, the
// rate at Es/N0; with an echo, the mean over the subcarriers of the row. An empty result means
// that no theory applies, and its cells are left empty.
RowTheory TheoryOfRow(const SweepDescription& description, const SweepRow& row) {
    const model::ModelParams params = PointParameters(description, row.Point);
    if (!model::ReceiverNoiseOn(params)) return {};
    const int levels = params.PhaseLevels;
    const double esn0 = model::ReceiverEsN0(params);
    const bool nearest = HasBitCounts(row.Decision);
    // Worked out for the nearest decision alone; for the other rules the zeros are not read.
    const std::array<double, model::MaxPhaseLevels> sent =
        nearest ? model::SentStepProbabilities(params)
                : std::array<double, model::MaxPhaseLevels>{};
    // The second rate is a filler 0 unless the rule is the nearest one. `result` below drops it
    // then, so that the bit rate stays absent and does not read as 0.
    const auto at = [&](double ratio) -> std::pair<double, double> {
        if (!nearest) return {model::DifferentialErrorRate(levels, ratio), 0};
        const model::NearestTheory theory = model::NearestDecisionTheory(levels, ratio, sent);
        return {theory.SymbolErrorRate, theory.BitErrorRate};
    };
    const auto result = [&](std::pair<double, double> rates) {
        RowTheory theory{rates.first, std::nullopt};
        if (nearest) theory.Bit = rates.second;
        return theory;
    };
    // A channel's theory holds only for block fading alone, over its tail.
    if (model::ChannelOn(params)) {
        const std::optional<model::PhaseErrorTail> tail = model::ChannelTheoryTail(params);
        if (!tail) return {};
        if (!nearest) return result({model::ToleranceErrorRate(levels, *tail), 0});
        const model::NearestTheory theory = model::NearestDecisionTheory(levels, *tail, sent);
        return result({theory.SymbolErrorRate, theory.BitErrorRate});
    }
    // Without an echo every subcarrier has the theory at Es/N0 itself.
    if (params.EchoGain == 0) {
        // Asked here just for whether a gain exists; its value is not used. Without one the row
        // has no theory.
        if (!model::StaticEchoPowerGain(params, model::FirstHarmonic)) return {};
        return result(at(esn0));
    }
    // The mean is taken of the error rates and not of the gains, because the rate does not fall in
    // proportion to Es/N0. The subcarriers weigh the same, since each that carries symbols has the
    // same number per run.
    std::pair<double, double> sum{0, 0};
    int counted = 0;
    for (int j = 1; j <= model::SubcarrierCount; ++j) {
        const int h = model::HarmonicOf(j);
        if (!model::CarriesSymbols(params, j) || (row.Harmonic != 0 && h != row.Harmonic)) continue;
        const std::optional<double> gain = model::StaticEchoPowerGain(params, h);
        // One subcarrier without a gain leaves the whole row without theory; a mean over the
        // others would describe fewer symbols than the row counts.
        if (!gain) return {};
        const std::pair<double, double> rates = at(*gain * esn0);
        sum.first += rates.first;
        sum.second += rates.second;
        ++counted;
    }
    // Guards the division below when no subcarrier matched the row.
    if (counted == 0) return {};
    return result({sum.first / counted, sum.second / counted});
}

std::optional<double> ApproxTheoryOfRow(const SweepDescription& description, const SweepRow& row) {
    const model::ModelParams params = PointParameters(description, row.Point);
    // Follows TheoryOfRow's split by rule, but with the approximate tail. The table has no bit
    // column for it, so the nearest decision gives its symbol rate alone.
    const std::optional<model::PhaseErrorTail> tail = model::ChannelApproxTail(params);
    if (!tail) return std::nullopt;
    if (!HasBitCounts(row.Decision))
        return model::ToleranceErrorRate(params.PhaseLevels, *tail);
    return model::NearestDecisionTheory(params.PhaseLevels, *tail,
                                        model::SentStepProbabilities(params))
        .SymbolErrorRate;
}

// The order must be that of RowCells: FormatTable writes the cells without looking at their names,
// while ReadRowCounts finds a cell by the position of its name in this list.
std::vector<std::string_view> RowColumns(const SweepDescription& description, TableLayout layout) {
    std::vector<std::string_view> columns = {"runs",       "symbols",        "decided",
                                             "errors",     "error_rate",     "error_rate_low",
                                             "error_rate_high"};
    const bool theory = HasTheoryColumn(description);
    if (theory) columns.push_back("theory");
    // The older columns are a prefix of the current ones; what the current layout adds comes after
    // them.
    if (layout == TableLayout::Older) return columns;
    for (const std::string_view column :
         {"undecided", "failure_squares", "bits", "bit_errors", "bit_failure_squares",
          "bit_error_rate", "bit_error_rate_low", "bit_error_rate_high"})
        columns.push_back(column);
    if (theory) columns.push_back("bit_theory");
    if (HasTheoryApproxColumn(description)) columns.push_back("theory_approx");
    return columns;
}

std::vector<RowCell> RowCells(const SweepDescription& description, const SweepRow& row,
                              TableLayout layout) {
    const PointCounts& c = row.Counts;
    std::vector<RowCell> cells = {{"runs", std::to_string(c.Runs)},
                                  {"symbols", std::to_string(c.Symbols)},
                                  {"decided", std::to_string(c.Decided)},
                                  {"errors", std::to_string(c.Errors)}};
    // Adds three cells even without an interval, so that the row keeps as many cells as the header
    // has columns.
    const auto rates = [&](std::string_view rate, std::string_view low, std::string_view high,
                           const std::optional<model::RateInterval>& interval) {
        cells.push_back({rate, interval ? FormatRate(interval->Rate) : ""});
        cells.push_back({low, interval ? FormatRate(interval->Low) : ""});
        cells.push_back({high, interval ? FormatRate(interval->High) : ""});
    };
    const bool theoryColumn = HasTheoryColumn(description);
    if (layout == TableLayout::Older) {
        // The older rate leaves undecided symbols out: of 100 symbols with 80 decided and 4 errors
        // it takes 4 of 80, where SymbolRateOf counts 4 + 20 = 24 failures. An older table matches
        // its own text just with this formula.
        rates("error_rate", "error_rate_low", "error_rate_high",
              c.Decided > 0 ? std::optional(model::WilsonInterval(c.Errors, c.Decided))
                            : std::nullopt);
        if (theoryColumn)
            cells.push_back(
                {"theory", Cell(model::TheoryErrorRate(PointParameters(description, row.Point)))});
        return cells;
    }
    rates("error_rate", "error_rate_low", "error_rate_high",
          c.Symbols > 0 ? std::optional(SymbolRateOf(c)) : std::nullopt);
    const RowTheory theory = theoryColumn ? TheoryOfRow(description, row) : RowTheory{};
    if (theoryColumn) cells.push_back({"theory", Cell(theory.Symbol)});
    cells.push_back({"undecided", std::to_string(c.Undecided())});
    // Unknown squares are an empty cell, since 0 is a real sum for a row without failures.
    // ReadRowCells restores SquaresKnown from this difference.
    cells.push_back({"failure_squares", c.SquaresKnown ? std::to_string(c.FailureSquares) : ""});
    const bool bits = HasBitCounts(row.Decision);
    // Taken from the row's point and not from the base, because a varied field differs from row to
    // row.
    const int levels = PointParameters(description, row.Point).PhaseLevels;
    cells.push_back({"bits", bits ? std::to_string(c.Symbols * model::BitsPerSymbol(levels)) : ""});
    cells.push_back({"bit_errors", bits ? std::to_string(c.BitErrors) : ""});
    cells.push_back({"bit_failure_squares",
                     bits && c.SquaresKnown ? std::to_string(c.BitFailureSquares) : ""});
    rates("bit_error_rate", "bit_error_rate_low", "bit_error_rate_high",
          bits && c.Symbols > 0 ? std::optional(BitRateOf(c, levels)) : std::nullopt);
    if (theoryColumn) cells.push_back({"bit_theory", Cell(theory.Bit)});
    if (HasTheoryApproxColumn(description))
        cells.push_back({"theory_approx", Cell(ApproxTheoryOfRow(description, row))});
    return cells;
}

// Takes the counts from named cells and leaves the rates unread. It checks that the numbers agree
// among themselves; whether they suit the sweep is for RowCountsFit.
std::optional<PointCounts> ReadRowCells(DecisionRule rule, TableLayout layout,
                                        const CellOf& cell) {
    const std::optional<std::uint64_t> runs = WholeCell(cell("runs"));
    const std::optional<std::uint64_t> symbols = WholeCell(cell("symbols"));
    const std::optional<std::uint64_t> decided = WholeCell(cell("decided"));
    const std::optional<std::uint64_t> errors = WholeCell(cell("errors"));
    // An empty cell is not taken as 0 here: each of the four counts must be written.
    if (!runs || !symbols || !decided || !errors || *decided > *symbols) return std::nullopt;
    PointCounts counts{*runs, *symbols, *decided, *errors};
    if (layout == TableLayout::Older) {
        // The older layout has no column for the squares, so they are marked unknown, and the
        // interval of such a row uses the widest spread.
        counts.SquaresKnown = false;
        return counts;
    }
    // An absent or unreadable cell is an empty optional, which differs from every number, so this
    // one test refuses it along with a wrong count.
    if (WholeCell(cell("undecided")) != counts.Undecided()) return std::nullopt;
    const std::optional<std::string> squares = cell("failure_squares");
    counts.SquaresKnown = squares && !squares->empty();
    if (counts.SquaresKnown) {
        const std::optional<std::uint64_t> value = WholeCell(squares);
        if (!value) return std::nullopt;
        counts.FailureSquares = *value;
    }
    // For another rule the bit cells are not looked at, and with unknown squares neither is the
    // bit squares cell. Text in them is found when ParseSweepTable writes the row again.
    if (HasBitCounts(rule)) {
        const std::optional<std::uint64_t> bitErrors = WholeCell(cell("bit_errors"));
        if (!bitErrors) return std::nullopt;
        counts.BitErrors = *bitErrors;
        if (counts.SquaresKnown) {
            const std::optional<std::uint64_t> value = WholeCell(cell("bit_failure_squares"));
            if (!value) return std::nullopt;
            counts.BitFailureSquares = *value;
        }
    }
    return counts;
}

std::vector<std::vector<int>> SweepPoints(const SweepDescription& description) {
    return SweepPoints(description.Axes);
}

model::ModelParams PointParameters(const SweepDescription& description,
                                   const std::vector<int>& point) {
    return PointParameters(description.Base, description.Axes, point);
}

// The pointer leads into description.Axes and holds as long as that list is not changed. Null
// means that the field is not varied.
const SweepAxis* FindAxis(const SweepDescription& description, int field) {
    for (const SweepAxis& axis : description.Axes)
        if (axis.Field == field) return &axis;
    return nullptr;
}

// Gives the number of rows RowKeys would build without building them. The two must agree, because
// ParseSweepTable relies on this number before it calls RowKeys.
std::uint64_t SweepRowCount(const SweepDescription& description) {
    const std::uint64_t points =
        SweepPointCount(description.Axes) * SweepDecisions(description).size();
    if (!description.BySubcarrier) return points;
    // A point's rows: one per subcarrier that carries symbols, which only
    // SingleHarmonic decides (all twelve at 0, else its own).
    auto rowsAt = [](int singleHarmonic) -> std::uint64_t {
        return singleHarmonic == 0 ? model::SubcarrierCount : 1;
    };
    const int singleHarmonic = model::FindParameterField("SingleHarmonic");
    const SweepAxis* axis = FindAxis(description, singleHarmonic);
    if (!axis) return points * rowsAt(description.Base.SingleHarmonic);
    std::uint64_t rows = 0;
    for (const int value : axis->Values)
        rows += rowsAt(value);
    // The axis length divides the number of points, so nothing is lost. With SingleHarmonic at 0
    // and at one harmonic, another axis of 5 values and one rule, 10 points give 10 / 2 * (12 + 1)
    // = 65 rows.
    return points / axis->Values.size() * rows;
}

std::uint64_t MaxSweepTableBytes() {
    // Each point's rows once per rule, of the three there are.
    return MaxTableStartBytes + MaxSweepPoints() * model::SubcarrierCount * 3 *
                                    (MaxTableRowBytes + MaxErrorRunsBytes);
}

// Both lists must be in ascending order, as std::merge requires. {2, 9} and {4, 5} with keep 3
// leave {2, 4, 5}. The merge cannot write over its own input, hence scratch, whose memory a caller
// can use again for the next call.
void KeepFirstErrorRuns(ErrorRunList& into, const ErrorRunList& more, std::uint64_t keep,
                        ErrorRunList& scratch) {
    if (more.empty()) return;
    scratch.resize(into.size() + more.size());
    std::merge(into.begin(), into.end(), more.begin(), more.end(), scratch.begin());
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(keep, scratch.size()));
    into.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(kept));
}

// Fixes the order of the table: by point, then by rule, then by subcarrier. SweepRows, PointRows
// and MergeShareTables depend on it, and existing tables are read by it. The counts are left empty
// for the caller to fill.
std::vector<SweepRow> RowKeys(const SweepDescription& description) {
    std::vector<SweepRow> rows;
    rows.reserve(SweepRowCount(description));
    const std::vector<DecisionRule> rules = SweepDecisions(description);
    for (const std::vector<int>& point : SweepPoints(description)) {
        for (const DecisionRule rule : rules) {
            if (!description.BySubcarrier) {
                rows.push_back({point, 0, {}, rule});
                continue;
            }
            const model::ModelParams params = PointParameters(description, point);
            for (int j = 1; j <= model::SubcarrierCount; ++j)
                if (model::CarriesSymbols(params, j))
                    rows.push_back({point, model::HarmonicOf(j), {}, rule});
        }
    }
    return rows;
}

namespace {

// A wrong step under Gray mapping costs at least one bit and at most all.
bool BitErrorsFit(const SweepDescription& description, const SweepRow& row) {
    const PointCounts& c = row.Counts;
    if (!HasBitCounts(row.Decision)) return c.BitErrors == 0 && c.BitFailureSquares == 0;
    const auto bits = static_cast<std::uint64_t>(
        model::BitsPerSymbol(PointParameters(description, row.Point).PhaseLevels));
    // At 2 bits per symbol, 5 errors fit 5 to 10 wrong bits. Undecided symbols add none here;
    // BitRateOf accounts for them.
    return c.BitErrors >= c.Errors && c.BitErrors <= c.Errors * bits;
}

// The number of the point with these values in the order of SweepPoints.
std::uint64_t PointIndex(const SweepDescription& description, const std::vector<int>& point) {
    std::uint64_t index = 0;
    for (std::size_t a = 0; a < description.Axes.size(); ++a) {
        const std::vector<int>& values = description.Axes[a].Values;
        const auto at = std::find(values.begin(), values.end(), point[a]);
        // Builds the number digit by digit, the last axis fastest: on axes of 2 and 3 values,
        // positions 1 and 1 give 1 * 3 + 1 = 4. Each value must be on its axis, as those of
        // RowKeys' points are.
        index = index * values.size() + static_cast<std::uint64_t>(at - values.begin());
    }
    return index;
}

// The runs a row of a point may have: without a rule its share's; with
// one none where another share runs the point, else a whole number of
// blocks from the floor on, or the cap, and short of the cap only where
// the rule held (which a point's row shows; a subcarrier's holds part of
// the failures).
bool RunsFit(const SweepDescription& description, const SweepRow& row) {
    const PointCounts& counts = row.Counts;
    if (description.Stop.Errors == 0)
        return counts.Runs == ShareRuns(description.Runs, description.Share);
    if (!ShareRunsPoint(description.Stop, description.Share, PointIndex(description, row.Point)))
        return counts.Runs == 0;
    // The cap comes before the test for whole blocks because it need not be a multiple of
    // StopBlockRuns.
    if (counts.Runs == description.Runs) return true;
    return counts.Runs > 0 && counts.Runs < description.Runs && counts.Runs % StopBlockRuns == 0 &&
           counts.Runs >= description.Stop.MinRuns &&
           (row.Harmonic != 0 || counts.Errors + counts.Undecided() >= description.Stop.Errors);
}

}  // namespace

// The rule holds when every decision rule has reached the number of failures, errors and undecided
// together. Errors of 0 means that there is no stopping rule, so a point runs to its cap.
bool StopRuleHolds(const StopRule& rule, std::span<const SweepPointCounts> perRule) {
    if (rule.Errors == 0) return false;
    for (const SweepPointCounts& counts : perRule)
        if (counts.Whole.Errors + counts.Whole.Undecided() < rule.Errors) return false;
    return true;
}

// Gives the rate of the decision rule that reaches the stopping rule last. Each entry must have
// runs, as 0 runs would divide 0 by 0.
double SlowestFailuresPerRun(std::span<const SweepPointCounts> perRule) {
    double slowest = 0;
    for (std::size_t k = 0; k < perRule.size(); ++k) {
        const PointCounts& c = perRule[k].Whole;
        const double perRun =
            static_cast<double>(c.Errors + c.Undecided()) / static_cast<double>(c.Runs);
        // The first entry replaces the starting 0, which would otherwise remain the minimum. For
        // an empty span the 0 is returned, and ExpectedStopRuns answers that with the cap.
        slowest = k == 0 ? perRun : std::min(slowest, perRun);
    }
    return slowest;
}

std::uint64_t ExpectedStopRuns(const StopRule& rule, std::uint64_t cap, double failuresPerRun) {
    // Written as a negation so that NaN also ends at the cap.
    if (!(failuresPerRun > 0)) return cap;
    const double runs = std::ceil(static_cast<double>(rule.Errors) / failuresPerRun);
    // Past this line `runs` is below the cap, so its conversion to an integer cannot overflow. 100
    // errors at 0.03 failures per run give ceil(3333.3) = 3334.
    if (!(runs < static_cast<double>(cap))) return cap;
    const std::uint64_t floor =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(runs), rule.MinRuns);
    // Rounds up to whole blocks, since a point stops at the end of a block, and takes at least
    // one. The result is cut to the cap, which may fall inside a block.
    const std::uint64_t blocks =
        std::max<std::uint64_t>(1, (floor + StopBlockRuns - 1) / StopBlockRuns);
    return std::min(cap, blocks * StopBlockRuns);
}

// Estimates a point's runs before it has counts of its own. Nothing is returned when a rule's
// theory is missing, because that rule could be the slowest.
std::optional<std::uint64_t> TheoryStopRuns(const SweepDescription& description,
                                            const std::vector<int>& point) {
    if (!HasTheoryColumn(description)) return std::nullopt;
    // The point stops when every rule has reached the rule: the one that
    // fails least decides.
    std::optional<double> slowest;
    for (const DecisionRule rule : SweepDecisions(description)) {
        // The quantised decision's rate is not its theory's: the rounding
        // leaves symbols undecided and moves the tolerance, several dB
        // either way, so its runs are known only from its own counts.
        if (rule == DecisionRule::Quantised) return std::nullopt;
        const std::optional<double> rate = TheoryOfRow(description, {point, 0, {}, rule}).Symbol;
        if (!rate) return std::nullopt;
        slowest = slowest ? std::min(*slowest, *rate) : *rate;
    }
    const double symbols = SymbolsPerRun(PointParameters(description, point));
    // The rate is per symbol, so times the symbols of a run it gives failures per run: 0.001 * 200
    // = 0.2, and 100 errors then need about 500 runs before rounding. slowest has a value here,
    // since SweepDecisions gives at least one rule.
    return ExpectedStopRuns(description.Stop, description.Runs, *slowest * symbols);
}

bool ShareRunsPoint(const StopRule& rule, SweepShare share, std::uint64_t index) {
    // With a stopping rule the shares divide the points, so that one share sees all the failures
    // of a point: share 1/3 takes points 1, 4, 7 and so on. Without one they divide the runs, and
    // each share works on every point.
    return rule.Errors == 0 || index % share.Count == share.Index;
}

bool RowCountsFit(const SweepDescription& description, const SweepRow& row) {
    const PointCounts& counts = row.Counts;
    // A single subcarrier gives one symbol fewer than there are frames in a run; a row for the
    // whole point uses the number for its parameters.
    const std::uint64_t symbolsPerRun =
        row.Harmonic != 0 ? model::FrameCount - 1
                          : static_cast<std::uint64_t>(
                                model::SymbolsPerRun(PointParameters(description, row.Point)));
    // RunsFit comes first, so Runs is known to be at most description.Runs before it is
    // multiplied.
    return RunsFit(description, row) && counts.Symbols == counts.Runs * symbolsPerRun &&
           counts.Decided <= counts.Symbols && counts.Errors <= counts.Decided &&
           BitErrorsFit(description, row);
}

// Checks a row's list of runs that erred against its error count, with `kept` as the most a list
// holds.
bool ErrorRunsFit(const SweepDescription& description, const SweepRow& row, std::uint64_t kept) {
    const ErrorRunList& runs = row.ErrorRuns;
    const std::uint64_t errors = row.Counts.Errors;
    // A run in the list has at least one error, so there are no more such runs than errors.
    if (runs.size() > std::min(kept, errors)) return false;
    const std::uint64_t symbolsPerRun = row.Counts.Runs > 0 ? row.Counts.Symbols / row.Counts.Runs : 1;
    // A run can hold at most its symbols in errors, so the errors divided by that, rounded up, is
    // the fewest runs that erred: 25 errors at 12 symbols per run need (25 + 11) / 12 = 3. A
    // shorter list is refused unless it is full.
    const std::uint64_t erringAtLeast = symbolsPerRun > 0 ? (errors + symbolsPerRun - 1) / symbolsPerRun : 0;
    if (runs.size() < std::min(kept, erringAtLeast)) return false;
    // Without a stopping rule a share runs every Count-th run of a point;
    // with one, all of a point's runs it counted, whole blocks from run 0.
    const bool stopping = description.Stop.Errors > 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const bool ofTheShare =
            stopping ? runs[i] < row.Counts.Runs
                     : runs[i] < description.Runs &&
                           runs[i] % description.Share.Count == description.Share.Index;
        // The runs must rise strictly, which refuses repeats and gives KeepFirstErrorRuns the
        // sorted lists it merges.
        if (!ofTheShare || (i > 0 && runs[i] <= runs[i - 1])) return false;
    }
    return true;
}

std::vector<SweepRow> SweepRows(const SweepDescription& description,
                                const std::vector<SweepPointCounts>& counts) {
    std::vector<SweepRow> rows = RowKeys(description);
    const std::vector<DecisionRule> rules = SweepDecisions(description);
    // A point's rows follow each other, and the next point's values differ.
    std::size_t point = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SweepRow& row = rows[r];
        if (r > 0 && rows[r - 1].Point != row.Point) ++point;
        const std::size_t rule = static_cast<std::size_t>(
            std::find(rules.begin(), rules.end(), row.Decision) - rules.begin());
        // counts holds one entry per point and rule, the rules of a point side by side: with 2
        // rules, the second one at point 3 is entry 3 * 2 + 1 = 7. It must cover every point of
        // the grid, as the index is not checked.
        const SweepPointCounts& of = counts[point * rules.size() + rule];
        // Turns a harmonic back into the subcarrier number that RowKeys started from:
        // FirstHarmonic gives 1, and each HarmonicStep adds one. Slot 0 stands for the whole
        // point.
        const std::size_t j = row.Harmonic == 0
                                  ? 0
                                  : static_cast<std::size_t>(
                                        (row.Harmonic - model::FirstHarmonic) / model::HarmonicStep + 1);
        row.Counts = j == 0 ? of.Whole : of.Subcarriers[j];
        // The lists of runs may cover fewer slots than the counts; a row without one keeps its
        // empty list.
        if (j < of.ErrorRuns.size()) row.ErrorRuns = of.ErrorRuns[j];
    }
    return rows;
}

std::vector<SweepRow> PointRows(const SweepTable& table) {
    std::vector<SweepRow> points;
    for (const SweepRow& row : table.Rows) {
        // Rows of one point and rule follow each other in the table, so comparing with the last
        // result is enough. In a table without subcarriers each row starts a new result and keeps
        // its squares.
        if (points.empty() || points.back().Point != row.Point ||
            points.back().Decision != row.Decision) {
            points.push_back({row.Point, 0, row.Counts, row.Decision});
        } else {
            PointCounts& sum = points.back().Counts;
            // The runs are the point's, the same on each of its rows.
            // The squares of a point are those of its runs' totals, which
            // the rows per subcarrier do not give.
            const std::uint64_t runs = sum.Runs;
            sum += row.Counts;
            sum.Runs = runs;
            sum.SquaresKnown = false;
        }
    }
    return points;
}

namespace {

// The counterpart of ReadComment, which must accept what is written here. ParseSweepTable compares
// the two texts, so even a changed blank or comma makes existing tables fail.
std::string DescribeSweepIn(const SweepDescription& description, TableLayout layout) {
    std::string line = std::string(CommentStart) + description.Version + " sweep, seed " +
                       std::to_string(description.Seed) + ", runs " +
                       std::to_string(description.Runs);
    if (description.Stop.Errors > 0) {
        line += std::string(StopNote) + std::to_string(description.Stop.Errors) +
                std::string(StopFailures) + std::to_string(StopBlockRuns) + " runs";
        if (description.Stop.MinRuns > 0)
            line += ", at least " + std::to_string(description.Stop.MinRuns) + " runs";
    }
    for (std::size_t a = 0; a < description.Axes.size(); ++a)
        line += (a == 0 ? ", vary " : " ") + DescribeSweepAxis(description.Axes[a]);
    line += ", parameters";
    for (int i = 0; i < model::FieldCount; ++i) {
        if (FindAxis(description, i)) continue;
        const model::ParameterField& field = model::ParameterFields[i];
        const int value = model::FieldValue(description.Base, i);
        if (field.FileLine == 0 && value == field.Default) continue;
        line += ' ';
        line += field.Name;
        line += '=';
        line += model::FormatFieldValue(field, value);
    }
    // A single decision that is neither exact nor nearest is left out of the line.
    if (DecidesSeveral(description)) {
        line += ", decisions ";
        // The first rule is recognised by its value, which works because a list cannot name a rule
        // twice.
        for (const DecisionRule rule : SweepDecisions(description))
            line += std::string(rule == description.Decision ? "" : ",") + DecisionName(rule);
    } else if (description.Decision == DecisionRule::Exact) {
        line += ", decision exact";
    } else if (description.Decision == DecisionRule::Nearest) {
        line += ", decision nearest";
    }
    if (description.BySubcarrier) line += ", by subcarrier";
    if (layout == TableLayout::Current) {
        line += RateNote;
        line += RateMeaning;
        if (HasBitCounts(description)) {
            line += BitRateNote;
            line += BitRateMeaning;
        }
    }
    // The whole sweep has a count of 1 and says nothing of shares, so a merged table describes
    // itself like one that was not split.
    if (description.Share.Count > 1) {
        line += ", shard " + std::to_string(description.Share.Index) + "/" +
                std::to_string(description.Share.Count);
    }
    return line;
}

std::string FormatTable(const SweepTable& table, TableLayout layout) {
    std::string text = DescribeSweepIn(table.Description, layout) + "\n" +
                       HeaderLine(table.Description, layout) + "\n";
    for (const SweepRow& row : table.Rows) {
        text += RowKey(table.Description, row);
        bool first = true;
        for (const RowCell& cell : RowCells(table.Description, row, layout)) {
            // The key already ends in a comma, so the first cell after it gets none.
            if (!first) text += ',';
            text += cell.Text;
            first = false;
        }
        text += "\n";
    }
    return text;
}

}  // namespace

std::string DescribeSweep(const SweepDescription& description) {
    return DescribeSweepIn(description, TableLayout::Current);
}

std::string FormatSweepTable(const SweepTable& table) {
    // A table read in the older layout is written here in the current one, with empty cells for
    // the squares it does not know.
    return FormatTable(table, TableLayout::Current);
}

model::Expected<SweepTable, model::Problem> ParseSweepTable(std::string_view text) {
    // NextLine eats its way through `text`; the comparison at the end needs it complete.
    const std::string_view whole = text;
    std::size_t number = 1;
    TableLayout layout = TableLayout::Current;
    const std::optional<SweepDescription> description = ReadComment(NextLine(text), layout);
    if (!description) {
        return Fail(ProblemKind::BadInput, LineError(number, "not the comment line of a sweep"));
    }
    SweepTable table{*description, {}};
    ++number;
    if (NextLine(text) != HeaderLine(table.Description, layout)) {
        return Fail(ProblemKind::BadInput, LineError(number, "not the header of this sweep"));
    }
    // A row per line: a comment line that promises more rows than the file
    // has lines is refused before a row is built.
    const std::uint64_t rows = SweepRowCount(table.Description);
    // The last line counts even without its line end. The comment and header lines have already
    // been taken off.
    const std::uint64_t lines =
        static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')) +
        (!text.empty() && text.back() != '\n');
    if (rows > lines) {
        // number is 2 here, the header's line: if 5 lines follow where 6 are promised, the first
        // missing one is 2 + 5 + 1 = 8.
        return Fail(ProblemKind::BadInput, LineError(number + lines + 1, "missing"),
                    " (the comment line promises ", std::to_string(rows), " rows, the file holds ",
                    std::to_string(lines), ")");
    }
    for (SweepRow row : RowKeys(table.Description)) {
        ++number;
        if (text.empty()) {
            return Fail(ProblemKind::BadInput, LineError(number, "missing"));
        }
        const std::string key = RowKey(table.Description, row);
        const std::optional<PointCounts> counts =
            ReadRowCounts(table.Description, row.Decision, layout, NextLine(text), key);
        if (!counts) {
            // The key's closing comma is cut off for the message.
            return Fail(
                ProblemKind::BadInput,
                LineError(number, ("not the row of " + key.substr(0, key.size() - 1)).c_str()));
        }
        row.Counts = *counts;
        if (!RowCountsFit(table.Description, row)) {
            return Fail(ProblemKind::BadInput,
                        LineError(number, "counts that no share of this sweep gives"));
        }
        table.Rows.push_back(row);
    }

    // Everything else (the rates, the line ends, nothing after the last
    // row) must be exactly what the counts give.
    const std::string expected = FormatTable(table, layout);
    if (expected != whole) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < std::min(expected.size(), whole.size()); ++i) {
            if (expected[i] != whole[i]) break;
            line += expected[i] == '\n';
        }
        return Fail(ProblemKind::BadInput, LineError(line, "not what its counts give"));
    }
    return table;
}

namespace {

// The shares must be those of one sweep, each once, all of them; sorted by
// their index on the way.
model::Expected<void, model::Problem> CheckShares(std::vector<ShareTable>& shares) {
    // Needs at least one share. The descriptions are compared with the share blanked out, so all
    // else in them must be equal. The number of shares is then compared by itself, as blanking
    // removes it too.
    SweepDescription whole = shares.front().Table.Description;
    whole.Share = {};
    for (const ShareTable& share : shares) {
        SweepDescription description = share.Table.Description;
        description.Share = {};
        if (description != whole ||
            share.Table.Description.Share.Count != shares.front().Table.Description.Share.Count)
            return Fail(ProblemKind::BadInput, share.Path, " and ", shares.front().Path,
                        " are shares of different sweeps");
    }
    std::sort(shares.begin(), shares.end(), [](const ShareTable& a, const ShareTable& b) {
        return a.Table.Description.Share.Index < b.Table.Description.Share.Index;
    });
    const std::uint64_t count = shares.front().Table.Description.Share.Count;
    // After sorting, equal indexes are neighbours.
    for (std::size_t i = 1; i < shares.size(); ++i) {
        if (shares[i].Table.Description.Share.Index == shares[i - 1].Table.Description.Share.Index)
            return Fail(ProblemKind::BadInput, shares[i - 1].Path, " and ", shares[i].Path,
                        " are the same share ",
                        std::to_string(shares[i].Table.Description.Share.Index), "/",
                        std::to_string(count));
    }
    // The list is sorted and free of repeats, so share k must stand at position k, and the first
    // place where it does not names the missing one: 0 and 2 of 3 fail at k = 1. The loop ends at
    // the latest one past the shares given.
    for (std::uint64_t k = 0; k < count; ++k) {
        if (k >= shares.size() || shares[k].Table.Description.Share.Index != k)
            return Fail(ProblemKind::BadInput, "share ", std::to_string(k), "/",
                        std::to_string(count), " is missing");
    }
    return {};
}

}  // namespace

model::Expected<SweepTable, model::Problem> MergeShareTables(std::vector<ShareTable> shares) {
    // Must come before CheckShares, which reads the first share.
    if (shares.empty()) return Fail(ProblemKind::BadInput, "no file");
    if (const auto checked = CheckShares(shares); !checked)
        return model::Unexpected(checked.error());
    // The first share supplies the rows' points, rules and harmonics. Equal descriptions give
    // equal RowKeys, so row p means the same in every share and the counts can be added by
    // position.
    SweepTable whole = shares.front().Table;
    whole.Description.Share = {};
    // The first runs of the whole sweep that erred are each among the first
    // of its share, as many as the share keeps: of the shares' lists, the
    // first of the fewest any share keeps are exact. A share that keeps
    // none (a CSV table) leaves the whole without any.
    for (const ShareTable& share : shares)
        whole.KeptErrorRuns = std::min(whole.KeptErrorRuns, share.Table.KeptErrorRuns);
    ErrorRunList scratch;
    for (std::size_t p = 0; p < whole.Rows.size(); ++p) {
        PointCounts sum;
        ErrorRunList runs;
        for (const ShareTable& share : shares) {
            // Without a stopping rule the runs add up to the whole: 10 runs in 4 shares are 3 + 3
            // + 2 + 2. With one, a single share holds the point's runs and the others add rows of
            // 0 runs.
            sum += share.Table.Rows[p].Counts;
            KeepFirstErrorRuns(runs, share.Table.Rows[p].ErrorRuns, whole.KeptErrorRuns, scratch);
        }
        whole.Rows[p].Counts = sum;
        whole.Rows[p].ErrorRuns = std::move(runs);
    }
    return whole;
}

}  // namespace psk::sweep
