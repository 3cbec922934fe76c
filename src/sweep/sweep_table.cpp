#include "sweep/sweep_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/receiver_noise.h"
#include "model/run_model.h"
#include "sweep/sweep_options.h"

namespace psk {

namespace {

constexpr std::string_view CommentStart = "# psk1207m ";
constexpr std::string_view NoFieldName = "point";
constexpr int NoFieldValue = 1;
constexpr int MaxRangeDigits = 9;

// Reads a line piece by piece; every step fails without moving on.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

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
            if (static_cast<int>(n) == maxDigits || v > (max - digit) / 10) return false;
            v = 10 * v + digit;
            ++n;
        }
        if (n == 0) return false;
        value = v;
        text_.remove_prefix(n);
        return true;
    }

    // Like Number, with an optional '-' before the digits.
    bool SignedNumber(std::int64_t& value, std::uint64_t max, int maxDigits) {
        const bool negative = Literal("-");
        std::uint64_t magnitude = 0;
        if (!Number(magnitude, max, maxDigits)) return false;
        value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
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
    std::string_view text_;
};

std::optional<SweepShare> ReadShare(Cursor& cursor) {
    SweepShare share;
    if (!cursor.Number(share.Index, MaxShareCount) || !cursor.Literal("/") ||
        !cursor.Number(share.Count, MaxShareCount) || share.Index >= share.Count)
        return std::nullopt;
    return share;
}

std::optional<FieldRange> ReadFieldRange(Cursor& cursor) {
    const int index = FindSweepField(cursor.Until('='));
    const std::uint64_t max = 999999999;
    // Only the receiver noise has values below 0.
    auto bound = [&](std::int64_t& value) {
        if (index == EbN0SweepField) return cursor.SignedNumber(value, max, MaxRangeDigits);
        std::uint64_t magnitude = 0;
        if (!cursor.Number(magnitude, max, MaxRangeDigits)) return false;
        value = static_cast<std::int64_t>(magnitude);
        return true;
    };
    std::int64_t from = 0;
    std::int64_t to = 0;
    if (index == NoSweepField || !cursor.Literal("=") || !bound(from) || !cursor.Literal("..") ||
        !bound(to))
        return std::nullopt;
    return FieldRange{index, static_cast<int>(from), static_cast<int>(to)};
}

std::string FormatRate(double rate) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", rate);
    return text;
}

// The parameters after "parameters " in the comment line: every field but
// the varied one, in file order.
bool ReadCommentParameters(Cursor& cursor, SweepDescription& description) {
    bool first = true;
    for (int i = 0; i < ParameterCount; ++i) {
        if (i == description.Field) continue;
        const ParameterField& field = ParameterFields[i];
        std::uint64_t value = 0;
        if ((!first && !cursor.Literal(" ")) || !cursor.Literal(field.Name) ||
            !cursor.Literal("=") || !cursor.Number(value, 99, 2) ||
            !field.Accepts(static_cast<int>(value)))
            return false;
        description.Base.*field.Member = static_cast<std::int16_t>(value);
        first = false;
    }
    if (description.Field != EbN0SweepField && cursor.Literal(" EbN0=")) {
        const std::optional<int> tenths = ParseEbN0(cursor.Until(','));
        if (!tenths) return false;
        description.Base.EbN0Tenths = static_cast<std::int16_t>(*tenths);
    }
    return true;
}

// The version is the comment line's one free text, copied into the
// merged table and the plot: printable ASCII only, so that no control
// byte or NUL travels from a table into a terminal or a picture's text.
bool PrintableWord(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

std::optional<SweepDescription> ReadComment(std::string_view line) {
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
    description.Seed = static_cast<std::uint32_t>(seed);
    if (cursor.Literal(", vary ")) {
        const std::optional<FieldRange> range = ReadFieldRange(cursor);
        if (!range) return std::nullopt;
        description.Field = range->Field;
        description.From = range->From;
        description.To = range->To;
    }
    if (!cursor.Literal(", parameters ") || !ReadCommentParameters(cursor, description))
        return std::nullopt;
    if (cursor.Literal(", decision exact")) description.Decision = DecisionRule::Exact;
    if (cursor.Literal(", by subcarrier")) description.BySubcarrier = true;
    if (cursor.Literal(", shard ")) {
        const std::optional<SweepShare> share = ReadShare(cursor);
        if (!share) return std::nullopt;
        description.Share = *share;
    }
    if (!cursor.AtEnd()) return std::nullopt;

    const std::vector<int> values = SweepValues(description);
    if (values.empty()) return std::nullopt;
    if (description.Field != NoSweepField)
        SetSweepFieldValue(description.Base, description.Field, values.front());
    return description;
}

std::string HeaderLine(const SweepDescription& description) {
    std::string line = SweepFieldName(description.Field);
    if (description.BySubcarrier) line += ",harmonic";
    line += ",runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high";
    if (HasTheoryColumn(description)) line += ",theory";
    return line;
}

// The first columns of a row: the value, and by subcarrier the harmonic.
std::string RowKey(const SweepDescription& description, const SweepRow& row) {
    std::string key = FormatSweepFieldValue(description.Field, row.Value) + ",";
    if (row.Harmonic != 0) key += std::to_string(row.Harmonic) + ",";
    return key;
}

// The rows a table of `description` has, without their counts.
std::vector<SweepRow> RowKeys(const SweepDescription& description) {
    std::vector<SweepRow> rows;
    for (int value : SweepValues(description)) {
        if (!description.BySubcarrier) {
            rows.push_back({value, 0, {}});
            continue;
        }
        const ModelParams params = PointParameters(description, value);
        for (int j = 1; j <= SubcarrierCount; ++j)
            if (CarriesSymbols(params, j)) rows.push_back({value, HarmonicOf(j), {}});
    }
    return rows;
}

// The counts at the start of a row: key,runs,symbols,decided,errors.
// What follows is checked when the whole table is written out again.
std::optional<PointCounts> ReadRowCounts(std::string_view line, const std::string& key) {
    Cursor cursor(line);
    if (!cursor.Literal(key)) return std::nullopt;
    PointCounts counts;
    if (!cursor.Number(counts.Runs, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Symbols, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Decided, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Errors, UINT64_MAX) || !cursor.Literal(","))
        return std::nullopt;
    return counts;
}

bool CountsFit(const PointCounts& counts, const SweepDescription& description,
               const SweepRow& row) {
    const std::uint64_t symbolsPerRun =
        row.Harmonic != 0
            ? FrameCount - 1
            : static_cast<std::uint64_t>(SymbolsPerRun(PointParameters(description, row.Value)));
    return counts.Runs == ShareRuns(description.Runs, description.Share) &&
           counts.Symbols == counts.Runs * symbolsPerRun && counts.Decided <= counts.Symbols &&
           counts.Errors <= counts.Decided;
}

std::string_view NextLine(std::string_view& text) {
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

std::uint64_t ShareRuns(std::uint64_t runs, SweepShare share) {
    return runs > share.Index ? (runs - share.Index - 1) / share.Count + 1 : 0;
}

std::optional<SweepShare> ParseShare(std::string_view text) {
    Cursor cursor(text);
    const std::optional<SweepShare> share = ReadShare(cursor);
    if (!share || !cursor.AtEnd()) return std::nullopt;
    return share;
}

std::optional<FieldRange> ParseFieldRange(std::string_view text) {
    Cursor cursor(text);
    const std::optional<FieldRange> range = ReadFieldRange(cursor);
    if (!range || !cursor.AtEnd()) return std::nullopt;
    return range;
}

int FindSweepField(std::string_view name) {
    if (name == EbN0Name) return EbN0SweepField;
    for (int i = 0; i < ParameterCount; ++i)
        if (name == ParameterFields[i].Name) return i;
    return NoSweepField;
}

const char* SweepFieldName(int field) {
    if (field == NoSweepField) return NoFieldName.data();
    if (field == EbN0SweepField) return EbN0Name;
    return ParameterFields[field].Name;
}

int SweepFieldValue(const ModelParams& params, int field) {
    if (field == EbN0SweepField) return params.EbN0Tenths;
    return params.*ParameterFields[field].Member;
}

void SetSweepFieldValue(ModelParams& params, int field, int value) {
    if (field == EbN0SweepField)
        params.EbN0Tenths = static_cast<std::int16_t>(value);
    else
        params.*ParameterFields[field].Member = static_cast<std::int16_t>(value);
}

std::string FormatSweepFieldValue(int field, int value) {
    return field == EbN0SweepField ? FormatEbN0(value) : std::to_string(value);
}

bool HasTheoryColumn(const SweepDescription& description) {
    return ReceiverNoiseOn(description.Base);
}

std::vector<int> SweepValues(const SweepDescription& description) {
    if (description.Field == NoSweepField) return {NoFieldValue};
    if (description.Field == EbN0SweepField) {
        // Whole dB, as tenths.
        std::vector<int> values;
        const int from = std::max(description.From, LowestEbN0Tenths / 10);
        const int to = std::min(description.To, HighestEbN0Tenths / 10);
        for (int db = from; db <= to; ++db)
            values.push_back(10 * db);
        return values;
    }
    const ParameterField& field = ParameterFields[description.Field];
    std::vector<int> values;
    const int from = std::max(description.From, field.Lowest);
    const int to = std::min(description.To, field.Highest);
    for (int v = from; v <= to; ++v)
        if (field.Accepts(v)) values.push_back(v);
    return values;
}

ModelParams PointParameters(const SweepDescription& description, int value) {
    ModelParams params = description.Base;
    if (description.Field != NoSweepField) SetSweepFieldValue(params, description.Field, value);
    return params;
}

std::vector<SweepRow> SweepRows(const SweepDescription& description,
                                const std::vector<SweepPointCounts>& counts) {
    std::vector<SweepRow> rows = RowKeys(description);
    const std::vector<int> values = SweepValues(description);
    std::size_t point = 0;
    for (SweepRow& row : rows) {
        while (values[point] != row.Value)
            ++point;
        row.Counts = row.Harmonic == 0
                         ? counts[point].Whole
                         : counts[point].Subcarriers[(row.Harmonic - FirstHarmonic) / HarmonicStep + 1];
    }
    return rows;
}

std::vector<SweepRow> PointRows(const SweepTable& table) {
    std::vector<SweepRow> points;
    for (const SweepRow& row : table.Rows) {
        if (points.empty() || points.back().Value != row.Value) {
            points.push_back({row.Value, 0, row.Counts});
        } else {
            PointCounts& sum = points.back().Counts;
            // The runs are the point's, the same on each of its rows.
            sum.Symbols += row.Counts.Symbols;
            sum.Decided += row.Counts.Decided;
            sum.Errors += row.Counts.Errors;
        }
    }
    return points;
}

std::string DescribeSweep(const SweepDescription& description) {
    std::string line = std::string(CommentStart) + description.Version + " sweep, seed " +
                       std::to_string(description.Seed) + ", runs " +
                       std::to_string(description.Runs);
    if (description.Field != NoSweepField) {
        line += ", vary " + std::string(SweepFieldName(description.Field)) + "=" +
                std::to_string(description.From) + ".." + std::to_string(description.To);
    }
    line += ", parameters";
    for (int i = 0; i < ParameterCount; ++i) {
        if (i == description.Field) continue;
        const ParameterField& field = ParameterFields[i];
        line += ' ';
        line += field.Name;
        line += '=';
        line += std::to_string(description.Base.*field.Member);
    }
    if (description.Field != EbN0SweepField && ReceiverNoiseOn(description.Base))
        line += " EbN0=" + FormatEbN0(description.Base.EbN0Tenths);
    if (description.Decision == DecisionRule::Exact) line += ", decision exact";
    if (description.BySubcarrier) line += ", by subcarrier";
    if (description.Share.Count > 1) {
        line += ", shard " + std::to_string(description.Share.Index) + "/" +
                std::to_string(description.Share.Count);
    }
    return line;
}

std::string FormatSweepTable(const SweepTable& table) {
    std::string text =
        DescribeSweep(table.Description) + "\n" + HeaderLine(table.Description) + "\n";
    const bool theoryColumn = HasTheoryColumn(table.Description);
    for (const SweepRow& row : table.Rows) {
        const PointCounts& c = row.Counts;
        text += RowKey(table.Description, row) + std::to_string(c.Runs) + "," +
                std::to_string(c.Symbols) + "," + std::to_string(c.Decided) + "," +
                std::to_string(c.Errors) + ",";
        if (c.Decided > 0) {
            const RateInterval rate = WilsonInterval(c.Errors, c.Decided);
            text +=
                FormatRate(rate.Rate) + "," + FormatRate(rate.Low) + "," + FormatRate(rate.High);
        } else {
            text += ",,";
        }
        if (theoryColumn) {
            text += ",";
            const std::optional<double> theory =
                TheoryErrorRate(PointParameters(table.Description, row.Value));
            if (theory) text += FormatRate(*theory);
        }
        text += "\n";
    }
    return text;
}

Expected<SweepTable, std::string> ParseSweepTable(std::string_view text) {
    const std::string_view whole = text;
    std::size_t number = 1;
    const std::optional<SweepDescription> description = ReadComment(NextLine(text));
    if (!description) {
        return Unexpected(LineError(number, "not the comment line of a sweep"));
    }
    SweepTable table{*description, {}};
    ++number;
    if (NextLine(text) != HeaderLine(table.Description)) {
        return Unexpected(LineError(number, "not the header of this sweep"));
    }
    for (SweepRow row : RowKeys(table.Description)) {
        ++number;
        if (text.empty()) {
            return Unexpected(LineError(number, "missing"));
        }
        const std::string key = RowKey(table.Description, row);
        const std::optional<PointCounts> counts = ReadRowCounts(NextLine(text), key);
        if (!counts) {
            return Unexpected(LineError(
                number, ("not the row of " + key.substr(0, key.size() - 1)).c_str()));
        }
        if (!CountsFit(*counts, table.Description, row)) {
            return Unexpected(LineError(number, "counts that no share of this sweep gives"));
        }
        row.Counts = *counts;
        table.Rows.push_back(row);
    }

    // Everything else (the rates, the line ends, nothing after the last
    // row) must be exactly what the counts give.
    const std::string expected = FormatSweepTable(table);
    if (expected != whole) {
        std::size_t line = 1;
        for (std::size_t i = 0; i < std::min(expected.size(), whole.size()); ++i) {
            if (expected[i] != whole[i]) break;
            line += expected[i] == '\n';
        }
        return Unexpected(LineError(line, "not what its counts give"));
    }
    return table;
}

namespace {

// The shares must be those of one sweep, each once, all of them; sorted by
// their index on the way.
std::string CheckShares(std::vector<ShareTable>& shares) {
    SweepDescription whole = shares.front().Table.Description;
    whole.Share = {};
    for (const ShareTable& share : shares) {
        SweepDescription description = share.Table.Description;
        description.Share = {};
        if (description != whole ||
            share.Table.Description.Share.Count != shares.front().Table.Description.Share.Count)
            return share.Path + " and " + shares.front().Path + " are shares of different sweeps";
    }
    std::sort(shares.begin(), shares.end(), [](const ShareTable& a, const ShareTable& b) {
        return a.Table.Description.Share.Index < b.Table.Description.Share.Index;
    });
    const std::uint64_t count = shares.front().Table.Description.Share.Count;
    for (std::size_t i = 1; i < shares.size(); ++i) {
        if (shares[i].Table.Description.Share.Index == shares[i - 1].Table.Description.Share.Index)
            return shares[i - 1].Path + " and " + shares[i].Path + " are the same share " +
                   std::to_string(shares[i].Table.Description.Share.Index) + "/" +
                   std::to_string(count);
    }
    for (std::uint64_t k = 0; k < count; ++k) {
        if (k >= shares.size() || shares[k].Table.Description.Share.Index != k)
            return "share " + std::to_string(k) + "/" + std::to_string(count) + " is missing";
    }
    return "";
}

}  // namespace

Expected<SweepTable, std::string> MergeShareTables(std::vector<ShareTable> shares) {
    if (shares.empty()) return Unexpected(std::string("no file"));
    const std::string mismatch = CheckShares(shares);
    if (!mismatch.empty()) return Unexpected(mismatch);
    SweepTable whole = shares.front().Table;
    whole.Description.Share = {};
    for (std::size_t p = 0; p < whole.Rows.size(); ++p) {
        PointCounts sum;
        for (const ShareTable& share : shares)
            sum += share.Table.Rows[p].Counts;
        whole.Rows[p].Counts = sum;
    }
    return whole;
}

}  // namespace psk
