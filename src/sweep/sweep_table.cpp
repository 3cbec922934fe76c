#include "sweep/sweep_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    const std::string field(cursor.Until('='));
    const int index = FindParameterField(field.c_str());
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    const std::uint64_t max = 999999999;
    if (index < 0 || !cursor.Literal("=") || !cursor.Number(from, max, MaxRangeDigits) ||
        !cursor.Literal("..") || !cursor.Number(to, max, MaxRangeDigits))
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
    return true;
}

std::optional<SweepDescription> ReadComment(std::string_view line) {
    Cursor cursor(line);
    SweepDescription description;
    std::uint64_t seed = 0;
    if (!cursor.Literal(CommentStart)) return std::nullopt;
    description.Version = std::string(cursor.Until(' '));
    if (description.Version.empty() || !cursor.Literal(" sweep, seed ") ||
        !cursor.Number(seed, UINT32_MAX) || !cursor.Literal(", runs ") ||
        !cursor.Number(description.Runs, MaxSweepRuns) || description.Runs == 0)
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
    if (cursor.Literal(", shard ")) {
        const std::optional<SweepShare> share = ReadShare(cursor);
        if (!share) return std::nullopt;
        description.Share = *share;
    }
    if (!cursor.AtEnd()) return std::nullopt;

    const std::vector<int> values = SweepValues(description);
    if (values.empty()) return std::nullopt;
    if (description.Field >= 0)
        description.Base.*ParameterFields[description.Field].Member =
            static_cast<std::int16_t>(values.front());
    return description;
}

std::string HeaderLine(const SweepDescription& description) {
    const std::string_view first =
        description.Field >= 0 ? ParameterFields[description.Field].Name : NoFieldName;
    return std::string(first) +
           ",runs,symbols,decided,errors,error_rate,error_rate_low,error_rate_high";
}

// The counts at the start of a row: value,runs,symbols,decided,errors.
// What follows is checked when the whole table is written out again.
std::optional<PointCounts> ReadRowCounts(std::string_view line, int value) {
    Cursor cursor(line);
    if (!cursor.Literal(std::to_string(value) + ",")) return std::nullopt;
    PointCounts counts;
    if (!cursor.Number(counts.Runs, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Symbols, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Decided, UINT64_MAX) || !cursor.Literal(",") ||
        !cursor.Number(counts.Errors, UINT64_MAX) || !cursor.Literal(","))
        return std::nullopt;
    return counts;
}

bool CountsFit(const PointCounts& counts, const SweepDescription& description) {
    return counts.Runs == ShareRuns(description.Runs, description.Share) &&
           counts.Symbols == counts.Runs * DecisionsPerRun && counts.Decided <= counts.Symbols &&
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

std::vector<int> SweepValues(const SweepDescription& description) {
    if (description.Field < 0) return {NoFieldValue};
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
    if (description.Field >= 0)
        params.*ParameterFields[description.Field].Member = static_cast<std::int16_t>(value);
    return params;
}

std::string DescribeSweep(const SweepDescription& description) {
    std::string line = std::string(CommentStart) + description.Version + " sweep, seed " +
                       std::to_string(description.Seed) + ", runs " +
                       std::to_string(description.Runs);
    if (description.Field >= 0) {
        line += ", vary " + std::string(ParameterFields[description.Field].Name) + "=" +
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
    if (description.Share.Count > 1) {
        line += ", shard " + std::to_string(description.Share.Index) + "/" +
                std::to_string(description.Share.Count);
    }
    return line;
}

std::string FormatSweepTable(const SweepTable& table) {
    std::string text =
        DescribeSweep(table.Description) + "\n" + HeaderLine(table.Description) + "\n";
    for (const SweepRow& row : table.Rows) {
        const PointCounts& c = row.Counts;
        text += std::to_string(row.Value) + "," + std::to_string(c.Runs) + "," +
                std::to_string(c.Symbols) + "," + std::to_string(c.Decided) + "," +
                std::to_string(c.Errors) + ",";
        if (c.Decided > 0) {
            const RateInterval rate = WilsonInterval(c.Errors, c.Decided);
            text +=
                FormatRate(rate.Rate) + "," + FormatRate(rate.Low) + "," + FormatRate(rate.High);
        } else {
            text += ",,";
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
    for (int value : SweepValues(table.Description)) {
        ++number;
        if (text.empty()) {
            return Unexpected(LineError(number, "missing"));
        }
        const std::optional<PointCounts> counts = ReadRowCounts(NextLine(text), value);
        if (!counts) {
            return Unexpected(
                LineError(number, ("not the row of " + std::to_string(value)).c_str()));
        }
        if (!CountsFit(*counts, table.Description)) {
            return Unexpected(LineError(number, "counts that no share of this sweep gives"));
        }
        table.Rows.push_back({value, *counts});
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
