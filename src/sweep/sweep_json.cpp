/*
 * Writes a sweep table as JSON and reads such a text back. FormatJson puts the description first
 * and then one object per row. ParseSweepJson has Reader build a tree of Value, ReadDescription
 * rebuild the description from it, and RowKeys supply the rows that description implies, into
 * which the counts and error seeds of the file are filled by position. It then writes the table
 * out again and accepts the text only if both are the same byte for byte. Writer and reader must
 * therefore change together, and several reading checks can be loose because that comparison
 * settles the rest.
 */
#include "sweep/sweep_json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "model/text.h"
#include "sweep/sweep_options.h"

namespace psk::sweep {

using model::DecisionNamed;
using model::DecisionRule;
using model::Fail;
using model::ProblemKind;

namespace {

// The trailing space belongs to it: ReadDescription cuts exactly this many characters off to get
// the version.
constexpr std::string_view SoftwareStart = "psk1207m ";
constexpr std::string_view KeptErrorSeedsName = "keep_error_seeds";
constexpr std::string_view ErrorSeedsName = "error_seeds";

// ---- writing -------------------------------------------------------------

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        // Plain char may be signed, and a byte from 0x80 up would then be negative and wrongly
        // fall under the test for control characters.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            constexpr char Hex[] = "0123456789abcdef";
            quoted += "\\u00";
            quoted += Hex[byte >> 4];
            quoted += Hex[byte & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

// A rate as the CSV writes it, or null where the CSV leaves it empty.
std::string NumberOrNull(const std::string& number) {
    return number.empty() ? "null" : number;
}

// Only the name is quoted here; the value must already be JSON, so strings go through Quoted
// first.
std::string Member(std::string_view name, const std::string& value) {
    return Quoted(name) + ": " + value;
}

// A value of field `i` as JSON: a number as written, a name (Fading's) as
// a string, which a bare word would not be.
std::string FieldJson(int i, int value) {
    const model::ParameterField& field = model::ParameterFields[i];
    const std::string text = model::FormatFieldValue(field, value);
    return model::HasNamedValues(field) ? Quoted(text) : text;
}

// Writes both the range text and the values it stands for. Reading uses only the field and the
// range and works the values out anew; a differing list is caught by the final comparison.
std::string VaryArray(const SweepDescription& description) {
    std::string text = "[";
    for (std::size_t a = 0; a < description.Axes.size(); ++a) {
        const SweepAxis& axis = description.Axes[a];
        std::string values;
        for (std::size_t v = 0; v < axis.Values.size(); ++v)
            values += (v == 0 ? "" : ", ") + FieldJson(axis.Field, axis.Values[v]);
        text += (a == 0 ? "{" : ", {") + Member("field", Quoted(SweepFieldName(axis.Field))) +
                ", " + Member("range", Quoted(axis.Range)) + ", " +
                Member("values", "[" + values + "]") + "}";
    }
    return text + "]";
}

// Every field not varied, in table order; one that is off as null. A field
// beyond the file (but EbN0, NamedWhileOff) only where it is not at its
// default, so that a table without it reads as it always did.
std::string ParametersObject(const SweepDescription& description) {
    std::string text = "{";
    for (int i = 0; i < model::FieldCount; ++i) {
        // A varied field has no single value, so it appears in the rows instead.
        if (FindAxis(description, i)) continue;
        const model::ParameterField& field = model::ParameterFields[i];
        const int value = model::FieldValue(description.Base, i);
        // ReadDescription lets exactly these fields be absent and leaves them at their default;
        // the two conditions must stay in step.
        if (field.FileLine == 0 && !field.NamedWhileOff && value == field.Default) continue;
        // A length above 1 means that something already follows the opening brace.
        if (text.size() > 1) text += ", ";
        text += Member(field.Name, field.IsOff(value) ? std::string("null") : FieldJson(i, value));
    }
    // A sweep of several rules names them apart (DecisionsArray): the rule
    // is no parameter of its points.
    if (DecidesSeveral(description)) return text + "}";
    // The comma is written without a test, which counts on at least one field having been written
    // before it.
    return text + ", " + Member("decision", Quoted(DecisionName(description.Decision))) + "}";
}

// The seeds of a row's error runs, run r's seed being Seed + r.
std::string ErrorSeedsArray(const SweepDescription& description, const SweepRow& row) {
    // The cast keeps the sum to 32 bits, so seeds wrap: Seed 4294967295 and run 2 give 1.
    // ReadErrorSeeds undoes this with the same arithmetic.
    std::string text = "[";
    for (std::size_t i = 0; i < row.ErrorRuns.size(); ++i)
        text += (i == 0 ? "" : ", ") +
                std::to_string(static_cast<std::uint32_t>(description.Seed + row.ErrorRuns[i]));
    return text + "]";
}

std::string DecisionsArray(const SweepDescription& description) {
    std::string text = "[";
    for (const DecisionRule rule : SweepDecisions(description))
        text += (text.size() > 1 ? ", " : "") + Quoted(DecisionName(rule));
    return text + "]";
}

// Point must hold a value for each axis, in the order of the axes. The members written after the
// keys each begin with a comma, so something has to stand in front of them.
std::string RowObject(const SweepDescription& description, const SweepRow& row,
                      TableLayout layout, std::uint64_t keptErrorRuns) {
    std::string text = "{";
    for (std::size_t a = 0; a < description.Axes.size(); ++a) {
        const int field = description.Axes[a].Field;
        text += (a == 0 ? "" : ", ") +
                Member(SweepFieldName(field), FieldJson(field, row.Point[a]));
    }
    // A sweep without axes has one point and no key to name it; this member takes the first place
    // that the commas below rely on.
    if (description.Axes.empty()) text += Member(NoFieldName, "1");
    if (DecidesSeveral(description))
        text += ", " + Member("decision", Quoted(DecisionName(row.Decision)));
    // Harmonic 0 marks a row that is not split by harmonic, and such a row does not mention it.
    if (row.Harmonic != 0) text += ", " + Member("harmonic", std::to_string(row.Harmonic));
    for (const RowCell& cell : RowCells(description, row, layout))
        text += ", " + Member(cell.Name, NumberOrNull(cell.Text));
    // Once the table keeps error seeds, each row has the member, if only as an empty array.
    if (keptErrorRuns > 0) text += ", " + Member(ErrorSeedsName, ErrorSeedsArray(description, row));
    return text + "}";
}

// ---- reading -------------------------------------------------------------

// A JSON value as read: numbers keep their text, objects their order.
struct Value {
    enum class Kind { Null, Boolean, Number, String, Array, Object } Type = Kind::Null;
    bool Flag = false;
    std::string Text;  // a number's digits or a string's contents
    std::vector<Value> Items;       // of an array, or an object's values
    std::vector<std::string> Keys;  // of an object, one per item

    // Only an object has Keys, so on another kind this finds nothing and callers need not test the
    // kind first. Of two equal names the first wins. The pointer leads into this Value and lasts
    // only as long as its Items stay unchanged.
    const Value* Find(std::string_view name) const {
        for (std::size_t i = 0; i < Keys.size(); ++i)
            if (Keys[i] == name) return &Items[i];
        return nullptr;
    }
};

// Standard JSON, nested at most a few levels, strings of printable ASCII
// and escapes; control bytes and NUL are no table.
class Reader {
  public:
    // Keeps a view and no copy: the text must outlive the Reader.
    explicit Reader(std::string_view text) : text_(text) {}

    // The text must be one value with at most whitespace around it; anything left over after it is
    // a failure.
    std::optional<Value> Document() {
        std::optional<Value> value = Read(0);
        Space();
        if (!value || pos_ != text_.size()) return std::nullopt;
        return value;
    }

  private:
    // Limits the recursion of Read, so that a long run of "[" cannot use up the stack. Tables
    // written here reach depth 4: the document is 0, vary 1, an axis 2, its values 3, a number 4.
    static constexpr int MaxDepth = 8;

    void Space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\t' || text_[pos_] == '\r'))
            ++pos_;
    }

    // Skips whitespace even when the character is not there, but then consumes nothing else, so
    // the caller can try another character.
    bool Take(char c) {
        Space();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Compares only the prefix: of "nullx" it takes "null", and the "x" left over fails at
    // whatever is expected next. A text that ends too early gives a shorter substr and no match.
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }

    std::optional<std::string> String() {
        if (!Take('"')) return std::nullopt;
        std::string out;
        while (pos_ < text_.size()) {
            // Unsigned, so that the test below sees bytes from 0x80 up as large numbers and
            // refuses them.
            const unsigned char c = static_cast<unsigned char>(text_[pos_++]);
            if (c == '"') return out;
            if (c < 0x20 || c >= 0x7f) return std::nullopt;
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (pos_ >= text_.size()) return std::nullopt;
            const char e = text_[pos_++];
            switch (e) {
            // An escaped slash is read, but Quoted writes a slash bare, so a table holding one
            // fails the final comparison.
            case '"': case '\\': case '/': out += e; break;
            default: return std::nullopt;  // no control characters in a table
            }
        }
        // The text ended before the closing quote.
        return std::nullopt;
    }

    // Takes the longest run of characters a number may contain without checking its grammar, so
    // "1.2.3" comes out as one text. Whole, the field's Parse or the final comparison judge it
    // later.
    std::optional<std::string> Number() {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        while (pos_ < text_.size() &&
               ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.' ||
                text_[pos_] == 'e' || text_[pos_] == 'E' || text_[pos_] == '+' || text_[pos_] == '-'))
            ++pos_;
        // Read tries a number last, so a character that can start no value ends up here.
        if (pos_ == start) return std::nullopt;
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<Value> Read(int depth) {
        if (depth > MaxDepth) return std::nullopt;
        Space();
        if (pos_ >= text_.size()) return std::nullopt;
        Value value;
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            value.Type = Value::Kind::Object;
            // An empty object is settled first because the loop below insists on a member.
            if (Take('}')) return value;
            // A comma commits to another member, so {"a": 1,} fails when String finds no key. Key
            // and item are added together, which keeps the two vectors parallel for Find.
            do {
                std::optional<std::string> key = String();
                if (!key || !Take(':')) return std::nullopt;
                std::optional<Value> member = Read(depth + 1);
                if (!member) return std::nullopt;
                value.Keys.push_back(std::move(*key));
                value.Items.push_back(std::move(*member));
            } while (Take(','));
            if (!Take('}')) return std::nullopt;
        } else if (c == '[') {
            ++pos_;
            value.Type = Value::Kind::Array;
            if (Take(']')) return value;
            do {
                std::optional<Value> item = Read(depth + 1);
                if (!item) return std::nullopt;
                value.Items.push_back(std::move(*item));
            } while (Take(','));
            if (!Take(']')) return std::nullopt;
        } else if (c == '"') {
            std::optional<std::string> text = String();
            if (!text) return std::nullopt;
            value.Type = Value::Kind::String;
            value.Text = std::move(*text);
        } else if (Word("null")) {
            value.Type = Value::Kind::Null;
        } else if (Word("true")) {
            value.Type = Value::Kind::Boolean;
            value.Flag = true;
        } else if (Word("false")) {
            value.Type = Value::Kind::Boolean;
            value.Flag = false;
        } else {
            std::optional<std::string> number = Number();
            if (!number) return std::nullopt;
            value.Type = Value::Kind::Number;
            value.Text = std::move(*number);
        }
        return value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// A whole number of decimal digits, at most `max`.
std::optional<std::uint64_t> Whole(const Value* value, std::uint64_t max) {
    // Takes a null pointer as no number, so the result of Find can be passed straight in. Twenty
    // digits are the most a 64-bit number can have.
    if (!value || value->Type != Value::Kind::Number || value->Text.empty() ||
        value->Text.size() > 20)
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : value->Text) {
        // Refuses signs, points and exponents, which Number lets through.
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (n > (max - digit) / 10) return std::nullopt;
        n = 10 * n + digit;
    }
    return n;
}

// Gives null for a missing value as well as for one of another kind; the string stays owned by the
// Value.
const std::string* StringOf(const Value* value) {
    return value && value->Type == Value::Kind::String ? &value->Text : nullptr;
}

std::optional<SweepDescription> ReadDescription(const Value& document) {
    SweepDescription description;
    const std::string* software = StringOf(document.Find("software"));
    // rfind with position 0 looks only at the start of the text, which makes it a prefix test. The
    // size test refuses a name with no version after it.
    if (!software || software->rfind(SoftwareStart, 0) != 0 ||
        software->size() == SoftwareStart.size())
        return std::nullopt;
    description.Version = software->substr(SoftwareStart.size());
    const std::optional<std::uint64_t> seed = Whole(document.Find("seed"), UINT32_MAX);
    const std::optional<std::uint64_t> runs = Whole(document.Find("runs"), MaxSweepRuns);
    if (!seed || !runs || *runs == 0) return std::nullopt;
    description.Seed = static_cast<std::uint32_t>(*seed);
    description.Runs = *runs;
    if (const Value* stop = document.Find("stop")) {
        const std::optional<std::uint64_t> errors = Whole(stop->Find("errors"), MaxStopErrors);
        const std::optional<std::uint64_t> block = Whole(stop->Find("block_runs"), MaxSweepRuns);
        const std::optional<std::uint64_t> floor = Whole(stop->Find("min_runs"), *runs);
        // Block is an optional, and an empty one is unequal to StopBlockRuns, so a missing
        // block_runs is refused like a wrong one. Zero errors are refused because the writer
        // leaves "stop" out in that case.
        if (!errors || *errors == 0 || block != StopBlockRuns || !floor) return std::nullopt;
        description.Stop = {*errors, *floor};
    }
    if (const Value* shard = document.Find("shard")) {
        const std::string* text = StringOf(shard);
        const std::optional<SweepShare> share = text ? ParseShare(*text) : std::nullopt;
        // The writer names a shard only when there are at least two, so a count of 1 cannot come
        // from it.
        if (!share || share->Count < 2) return std::nullopt;
        description.Share = *share;
    }
    const Value* vary = document.Find("vary");
    if (!vary || vary->Type != Value::Kind::Array || vary->Items.size() > MaxSweepAxes)
        return std::nullopt;
    for (const Value& item : vary->Items) {
        const std::string* field = StringOf(item.Find("field"));
        const std::string* range = StringOf(item.Find("range"));
        if (!field || !range) return std::nullopt;
        // Puts the text back into the FIELD=RANGE form so that ParseSweepAxis applies its checks
        // and builds the values. An axis that succeeds has at least one value, which
        // FirstSweepPoint needs further down.
        const model::Expected<SweepAxis, model::Problem> axis =
            ParseSweepAxis(*field + "=" + *range);
        // The same field on two axes is refused, since a point could hold only one of its two
        // values.
        if (!axis || FindAxis(description, axis->Field)) return std::nullopt;
        description.Axes.push_back(*axis);
    }
    const Value* parameters = document.Find("parameters");
    if (!parameters || parameters->Type != Value::Kind::Object) return std::nullopt;
    for (int i = 0; i < model::FieldCount; ++i) {
        if (FindAxis(description, i)) continue;
        const model::ParameterField& field = model::ParameterFields[i];
        const Value* value = parameters->Find(field.Name);
        if (!value && field.FileLine == 0 && !field.NamedWhileOff) continue;  // at its default
        if (!value) return std::nullopt;
        // Null stands for the field's off value, as ParametersObject writes it; for a field
        // without one it falls through and fails the kind test.
        if (value->Type == Value::Kind::Null && field.Off) {
            model::SetFieldValue(description.Base, i, *field.Off);
            continue;
        }
        // Mirrors FieldJson, which quotes named values and writes numbers bare; a number in quotes
        // is refused.
        const Value::Kind kind =
            model::HasNamedValues(field) ? Value::Kind::String : Value::Kind::Number;
        if (value->Type != kind) return std::nullopt;
        const std::optional<int> number = field.Parse(value->Text);
        if (!number || !field.AcceptsOn(*number)) return std::nullopt;
        model::SetFieldValue(description.Base, i, *number);
    }
    if (const Value* decisions = document.Find("decisions")) {
        // Two rules at least, each once; the text itself is checked when the
        // table is written out again.
        if (decisions->Type != Value::Kind::Array || decisions->Items.size() < 2 ||
            parameters->Find("decision"))
            return std::nullopt;
        // Joined with commas because DecisionListNamed takes the rules as one text.
        std::string list;
        for (const Value& item : decisions->Items) {
            const std::string* name = StringOf(&item);
            if (!name) return std::nullopt;
            list += (list.empty() ? "" : ",") + *name;
        }
        const std::optional<std::vector<DecisionRule>> rules = DecisionListNamed(list);
        if (!rules) return std::nullopt;
        // The first rule goes to Decision and the others follow in MoreDecisions in the order of
        // the file.
        description.Decision = rules->front();
        description.MoreDecisions.assign(rules->begin() + 1, rules->end());
    } else {
        const std::string* decisionName = StringOf(parameters->Find("decision"));
        const std::optional<DecisionRule> decision =
            decisionName ? DecisionNamed(*decisionName) : std::nullopt;
        if (!decision) return std::nullopt;
        description.Decision = *decision;
    }
    const Value* bySubcarrier = document.Find("by_subcarrier");
    if (!bySubcarrier || bySubcarrier->Type != Value::Kind::Boolean) return std::nullopt;
    description.BySubcarrier = bySubcarrier->Flag;
    // Only a table of --explain says so.
    if (const Value* explain = document.Find("explain")) {
        // The writer leaves the member out when it does not apply, so an explicit false is
        // refused.
        if (explain->Type != Value::Kind::Boolean || !explain->Flag) return std::nullopt;
        description.Explain = true;
    }
    // The parameters loop skipped the varied fields; this goes by the first value of each axis and
    // so has to wait until axes and parameters are both read.
    description.Base = PointParameters(description, FirstSweepPoint(description.Axes));
    return description;
}

// The runs of an array of error seeds, the seed of run r being Seed + r.
std::optional<ErrorRunList> ReadErrorSeeds(const SweepDescription& description, const Value* seeds) {
    // The length is checked before any seed is converted, so an oversized array costs no further
    // work.
    if (!seeds || seeds->Type != Value::Kind::Array || seeds->Items.size() > MaxKeptErrorRuns)
        return std::nullopt;
    ErrorRunList runs;
    for (const Value& item : seeds->Items) {
        const std::optional<std::uint64_t> seed = Whole(&item, UINT32_MAX);
        if (!seed) return std::nullopt;
        // Unsigned subtraction wraps the way the writer's sum did: seed 1 with Seed 4294967295
        // gives run 2 again.
        runs.push_back(static_cast<std::uint32_t>(static_cast<std::uint32_t>(*seed) - description.Seed));
    }
    return runs;
}

}  // namespace

namespace {

// Member order, spacing and line breaks are part of the format: ParseSweepJson compares against
// this output, so a change to any of them makes tables written earlier unreadable.
std::string FormatJson(const SweepTable& table, TableLayout layout) {
    const SweepDescription& description = table.Description;
    std::string text = "{\n";
    text += "  " + Member("software", Quoted(std::string(SoftwareStart) + description.Version)) + ",\n";
    text += "  " + Member("seed", std::to_string(description.Seed)) + ",\n";
    text += "  " + Member("runs", std::to_string(description.Runs)) + ",\n";
    // This and the other conditional members appear only when in use, so a sweep without them
    // keeps the same text.
    if (description.Stop.Errors > 0)
        text +=
            "  " +
            Member("stop", "{" + Member("errors", std::to_string(description.Stop.Errors)) + ", " +
                               Member("block_runs", std::to_string(StopBlockRuns)) + ", " +
                               Member("min_runs", std::to_string(description.Stop.MinRuns)) + "}") +
            ",\n";
    if (description.Share.Count > 1)
        text += "  " +
                Member("shard", Quoted(std::to_string(description.Share.Index) + "/" +
                                       std::to_string(description.Share.Count))) +
                ",\n";
    text += "  " + Member("vary", VaryArray(description)) + ",\n";
    text += "  " + Member("parameters", ParametersObject(description)) + ",\n";
    if (DecidesSeveral(description))
        text += "  " + Member("decisions", DecisionsArray(description)) + ",\n";
    text += "  " + Member("by_subcarrier", description.BySubcarrier ? "true" : "false") + ",\n";
    if (description.Explain) text += "  " + Member("explain", "true") + ",\n";
    // The older layout has none of these members. Leaving them out lets ParseSweepJson reproduce
    // such a table exactly for its comparison.
    if (layout == TableLayout::Current) {
        text += "  " + Member("rate", Quoted(RateMeaning)) + ",\n";
        if (HasBitCounts(description))
            text += "  " + Member("bit_rate", Quoted(BitRateMeaning)) + ",\n";
        if (table.KeptErrorRuns > 0)
            text += "  " + Member(KeptErrorSeedsName, std::to_string(table.KeptErrorRuns)) + ",\n";
    }
    text += "  \"rows\": [";
    for (std::size_t r = 0; r < table.Rows.size(); ++r)
        text += std::string(r == 0 ? "\n    " : ",\n    ") + RowObject(description, table.Rows[r], layout, table.KeptErrorRuns);
    // With no rows the brackets close on the same line, as "rows": [].
    text += table.Rows.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

}  // namespace

// New tables get the current layout; the older one is written only inside ParseSweepJson, to
// compare.
std::string FormatSweepJson(const SweepTable& table) {
    return FormatJson(table, TableLayout::Current);
}

// Works from the outside in: JSON, description, layout, number of rows, then each row, and last
// the comparison of the whole text. Each step relies on those before it, and the first failure
// ends the reading.
model::Expected<SweepTable, model::Problem> ParseSweepJson(std::string_view text) {
    const std::optional<Value> document = Reader(text).Document();
    if (!document || document->Type != Value::Kind::Object)
        return Fail(ProblemKind::BadInput, "not a JSON object");
    const std::optional<SweepDescription> description = ReadDescription(*document);
    if (!description) return Fail(ProblemKind::BadInput, "not the description of a sweep");
    SweepTable table{*description, {}};
    // Tables written before the rates said how they count are read as
    // they were written: the older layout.
    const Value* rate = document->Find("rate");
    const TableLayout layout = rate ? TableLayout::Current : TableLayout::Older;
    const std::string* bitRate = StringOf(document->Find("bit_rate"));
    // The wording must match exactly, because it states how the rates were counted; rates with
    // another meaning are not to be mixed with these.
    if (rate && (!StringOf(rate) || *StringOf(rate) != RateMeaning))
        return Fail(ProblemKind::BadInput, "not the description of a sweep");
    // A sweep with bit counts has to state the meaning of both rates, so it cannot be in the older
    // layout.
    if (HasBitCounts(table.Description) && (!rate || !bitRate || *bitRate != BitRateMeaning))
        return Fail(ProblemKind::BadInput, "not the description of a sweep");
    if (const Value* kept = document->Find(KeptErrorSeedsName)) {
        const std::optional<std::uint64_t> count = Whole(kept, MaxKeptErrorRuns);
        // Only the current layout writes this member, and only for a count above 0.
        if (layout != TableLayout::Current || !count || *count == 0)
            return Fail(ProblemKind::BadInput, "not the description of a sweep");
        table.KeptErrorRuns = *count;
    }
    const Value* rows = document->Find("rows");
    if (!rows || rows->Type != Value::Kind::Array)
        return Fail(ProblemKind::BadInput, "not the rows of this sweep");
    // Counted before any row is built: the description may promise far
    // more rows than the file holds.
    const std::uint64_t promised = SweepRowCount(table.Description);
    if (rows->Items.size() != promised)
        return Fail(ProblemKind::BadInput, "not the rows of this sweep (its description promises ",
                    std::to_string(promised), " rows, the file holds ",
                    std::to_string(rows->Items.size()), ")");
    // The keys come from the description, in the order the writer put the rows. The file's own key
    // members are not read here; a row out of place shows up in the final comparison.
    std::vector<SweepRow> keys = RowKeys(table.Description);
    for (std::size_t r = 0; r < keys.size(); ++r) {
        const Value& row = rows->Items[r];
        SweepRow& key = keys[r];
        const std::optional<PointCounts> counts =
            ReadRowCells(key.Decision, layout, [&](std::string_view name) -> std::optional<std::string> {
                const Value* cell = row.Find(name);
                if (!cell) return std::nullopt;
                if (cell->Type == Value::Kind::Null) return std::string();
                if (cell->Type != Value::Kind::Number) return std::nullopt;
                return cell->Text;
            });
        if (!counts)
            return Fail(ProblemKind::BadInput,
                        "row " + std::to_string(r + 1) + ": not the counts of a row");
        // Stored before the test below, which gets the counts through the row.
        key.Counts = *counts;
        if (!RowCountsFit(table.Description, key))
            return Fail(ProblemKind::BadInput, "row " + std::to_string(r + 1) +
                                                   ": counts that no share of this sweep gives");
        if (table.KeptErrorRuns > 0) {
            std::optional<ErrorRunList> runs =
                ReadErrorSeeds(table.Description, row.Find(ErrorSeedsName));
            // The runs go into the row first because ErrorRunsFit is handed the row. Moving the
            // list out does not empty the optional itself, so !runs below still means that reading
            // failed.
            if (runs) key.ErrorRuns = std::move(*runs);
            if (!runs || !ErrorRunsFit(table.Description, key, table.KeptErrorRuns))
                return Fail(ProblemKind::BadInput,
                            "row " + std::to_string(r + 1) +
                                ": error seeds that no share of this sweep keeps");
        }
        table.Rows.push_back(key);
    }
    // Everything else must be exactly what the counts give.
    if (FormatJson(table, layout) != text)
        return Fail(ProblemKind::BadInput, "not what its counts give");
    return table;
}

model::Expected<SweepTable, model::Problem> ParseAnySweepTable(std::string_view text) {
    // The first byte alone decides, so a JSON text with whitespace in front goes to
    // ParseSweepTable, as does an empty text.
    if (!text.empty() && text.front() == '{') return ParseSweepJson(text);
    return ParseSweepTable(text);
}

}  // namespace psk::sweep
