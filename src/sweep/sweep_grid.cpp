/*
 * Turns texts or numbers that describe a sweep's axes into checked lists of field values, and
 * multiplies those lists out into the points of the sweep. Text enters at ParseSweepAxis, which
 * finds the field and leaves the rest to ParseSweepRange; SweepRangeAxis and SweepListAxis start
 * from numbers but share the same value checks. Values are ints in the field's own units, and bad
 * input comes back as a Problem with its text. A point holds one value per axis in the order of
 * the axes, and PointParameters pairs the two by that order.
 */
#include "sweep/sweep_grid.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "model/text.h"

namespace psk::sweep {

using model::Expected;
using model::Fail;
using model::Problem;
using model::ProblemKind;

namespace {

// The index goes into the table unchecked, so a failed lookup (NoSweepField) has to be turned away
// before it gets here.
const model::ParameterField& FieldOf(int field) {
    return model::ParameterFields[field];
}

// A number of the field's range, written as the field writes its values,
// checked later.
std::optional<int> RangeNumber(int field, std::string_view text) {
    return FieldOf(field).Parse(text);
}

// A step of the field, in its units, above 0.
std::optional<int> RangeStep(int field, std::string_view text) {
    std::optional<int> step = RangeNumber(field, text);
    // A step of 0 would hold the loop in RangeValues at FROM without end, and a negative one would
    // walk away from TO.
    if (step && *step <= 0) return std::nullopt;
    return step;
}

bool Accepted(int field, int value) {
    return FieldOf(field).AcceptsOn(value);
}

std::string NotAccepted(int field, int value) {
    return model::Text(FormatSweepFieldValue(field, value), " is not accepted (",
                       SweepFieldName(field), " takes ", SweepFieldAccepts(field), ")");
}

constexpr std::string_view RangeForms = "FIELD=FROM..TO, FIELD=FROM..TO:STEP or FIELD=A,B,C";

// FROM..TO or FROM..TO:STEP, the numbers already read.
Expected<std::vector<int>, Problem> RangeValues(int field, int from, int to,
                                                std::optional<int> step) {
    // The bounds need only lie between Lowest and Highest here, which also limits how long the
    // loop below can run. Whether each one is an accepted value is left to that loop.
    for (int bound : {from, to})
        if (bound < FieldOf(field).Lowest || bound > FieldOf(field).Highest)
            return Fail(ProblemKind::BadInput, NotAccepted(field, bound));
    if (from > to) return Fail(ProblemKind::BadInput, "FROM is greater than TO");
    std::vector<int> values;
    // FROM..TO goes by the field's key step: EbN0 in whole dB, the other
    // fields through every accepted value.
    const int stride = step ? *step : FieldOf(field).Step;
    // TO is included only when a stride lands on it: 0..10 with step 4 tries 0, 4 and 8. FROM
    // equal to TO tries one value.
    for (int v = from; v <= to; v += stride) {
        if (Accepted(field, v)) {
            values.push_back(v);
        } else if (step) {
            // A step the caller gave must hit accepted values only, while the field's own step
            // passes silently over those it does not accept.
            return Fail(ProblemKind::BadInput, NotAccepted(field, v));
        }
    }
    // Comes up only without a given step: with one, the first value is either kept or already
    // refused.
    if (values.empty())
        return Fail(ProblemKind::BadInput, "no accepted value in the range (",
                    SweepFieldName(field), " takes ", SweepFieldAccepts(field), ")");
    return values;
}

// Adds `value` to the list of `values`, or says why it may not be there.
Expected<void, Problem> AddListValue(int field, int value, std::vector<int>& values) {
    if (!Accepted(field, value)) return Fail(ProblemKind::BadInput, NotAccepted(field, value));
    // Compares the numbers rather than their texts, so two spellings that parse to the same value
    // count as a repeat.
    if (std::find(values.begin(), values.end(), value) != values.end())
        return Fail(ProblemKind::BadInput, FormatSweepFieldValue(field, value), " is listed twice");
    values.push_back(value);
    return {};
}

// Takes one item more than there are commas, so "1,2," has a third, empty item and an empty text
// has one. Each goes through RangeNumber, and a list that succeeds therefore holds at least one
// value.
Expected<std::vector<int>, Problem> ListValues(int field, std::string_view list) {
    std::vector<int> values;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const std::optional<int> value = RangeNumber(field, item);
        if (!value) return Fail(ProblemKind::BadInput, "\"", item, "\" is not a number");
        if (auto added = AddListValue(field, *value, values); !added)
            return model::Unexpected(added.error());
        if (comma == std::string_view::npos) return values;
        list.remove_prefix(comma + 1);
    }
}

}  // namespace

// Gives NoSweepField both for an unknown name and for a known field that may not be an axis;
// NoSweepFieldCalled tells the two apart for the message.
int FindSweepField(std::string_view name) {
    const int field = model::FindParameterField(name);
    return field >= 0 && model::ParameterFields[field].SweepAxis ? field : NoSweepField;
}

const char* SweepFieldName(int field) {
    return FieldOf(field).Name;
}

const char* SweepFieldAccepts(int field) {
    return FieldOf(field).AcceptedText;
}

std::string FormatSweepFieldValue(int field, int value) {
    return model::FormatFieldValue(FieldOf(field), value);
}

std::string NoSweepFieldCalled(std::string_view name) {
    if (model::FindParameterField(name) >= 0)
        return model::Text(name, " is no field a sweep may vary");
    return model::NoFieldCalled(name);
}

Expected<SweepAxis, Problem> ParseSweepAxis(std::string_view text) {
    const std::size_t equals = text.find('=');
    // Without a "=" this is the whole text, so an unknown name is reported before the missing "=".
    const std::string_view name = text.substr(0, equals);
    const int field = FindSweepField(name);
    if (field == NoSweepField) return Fail(ProblemKind::BadInput, NoSweepFieldCalled(name));
    // Must come before the substr below: npos + 1 is 0, which would pass the whole text on as the
    // range.
    if (equals == std::string_view::npos)
        return Fail(ProblemKind::BadInput, "\"", text, "\" is not ", RangeForms);
    return ParseSweepRange(field, text.substr(equals + 1));
}

Expected<SweepAxis, Problem> ParseSweepRange(int field, std::string_view range) {
    SweepAxis axis;
    axis.Field = field;
    // The range is kept as it was typed, not rebuilt from the values, and DescribeSweepAxis
    // repeats it that way.
    axis.Range = std::string(range);
    const std::size_t dots = range.find("..");
    // Expected needs some content at the start; both branches below either replace this empty
    // failure or return.
    Expected<std::vector<int>, Problem> values = Fail(ProblemKind::BadInput, "");
    if (dots == std::string_view::npos) {
        values = ListValues(axis.Field, range);
    } else {
        // For "0..10:2" the rest is "10:2", giving FROM "0", TO "10" and step "2". With no colon,
        // substr(0, npos) makes the whole rest TO.
        const std::string_view rest = range.substr(dots + 2);
        const std::size_t colon = rest.find(':');
        const std::optional<int> from = RangeNumber(axis.Field, range.substr(0, dots));
        const std::optional<int> to = RangeNumber(axis.Field, rest.substr(0, colon));
        std::optional<int> step;
        if (colon != std::string_view::npos) {
            step = RangeStep(axis.Field, rest.substr(colon + 1));
            if (!step)
                return Fail(ProblemKind::BadInput, "\"", rest.substr(colon + 1),
                            "\" is not a step (", SweepFieldName(axis.Field), " takes ",
                            SweepFieldAccepts(axis.Field), ")");
        }
        if (!from || !to)
            return Fail(ProblemKind::BadInput, "\"", SweepFieldName(axis.Field), "=", range,
                        "\" is not ", RangeForms, " (", SweepFieldName(axis.Field), " takes ",
                        SweepFieldAccepts(axis.Field), ")");
        values = RangeValues(axis.Field, *from, *to, step);
    }
    if (!values) return model::Unexpected(values.error());
    axis.Values = std::move(*values);
    return axis;
}

// Goes by the field's own step and writes Range in the FROM..TO form that ParseSweepRange reads.
Expected<SweepAxis, Problem> SweepRangeAxis(int field, int from, int to) {
    Expected<std::vector<int>, Problem> values = RangeValues(field, from, to, std::nullopt);
    if (!values) return model::Unexpected(values.error());
    return SweepAxis{
        field,
        model::Text(FormatSweepFieldValue(field, from), "..", FormatSweepFieldValue(field, to)),
        std::move(*values)};
}

Expected<SweepAxis, Problem> SweepListAxis(int field, const std::vector<int>& list) {
    if (list.empty())
        return Fail(ProblemKind::BadInput, "no value listed (", SweepFieldName(field), " takes ",
                    SweepFieldAccepts(field), ")");
    // Range and Values grow together in the loop, so the text lists just the values that passed,
    // in the caller's order.
    SweepAxis axis{field, "", {}};
    for (const int value : list) {
        if (auto added = AddListValue(field, value, axis.Values); !added)
            return model::Unexpected(added.error());
        axis.Range +=
            model::Text(axis.Range.empty() ? "" : ",", FormatSweepFieldValue(field, value));
    }
    return axis;
}

std::string DescribeSweepAxis(const SweepAxis& axis) {
    return model::Text(SweepFieldName(axis.Field), "=", axis.Range);
}

// Extends each point so far by each value of the next axis, so the last axis varies fastest: {1,2}
// and {5,6} give 1 5, 1 6, 2 5, 2 6. No axes give one empty point; an axis without values gives no
// points.
std::vector<std::vector<int>> SweepPoints(const std::vector<SweepAxis>& axes) {
    std::vector<std::vector<int>> points{{}};
    for (const SweepAxis& axis : axes) {
        std::vector<std::vector<int>> longer;
        for (const std::vector<int>& point : points) {
            for (int value : axis.Values) {
                longer.push_back(point);
                longer.back().push_back(value);
            }
        }
        points = std::move(longer);
    }
    return points;
}

// The size SweepPoints would return, found without building the points; no axes count as one.
std::uint64_t SweepPointCount(const std::vector<SweepAxis>& axes) {
    std::uint64_t count = 1;
    for (const SweepAxis& axis : axes)
        count *= axis.Values.size();
    return count;
}

// Equals the first entry of SweepPoints. Each axis must hold a value, since front() of an empty
// vector is undefined.
std::vector<int> FirstSweepPoint(const std::vector<SweepAxis>& axes) {
    std::vector<int> point;
    for (const SweepAxis& axis : axes)
        point.push_back(axis.Values.front());
    return point;
}

std::uint64_t MaxSweepPoints() {
    // Fields that set the same quantity (EbN0 and EsN0) are never varied
    // together: one count for them, the largest.
    std::vector<std::uint64_t> counts;
    // Runs parallel to counts: entry i names the quantity whose largest count is counts[i].
    std::vector<std::string_view> quantities;
    for (int field = 0; field < model::FieldCount; ++field) {
        if (!FieldOf(field).SweepAxis) continue;
        std::uint64_t accepted = 0;
        for (int v = FieldOf(field).Lowest; v <= FieldOf(field).Highest; ++v)
            accepted += Accepted(field, v);
        const std::string_view quantity = FieldOf(field).Quantity;
        const auto same = std::find(quantities.begin(), quantities.end(), quantity);
        // An empty quantity shares with no other field and gets its own entry. Fields of one
        // quantity with 30 and 40 accepted values leave a single 40.
        if (quantity.empty() || same == quantities.end()) {
            counts.push_back(accepted);
            quantities.push_back(quantity);
        } else {
            std::uint64_t& count = counts[static_cast<std::size_t>(same - quantities.begin())];
            count = std::max(count, accepted);
        }
    }
    // With the largest counts in front, the first MaxSweepAxes of them give the greatest product.
    // The table must offer at least that many entries.
    std::sort(counts.begin(), counts.end(), std::greater<>());
    std::uint64_t points = 1;
    for (int a = 0; a < MaxSweepAxes; ++a)
        points *= counts[static_cast<std::size_t>(a)];
    return points;
}

model::ModelParams PointParameters(const model::ModelParams& base,
                                   const std::vector<SweepAxis>& axes,
                                   const std::vector<int>& point) {
    model::ModelParams params = base;
    // Stops at the shorter of the two lists; axes beyond the point keep their value from base.
    for (std::size_t a = 0; a < axes.size() && a < point.size(); ++a)
        model::SetFieldValue(params, axes[a].Field, point[a]);
    return params;
}

}  // namespace psk::sweep
