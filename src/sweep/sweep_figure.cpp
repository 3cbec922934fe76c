/*
 * Turns finished sweep tables into the plan of a figure, then into plain C structs for drawing.
 * FigureOfTables splits tables of several rules into one table per rule, checks that they fit
 * together, and chooses between curves and a heat map. The first axis is x, the second gives the
 * curves of a panel or the y of a map, and the third gives one panel per value. Rows become
 * PlanRows whose values line up by index with the PlanAxis list, and PanelOf passes them to
 * SeriesOf or HeatOf. FigurePlan::View comes last, as its structs point into the plan's own
 * strings and vectors.
 */
#include "sweep/sweep_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/text.h"
#include "sweep/decision_loss.h"
#include "sweep/sweep_options.h"

namespace psk::sweep {

using model::DecisionRule;
using model::Fail;
using model::ParameterFields;
using model::ProblemKind;

namespace {

constexpr const char* RateTitle = "symbol error rate";
constexpr const char* BitRateTitle = "bit error rate";
// Not a sweep field: the harmonic of a row per subcarrier, the first axis
// of a figure of such rows.
constexpr int HarmonicAxis = -2;

// An axis of the figure and the values it takes, in order; for a field of
// categories also every value of all the tables, ascending, whose indices
// are the places on the axis.
struct PlanAxis {
    // An index into ParameterFields, or HarmonicAxis, which is negative: test for it before using
    // this as an index.
    int Field;
    std::vector<int> Values;
    std::vector<int> Categories = {};
};

// A row as the figure sees it: its value on each of the figure's axes, and
// the sweep's point it belongs to.
struct PlanRow {
    // At[a] is the value on axes[a] of PlanAxes: the harmonic first for rows by subcarrier, then
    // the sweep's fields in their order.
    std::vector<int> At;
    // The same values without the harmonic, because PointParameters and the theory take the
    // sweep's own point.
    std::vector<int> Point;
    PointCounts Counts;
};

// A field whose values are names (PhaseLevels: of constellations), not a
// scale: they stand evenly spaced.
bool IsCategoryField(int field) {
    // The sign is tested first: HarmonicAxis would otherwise index before the start of
    // ParameterFields.
    return field >= 0 && ParameterFields[field].Categories;
}

// The place of a stored value on the drawn axis. With categories 2, 4, 8 the value 8 stands at 2;
// a value missing from Categories would land one past the last place, so they must be filled
// before any call.
double AxisValue(const PlanAxis& axis, int value) {
    if (IsCategoryField(axis.Field))
        return static_cast<double>(
            std::find(axis.Categories.begin(), axis.Categories.end(), value) -
            axis.Categories.begin());
    if (axis.Field == HarmonicAxis) return value;
    // Fields are stored as integers, scaled where they need decimals: with a Scale of 10 a stored
    // 125 is drawn at 12.5.
    const int scale = ParameterFields[axis.Field].Scale;
    return scale == 1 ? value : value / static_cast<double>(scale);
}

std::string FieldName(int field) {
    return field == HarmonicAxis ? "harmonic" : SweepFieldName(field);
}

// "Eb/N0 (dB)", "WindowStart (samples)", "PhaseLevels".
std::string AxisTitle(int field) {
    if (field == HarmonicAxis) return FieldName(field);
    const model::ParameterField& entry = ParameterFields[field];
    if (*entry.AxisUnit == '\0') return entry.Symbol;
    return model::Text(entry.Symbol, " (", entry.AxisUnit, ")");
}

// "Eb/N0 = 12.5 dB", "WindowStart = 13"; a field that is off as "no
// receiver noise".
std::string ValueLabel(int field, int value) {
    if (field == HarmonicAxis) return model::Text(FieldName(field), " = ", std::to_string(value));
    const model::ParameterField& entry = ParameterFields[field];
    // An off value is named by the quantity it switches off, since its number would mean nothing
    // to a reader.
    if (entry.IsOff(value)) return model::Text("no ", entry.Quantity);
    return model::Text(entry.Symbol, " = ", entry.Format(value), *entry.Unit != '\0' ? " " : "",
                       entry.Unit);
}

// A fixed field as a title names it: "WindowStart 13", "Eb/N0 12.5 dB".
std::string TitlePart(int field, int value) {
    const model::ParameterField& entry = ParameterFields[field];
    return model::Text(entry.Symbol, " ", entry.Format(value), *entry.Unit != '\0' ? " " : "",
                       entry.Unit);
}

// Empty for the harmonic and for fields on a scale, whose Categories are never filled. The loop
// then does not run, so ParameterFields is not indexed with HarmonicAxis.
std::vector<std::string> CategoriesOf(const PlanAxis& axis) {
    std::vector<std::string> labels;
    for (int value : axis.Categories)
        labels.push_back(model::FormatFieldValue(ParameterFields[axis.Field], value));
    return labels;
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : between) + part;
    return text;
}

std::string DecisionLabel(model::DecisionRule rule) {
    return std::string(DecisionName(rule)) + " decision";
}

// Whether a fixed field shows in the title: not varied, and of effect.
bool ShowsInTitle(const SweepDescription& description, int field) {
    return !FindAxis(description, field) && FieldHasEffect(description, field);
}

// The runs of each point: so many, or those a stopping rule took.
std::string RunsLabel(const SweepDescription& description) {
    // Zero errors stands for no stopping rule: Runs is then the exact number per point, otherwise
    // the upper limit.
    if (description.Stop.Errors == 0) return std::to_string(description.Runs) + " runs";
    return "to " + std::to_string(description.Stop.Errors) + " errors, at most " +
           std::to_string(description.Runs) + " runs";
}

// The label of each table: what differs between its description and the
// others'.
std::vector<std::string> TableLabels(const std::vector<SweepTable>& tables) {
    std::vector<std::vector<std::string>> parts(tables.size());
    // Comparing with the first table is enough: if any two tables differ, at least one of them
    // differs from the first.
    auto differs = [&](auto&& value) {
        for (const SweepTable& table : tables)
            if (value(table.Description) != value(tables.front().Description)) return true;
        return false;
    };
    for (int i = 0; i < model::FieldCount; ++i) {
        // A varied field has no single value to name. The axes of the first table stand for all,
        // as FigureOfTables has refused tables that vary different fields.
        if (FindAxis(tables.front().Description, i)) continue;
        if (!differs([&](const SweepDescription& d) { return model::FieldValue(d.Base, i); }))
            continue;
        // Once a field differs, all tables get its part, so that the labels of the curves can be
        // compared side by side.
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(ValueLabel(i, model::FieldValue(tables[t].Description.Base, i)));
    }
    if (differs([](const SweepDescription& d) { return d.Decision; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(DecisionLabel(tables[t].Description.Decision));
    if (differs([](const SweepDescription& d) { return std::pair(d.Runs, d.Stop.Errors); }) ||
        differs([](const SweepDescription& d) { return d.Stop.MinRuns; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(RunsLabel(tables[t].Description));
    if (differs([](const SweepDescription& d) { return d.Seed; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back("seed " + std::to_string(tables[t].Description.Seed));
    std::vector<std::string> labels;
    // A lone table with nothing to tell keeps an empty label, which SeriesOf may replace; several
    // tables without a difference are numbered from 1 so that their curves can still be told
    // apart.
    for (std::size_t t = 0; t < tables.size(); ++t)
        labels.push_back(parts[t].empty() && tables.size() > 1 ? "table " + std::to_string(t + 1)
                                                               : Join(parts[t], ", "));
    return labels;
}

// The fixed parameters that all tables share and that act, briefly.
std::string TitleOf(const std::vector<SweepTable>& tables) {
    const SweepDescription& first = tables.front().Description;
    std::vector<std::string> parts;
    // Every field, but one beyond the file only away from its default
    // (EbN0 while it is on).
    for (int i = 0; i < model::FieldCount; ++i) {
        if (!ShowsInTitle(first, i)) continue;
        const int value = model::FieldValue(first.Base, i);
        if (ParameterFields[i].FileLine == 0 && value == ParameterFields[i].Default) continue;
        bool same = true;
        for (const SweepTable& table : tables)
            same = same && model::FieldValue(table.Description.Base, i) == value;
        // A field that differs between tables is left out here, because TableLabels puts it in the
        // labels of the curves.
        if (same) parts.push_back(TitlePart(i, value));
    }
    bool sameDecision = true, sameRuns = true;
    for (const SweepTable& table : tables) {
        sameDecision = sameDecision && table.Description.Decision == first.Decision;
        sameRuns = sameRuns && table.Description.Runs == first.Runs &&
                   table.Description.Stop == first.Stop;
    }
    if (sameDecision) parts.push_back(DecisionLabel(first.Decision));
    if (sameRuns) parts.push_back(RunsLabel(first) + " per point");
    return Join(parts, ", ");
}

// A point's failures: errors and undecided symbols, or for the bit rate
// bit errors and undecided symbols (each undecided symbol costing half its
// bits), of the symbols or bits counted; its rate as the table has it.
psk_figure_point PointOf(double x, const PointCounts& counts, PlotRate rate, int levels) {
    // With 1000 symbols, 30 errors and 10 undecided the symbol rate's point has 40 failures of
    // 1000. For bits the units are symbols times bits per symbol, and an undecided symbol adds one
    // to the failures whatever its bits, so take the rate from the interval and not from failures
    // over units.
    const bool bits = rate == PlotRate::Bit;
    const std::uint64_t units =
        bits ? counts.Symbols * static_cast<std::uint64_t>(model::BitsPerSymbol(levels))
             : counts.Symbols;
    const std::uint64_t failures = (bits ? counts.BitErrors : counts.Errors) + counts.Undecided();
    psk_figure_point point{x, failures, units, 0, 0, 0};
    // With nothing counted there is no interval to ask for, and the rate and its bounds stay 0.
    // Such a 0 is not a measured rate: HeatOf and MeasuredAndTheory test `decided` before they use
    // it.
    if (units > 0) {
        const model::RateInterval interval =
            bits ? BitRateOf(counts, levels) : SymbolRateOf(counts);
        point.rate = interval.Rate;
        point.low = interval.Low;
        point.high = interval.High;
    }
    return point;
}

// The figure's axes of `description`: the varied fields, after the
// harmonic for a table by subcarrier.
std::vector<PlanAxis> PlanAxes(const SweepTable& table) {
    std::vector<PlanAxis> axes;
    if (table.Description.BySubcarrier) {
        // The harmonics are gathered from the rows, each once, and sorted, so the axis does not
        // depend on the order of the rows.
        PlanAxis harmonic{HarmonicAxis, {}};
        for (const SweepRow& row : table.Rows)
            if (std::find(harmonic.Values.begin(), harmonic.Values.end(), row.Harmonic) ==
                harmonic.Values.end())
                harmonic.Values.push_back(row.Harmonic);
        std::sort(harmonic.Values.begin(), harmonic.Values.end());
        axes.push_back(harmonic);
    }
    // The values keep the order in which the sweep gave them; this is also the order of curves and
    // panels. SeriesOf and HeatOf sort for themselves where a scale needs it.
    for (const SweepAxis& axis : table.Description.Axes)
        axes.push_back({axis.Field, axis.Values});
    return axes;
}

// The harmonic goes in front of a row's values on the same condition on which PlanAxes puts its
// axis first. The two must change together, or the values would be read against the wrong axes.
std::vector<PlanRow> PlanRows(const SweepTable& table) {
    std::vector<PlanRow> rows;
    const bool bySubcarrier = table.Description.BySubcarrier;
    for (const SweepRow& row : bySubcarrier ? table.Rows : PointRows(table)) {
        PlanRow planRow{{}, row.Point, row.Counts};
        if (bySubcarrier) planRow.At.push_back(row.Harmonic);
        planRow.At.insert(planRow.At.end(), row.Point.begin(), row.Point.end());
        rows.push_back(std::move(planRow));
    }
    return rows;
}

// The rows whose values on the axes other than the first are `fixed`
// (axis index -> value).
std::vector<PlanRow> RowsWith(const std::vector<PlanRow>& rows,
                              const std::vector<std::pair<std::size_t, int>>& fixed) {
    std::vector<PlanRow> chosen;
    for (const PlanRow& row : rows) {
        // An empty `fixed` keeps all rows. A pair {1, 4} keeps those whose value on the second
        // axis is 4.
        bool match = true;
        for (const auto& [axis, value] : fixed)
            match = match && row.At[axis] == value;
        if (match) chosen.push_back(row);
    }
    return chosen;
}

// A curve of `rows`, in the order of x: a range given as a list, such as
// EbN0=10,0,5, is drawn as a line all the same.
FigureSeries SeriesOf(const SweepTable& table, const std::vector<PlanAxis>& axes,
                      std::vector<PlanRow> rows, std::string label, PlotRate rate) {
    const SweepDescription& description = table.Description;
    FigureSeries series{std::move(label), {}, {}, {}};
    const bool theory = HasTheoryColumn(description);
    auto xOf = [&](const PlanRow& row) {
        // A sweep without a varied field has a single place on the x axis, at 1.
        return axes.empty() ? 1.0 : AxisValue(axes.front(), row.At.front());
    };
    // Sorted by place on the axis and not by stored value; FallsBelowAt later relies on
    // neighbouring points being neighbours in x.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const PlanRow& a, const PlanRow& b) { return xOf(a) < xOf(b); });
    for (const PlanRow& row : rows) {
        const double x = xOf(row);
        // Looked up for each row, since PhaseLevels may itself be varied and sets the bits per
        // symbol.
        const int levels = PointParameters(description, row.Point).PhaseLevels;
        series.Points.push_back(PointOf(x, row.Counts, rate, levels));
        if (theory) {
            // TheoryOfRow wants a sweep row, so one is rebuilt from the plan's row: At.front() is
            // the harmonic only by subcarrier, and 0 takes its place otherwise.
            const SweepRow key{row.Point, description.BySubcarrier ? row.At.front() : 0, row.Counts,
                               description.Decision};
            const RowTheory rates = TheoryOfRow(description, key);
            // A row without a theory value gets NAN and is not skipped, because Theory[i] must
            // belong to Points[i].
            series.Theory.push_back((rate == PlotRate::Bit ? rates.Bit : rates.Symbol).value_or(NAN));
        }
    }
    // A lone curve beside its theory is named as what it is.
    if (theory && series.Label.empty()) series.Label = "measured";
    // Over Eb/N0 the distance from the theory is the figure's point.
    if (theory && !axes.empty() && axes.front().Field >= 0 &&
        ParameterFields[axes.front().Field].TheoryAxis)
        series.Note = LossNote(series);
    return series;
}

// A map's cells stand in the order of their values, whatever the order of
// a list that gave them.
PlanAxis InOrder(PlanAxis axis) {
    // Works on its own copy, so the caller's axis keeps the order that curves and panels use.
    // AxisValue reads Field and Categories but not Values, so it can be called while Values is
    // being sorted.
    std::stable_sort(axis.Values.begin(), axis.Values.end(),
                     [&](int a, int b) { return AxisValue(axis, a) < AxisValue(axis, b); });
    return axis;
}

// Expects at least two axes and the rows of the table they were planned from, as each row's values
// are looked up on them.
FigureHeat HeatOf(const SweepDescription& description, const std::vector<PlanAxis>& axes,
                  const std::vector<PlanRow>& rows, PlotRate rate) {
    const PlanAxis xAxis = InOrder(axes[0]);
    const PlanAxis yAxis = InOrder(axes[1]);
    FigureHeat heat;
    for (int v : xAxis.Values)
        heat.X.push_back(AxisValue(xAxis, v));
    for (int v : yAxis.Values)
        heat.Y.push_back(AxisValue(yAxis, v));
    // Cells start as NAN, so a cell without a row or without anything decided stays apart from a
    // measured rate of 0.
    heat.Rates.assign(heat.X.size() * heat.Y.size(), NAN);
    for (const PlanRow& row : rows) {
        const std::size_t ix = static_cast<std::size_t>(
            std::find(xAxis.Values.begin(), xAxis.Values.end(), row.At[0]) - xAxis.Values.begin());
        const std::size_t iy = static_cast<std::size_t>(
            std::find(yAxis.Values.begin(), yAxis.Values.end(), row.At[1]) - yAxis.Values.begin());
        const int levels = PointParameters(description, row.Point).PhaseLevels;
        const psk_figure_point point = PointOf(0, row.Counts, rate, levels);
        // The cells lie row by row with x running fastest: with 3 values of x, ix = 2 and iy = 1
        // give cell 1 * 3 + 2 = 5.
        if (point.decided > 0) heat.Rates[iy * heat.X.size() + ix] = point.rate;
    }
    return heat;
}

// One panel of all tables, their rows restricted to `fixed` (the third
// axis's value, if any).
FigurePanel PanelOf(const std::vector<SweepTable>& tables, const std::vector<PlanAxis>& axes,
                    const std::vector<std::string>& labels,
                    const std::vector<std::vector<PlanRow>>& rows, bool map,
                    const std::vector<std::pair<std::size_t, int>>& fixed, std::string title,
                    PlotRate rate) {
    // `rows` and `labels` run parallel to `tables`: entry t of each belongs to table t.
    FigurePanel panel{std::move(title), {}, std::nullopt, {}};
    // With at most one axis there is nothing to tell curves apart but the table, so each table
    // gives one curve.
    if (axes.size() < 2) {
        for (std::size_t t = 0; t < tables.size(); ++t)
            panel.Curves.push_back(SeriesOf(tables[t], axes, RowsWith(rows[t], fixed), labels[t], rate));
        return panel;
    }
    if (map) {
        // Only the first table is drawn; FigureOfTables refuses a map of more than one before it
        // gets here.
        panel.Map = HeatOf(tables.front().Description, axes, RowsWith(rows.front(), fixed), rate);
        return panel;
    }
    const PlanAxis& second = axes[1];
    // Tables outside, values inside: curve t * (number of values) + v. AddLossNotes computes its
    // curve index from this order, so the loops cannot be swapped alone.
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (int value : second.Values) {
            std::vector<std::pair<std::size_t, int>> with = fixed;
            // Axis index 1 is the second axis; the pair comes on top of the third axis's value
            // that `fixed` may already hold.
            with.push_back({1, value});
            std::string label = labels[t];
            label += (label.empty() ? "" : ", ") + ValueLabel(second.Field, value);
            panel.Curves.push_back(SeriesOf(tables[t], axes, RowsWith(rows[t], with), label, rate));
        }
    }
    return panel;
}

// A table of several rules as one table per rule, in the sweep's order.
std::vector<SweepTable> OneRuleEach(const std::vector<SweepTable>& tables) {
    std::vector<SweepTable> split;
    for (const SweepTable& table : tables) {
        // A table of one rule passes through as it is.
        if (!DecidesSeveral(table.Description)) {
            split.push_back(table);
            continue;
        }
        for (const DecisionRule rule : SweepDecisions(table.Description)) {
            SweepTable one{table.Description, {}};
            // The copy must look like a sweep of this one rule: TableLabels then sees the
            // decisions differ and names each curve by its rule.
            one.Description.Decision = rule;
            one.Description.MoreDecisions.clear();
            for (const SweepRow& row : table.Rows)
                if (row.Decision == rule) one.Rows.push_back(row);
            split.push_back(std::move(one));
        }
    }
    return split;
}

// Each loss in words in the panel of its curves, said of its decision's
// curve: curve t * perTable + v of the table of its rule t and the value v
// of the second axis, in the panel of the third axis's value.
void AddLossNotes(FigurePlan& figure, const LossTable& losses, const std::vector<PlanAxis>& axes,
                  std::size_t perTable) {
    const std::vector<DecisionRule> rules = SweepDecisions(losses.Description);
    const auto indexOf = [](const std::vector<int>& values, int value) {
        return static_cast<std::size_t>(std::find(values.begin(), values.end(), value) -
                                        values.begin());
    };
    for (const DecisionLoss& loss : losses.Losses) {
        std::string words = LossInWords(loss, losses.Target);
        // A loss that has no words gets no note.
        if (words.empty()) continue;
        const std::size_t t = static_cast<std::size_t>(
            std::find(rules.begin(), rules.end(), loss.Decision) - rules.begin());
        // With 3 values on the second axis, the second rule (t = 1) and the third value (v = 2)
        // give curve 1 * 3 + 2 = 5.
        std::size_t curve = t * perTable;
        if (axes.size() >= 2) {
            // Others holds the values of the axes besides the x axis, in their order: the second
            // axis's first, then the third's.
            curve += indexOf(axes[1].Values, loss.Others[0]);
            words = ValueLabel(axes[1].Field, loss.Others[0]) + ", " + words;
        }
        const std::size_t panel = axes.size() == 3 ? indexOf(axes[2].Values, loss.Others[1]) : 0;
        // The panel must already be in the figure, so the notes are added after all panels are
        // built.
        figure.Panels[panel].Notes.push_back({std::move(words), curve});
    }
}

// Also the test of whether tables fit together: the order counts, so tables that vary the same two
// fields in the opposite order are refused.
std::string FieldsText(const SweepDescription& description) {
    std::vector<std::string> names;
    for (const SweepAxis& axis : description.Axes)
        names.push_back(SweepFieldName(axis.Field));
    return names.empty() ? std::string("none") : Join(names, " and ");
}

}  // namespace

// `given` is kept beside the split tables because its size tells one table of several rules from
// several tables, which decides the wording of a refusal and whether the losses apply.
model::Expected<FigurePlan, model::Problem> FigureOfTables(const std::vector<SweepTable>& given,
                                                           PlotStyle style, PlotRate rate,
                                                           const LossTable* losses) {
    if (given.empty()) return Fail(ProblemKind::BadInput, "no table");
    const std::vector<SweepTable> tables = OneRuleEach(given);
    const SweepDescription& first = tables.front().Description;
    for (const SweepTable& table : tables) {
        if (rate == PlotRate::Bit && !HasBitCounts(table.Description))
            return Fail(ProblemKind::BadInput,
                        "the bit error rate is only counted by the nearest decision (a table of the ",
                        DecisionName(table.Description.Decision), " decision has none)");
        // From here on axis a means the same field in all tables, and the loops below index on
        // that.
        if (FieldsText(table.Description) != FieldsText(first))
            return Fail(ProblemKind::BadInput, "the tables vary different fields (" +
                                                   FieldsText(first) + " against " +
                                                   FieldsText(table.Description) + ")");
        if (table.Description.BySubcarrier != first.BySubcarrier)
            return Fail(ProblemKind::BadInput,
                        "the tables are not all by subcarrier (a figure shows rows of one kind)");
    }
    std::vector<PlanAxis> axes = PlanAxes(tables.front());
    // Categories are joined over all tables so that a name has one place for all curves: tables
    // with 2, 8 and with 4, 8 share the places 2, 4, 8. This must precede the building of the
    // panels, which calls AxisValue.
    for (std::size_t a = 0; a < axes.size(); ++a) {
        if (!IsCategoryField(axes[a].Field)) continue;
        for (const SweepTable& table : tables) {
            const std::vector<PlanAxis> its = PlanAxes(table);
            for (int value : its[a].Values)
                if (std::find(axes[a].Categories.begin(), axes[a].Categories.end(), value) ==
                    axes[a].Categories.end())
                    axes[a].Categories.push_back(value);
        }
        std::sort(axes[a].Categories.begin(), axes[a].Categories.end());
    }
    // The harmonic comes on top of the swept fields, so a sweep of as many fields as allowed has
    // one axis too many by subcarrier.
    if (axes.size() > static_cast<std::size_t>(MaxSweepAxes))
        return Fail(ProblemKind::BadInput,
                    "a figure by subcarrier shows at most two varied fields (the harmonic is its "
                    "first axis)");
    bool map = false;
    // A map needs two axes; with fewer, curves are drawn even if a map was asked for.
    if (axes.size() >= 2) {
        // Left to choose, the figure turns to a map when the second axis alone has more values
        // than a panel holds curves.
        map = style == PlotStyle::Map ||
              (style == PlotStyle::Automatic && axes[1].Values.size() > MaxFigureCurves);
        // One given table that was split by rule gets its own message, ahead of the general test
        // on the number of tables.
        if (map && given.size() == 1 && tables.size() > 1)
            return Fail(ProblemKind::BadInput,
                        "a heat map shows one decision (give --plot-style curves for several, "
                        "or sweep one rule)");
        if (map && tables.size() > 1)
            return Fail(ProblemKind::BadInput,
                        "a heat map shows one table (give --plot-style curves for several)");
    }
    // A curve per table, and per value of the second field.
    const std::size_t perTable = axes.size() >= 2 && !map ? axes[1].Values.size() : 1;
    // Two tables with 3 values on the second axis make 6 curves. The third axis does not count,
    // since it adds panels and not curves.
    if (!map && tables.size() * perTable > MaxFigureCurves)
        return Fail(ProblemKind::BadInput, std::to_string(tables.size() * perTable),
                    " curves in a panel, and a panel holds at most ",
                    std::to_string(MaxFigureCurves),
                    perTable > 1 ? model::Text(" (a curve per table and value of ",
                                               FieldName(axes[1].Field), ")")
                                 : std::string(" (a curve per table)"));
    FigurePlan figure;
    figure.Title = TitleOf(tables);
    figure.XTitle = axes.empty() ? "point" : AxisTitle(axes[0].Field);
    const char* rateTitle = rate == PlotRate::Bit ? BitRateTitle : RateTitle;
    figure.YTitle = map ? AxisTitle(axes[1].Field) : rateTitle;
    figure.ColourTitle = map ? rateTitle : "";
    // Left empty for an axis with a scale; View then passes a null pointer and a count of 0.
    if (!axes.empty()) figure.XCategories = CategoriesOf(axes[0]);
    if (map) figure.YCategories = CategoriesOf(axes[1]);
    const std::vector<std::string> labels = TableLabels(tables);
    std::vector<std::vector<PlanRow>> rows;
    for (const SweepTable& table : tables)
        rows.push_back(PlanRows(table));
    if (axes.size() == 3) {
        const PlanAxis& third = axes[2];
        // Each panel takes the rows of one value of the third axis, axis index 2, and has that
        // value as its title.
        for (int value : third.Values)
            figure.Panels.push_back(PanelOf(tables, axes, labels, rows, map, {{2, value}},
                                            ValueLabel(third.Field, value), rate));
    } else {
        figure.Panels.push_back(PanelOf(tables, axes, labels, rows, map, {}, "", rate));
    }
    // The losses run along the dB axis: where it is the figure's first.
    if (losses && !map && given.size() == 1 && !first.BySubcarrier &&
        LossAxisOf(first) == std::size_t{0})
        AddLossNotes(figure, *losses, axes, perTable);
    return figure;
}

// Where the curve first falls from at or above `rate` to below it, linear in x and in the
// logarithm of the rate. From (4, 0.01) to (6, 0.0001) the rate 0.001 is reached halfway, at 5.
// The points must be in the order of x.
std::optional<double> FallsBelowAt(const std::vector<std::pair<double, double>>& curve,
                                   double rate) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto [x0, r0] = curve[i - 1];
        const auto [x1, r1] = curve[i];
        // A step down to a rate of 0 is passed over, as 0 has no logarithm. The test also makes r0
        // greater than r1, so the division below is never by zero.
        if (!(r0 >= rate && r1 < rate && r1 > 0)) continue;
        const double part =
            (std::log10(r0) - std::log10(rate)) / (std::log10(r0) - std::log10(r1));
        return x0 + part * (x1 - x0);
    }
    return std::nullopt;
}

namespace {

// The measured (x, rate) of a series' points with decisions, and its
// theory's.
std::pair<std::vector<std::pair<double, double>>, std::vector<std::pair<double, double>>>
MeasuredAndTheory(const FigureSeries& series) {
    std::vector<std::pair<double, double>> measured;
    std::vector<std::pair<double, double>> theory;
    for (std::size_t i = 0; i < series.Points.size(); ++i) {
        const psk_figure_point& point = series.Points[i];
        // A point with nothing decided carries a rate of 0 that was not measured and would look
        // like a fall; a point that was decided without an error stays in.
        if (point.decided > 0) measured.push_back({point.x, point.rate});
        if (i < series.Theory.size() && !std::isnan(series.Theory[i]))
            theory.push_back({point.x, series.Theory[i]});
    }
    return {measured, theory};
}

}  // namespace

// Positive when the measured curve needs a larger x than the theory to reach the rate: 8.4 against
// 6.8 gives 1.6. Empty when either curve does not cross it.
std::optional<double> LossAtRate(const FigureSeries& series) {
    const auto [measured, theory] = MeasuredAndTheory(series);
    const std::optional<double> at = FallsBelowAt(measured);
    const std::optional<double> ideal = FallsBelowAt(theory);
    if (!at || !ideal) return std::nullopt;
    return *at - *ideal;
}

// The view borrows from this plan: it holds until the plan is changed or destroyed or View is
// called again, which rebuilds the same members.
const psk_figure& FigurePlan::View(FigureFormat format) {
    // The outer vectors get their full size before the loop, because the panels keep addresses of
    // their elements and growth would move those.
    curves_.assign(Panels.size(), {});
    notes_.assign(Panels.size(), {});
    maps_.assign(Panels.size(), {});
    panels_.clear();
    for (std::size_t p = 0; p < Panels.size(); ++p) {
        const FigurePanel& panel = Panels[p];
        for (const FigureSeries& series : panel.Curves)
            curves_[p].push_back({series.Label.c_str(), series.Note.c_str(), series.Points.data(),
                                  series.Points.size(),
                                  series.Theory.empty() ? nullptr : series.Theory.data()});
        for (const FigureNote& note : panel.Notes)
            notes_[p].push_back({note.Text.c_str(), note.Curve});
        // A panel without a map keeps an empty entry here, so that index p stays the panel's, and
        // its struct gets a null pointer.
        if (panel.Map)
            maps_[p] = {panel.Map->X.data(), panel.Map->X.size(), panel.Map->Y.data(),
                        panel.Map->Y.size(), panel.Map->Rates.data()};
        // Taken once the curves and notes of this panel are complete, as a later push_back could
        // move their storage.
        panels_.push_back({panel.Title.c_str(), curves_[p].data(), curves_[p].size(),
                           panel.Map ? &maps_[p] : nullptr,
                           notes_[p].empty() ? nullptr : notes_[p].data(), notes_[p].size()});
    }
    xCategories_.clear();
    for (const std::string& label : XCategories)
        xCategories_.push_back(label.c_str());
    yCategories_.clear();
    for (const std::string& label : YCategories)
        yCategories_.push_back(label.c_str());
    // Built last, since panels_ and the category lists grow above and their addresses are final
    // only now.
    view_ = {format == FigureFormat::Png   ? PSK_FIGURE_PNG
             : format == FigureFormat::Svg ? PSK_FIGURE_SVG
                                           : PSK_FIGURE_PDF,
             Title.c_str(),
             XTitle.c_str(),
             YTitle.c_str(),
             ColourTitle.c_str(),
             {xCategories_.empty() ? nullptr : xCategories_.data(), xCategories_.size()},
             {yCategories_.empty() ? nullptr : yCategories_.data(), yCategories_.size()},
             panels_.data(),
             panels_.size()};
    return view_;
}

std::optional<FigureFormat> FigureFormatOf(const std::string& path) {
    auto endsWith = [&](std::string_view end) {
        // The name must be longer than the ending, so a bare ".png" has no format. The comparison
        // is exact, so "loss.PNG" has none either.
        return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".png")) return FigureFormat::Png;
    if (endsWith(".svg")) return FigureFormat::Svg;
    if (endsWith(".pdf")) return FigureFormat::Pdf;
    return std::nullopt;
}

// Says the distance from the theory, or a lower bound where the measured curve ends too early, or
// nothing. The rate is spelled out in the text while the tests use LossRate, so the two must be
// changed together.
std::string LossNote(const FigureSeries& series) {
    // Superscripts: 10⁻³.
    const char* at = " theory at 10\u207b\u00b3";
    char text[96];
    if (const std::optional<double> loss = LossAtRate(series)) {
        // Below 0.05 the one decimal would print as "0.0 dB worse", so the closeness is said in
        // words.
        if (std::fabs(*loss) < 0.05)
            std::snprintf(text, sizeof text, "within 0.05 dB of%s", at);
        else
            std::snprintf(text, sizeof text, "%.1f dB %s than%s", std::fabs(*loss),
                          *loss > 0 ? "worse" : "better", at);
        return text;
    }
    // Still above the rate at its last point, where the theory is already
    // below it: at least that far behind.
    const auto [measured, theory] = MeasuredAndTheory(series);
    const std::optional<double> ideal = FallsBelowAt(theory);
    // A last point below the rate means that the curve did get there, if only by a step to 0 that
    // FallsBelowAt passes over; no bound can be given then.
    if (!ideal || measured.empty() || measured.back().second < LossRate) return {};
    // The last point alone is not enough: a curve may dip to 0 and rise again, and then it has
    // already been below the rate.
    const bool everAbove = std::all_of(measured.begin(), measured.end(),
                                       [](const auto& point) { return point.second >= LossRate; });
    // If the last point at x = 12 is still above the rate and the theory crossed it at 6.8, the
    // loss is over 5.2 dB.
    const double behind = measured.back().first - *ideal;
    // A bound under 0.05 would print as "over 0.0 dB" and say nothing.
    if (!everAbove || behind < 0.05) return {};
    std::snprintf(text, sizeof text, "over %.1f dB worse than%s", behind, at);
    return text;
}

}  // namespace psk::sweep
