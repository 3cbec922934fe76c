/*
 * Works out how many dB one decision rule needs more than another to reach the same failure rate,
 * and writes the answers as a sentence, CSV or JSON. DecisionLosses cuts the sweep into curves
 * along its dB axis, one for each combination of the other varied values, and compares the rules
 * in pairs on each. A loss is the distance between the two crossings of the target; its interval
 * comes from repeating that with one group of runs left out at a time. Counts are found at point *
 * rules + rule throughout. What cannot be worked out stays an empty optional, which the writers
 * show as an empty cell or null.
 */
#include "sweep/decision_loss.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

#include "sweep/sweep_figure.h"

namespace psk::sweep {

using model::DecisionRule;
using model::ParameterField;
using model::ParameterFields;

namespace {

// The 0.975 quantile of Student's t with RunGroups - 1 = 31 degrees of
// freedom: the jackknife's G values give its variance G - 1 of them.
constexpr double JackknifeT = 2.0395134463964077;
static_assert(RunGroups == 32, "JackknifeT is the quantile for 31 degrees of freedom");

// One point of a curve along the dB axis: its dB and its counts under
// each rule.
struct CurvePoint {
    double Db;
    // The index among the sweep's points, not the place in the curve: the curve is sorted and
    // leaves points out, and the counts are still looked up by this.
    std::size_t Point;
};

// Where rule k's curve first falls below the target, its runs of group
// `without` left out (RunGroups: none left out).
std::optional<double> CrossingOf(const std::vector<CurvePoint>& curve,
                                 const std::vector<SweepPointCounts>& counts, std::size_t rules,
                                 std::size_t k, int without, double target) {
    std::vector<std::pair<double, double>> rates;
    for (const CurvePoint& at : curve) {
        // The rules of one point lie side by side: with 3 rules, rule 1 of point 4 is at 4 * 3 + 1
        // = 13.
        const SweepPointCounts& c = counts[at.Point * rules + k];
        // A point without runs has no rate, and the division below needs runs.
        if (c.Whole.Runs == 0) continue;
        // Each run is taken to carry the same number of symbols, so the figure from the whole
        // count also serves when a group is left out. 40000 symbols in 1000 runs are 40 a run;
        // without a group of 32 runs the rate is over 968 * 40 = 38720 symbols.
        const std::uint64_t perRun = c.Whole.Symbols / c.Whole.Runs;
        // A symbol left undecided counts as a failure like a wrong one.
        std::uint64_t failures = c.Whole.Errors + c.Whole.Undecided();
        std::uint64_t runs = c.Whole.Runs;
        if (without < RunGroups) {
            if (!c.Groups.Kept()) return std::nullopt;
            // The group's counts must be part of the whole's, since these differences are
            // unsigned.
            failures -= c.Groups.Failures[without];
            runs -= c.Groups.Runs[without];
        }
        // The group left out may have held all the runs of this point, which then drops out of the
        // curve.
        if (runs == 0) continue;
        rates.push_back({at.Db, static_cast<double>(failures) / static_cast<double>(runs * perRun)});
    }
    // The rates go in by rising dB, because DecisionLosses sorted the curve.
    return FallsBelowAt(rates, target);
}

// Every group holds runs at every point of the curve: the jackknife's
// G values are then all of the same G - 1 groups' worth.
bool EveryGroupFilled(const std::vector<CurvePoint>& curve,
                      const std::vector<SweepPointCounts>& counts, std::size_t rules) {
    for (const CurvePoint& at : curve) {
        // The first rule's groups stand for those of the other rules, which are judged on the same
        // runs.
        const RunGroupCounts& groups = counts[at.Point * rules].Groups;
        if (!groups.Kept()) return false;
        for (int g = 0; g < RunGroups; ++g)
            if (groups.Runs[g] == 0) return false;
    }
    return true;
}

// Fills the loss in stages and returns it as far as it got: without both crossings there is no
// loss, and without full groups a loss but no interval. A positive loss means that rule a needs
// more dB than rule b: crossings at 10.4 and 10.0 give 0.4.
DecisionLoss LossOf(const std::vector<CurvePoint>& curve,
                    const std::vector<SweepPointCounts>& counts,
                    const std::vector<DecisionRule>& rules, std::size_t a, std::size_t b,
                    double target) {
    DecisionLoss loss;
    loss.Decision = rules[a];
    loss.Reference = rules[b];
    loss.DecisionAt = CrossingOf(curve, counts, rules.size(), a, RunGroups, target);
    loss.ReferenceAt = CrossingOf(curve, counts, rules.size(), b, RunGroups, target);
    // A crossing found for just one rule stays in the result, so the tables can still show it.
    if (!loss.DecisionAt || !loss.ReferenceAt) return loss;
    loss.Loss = *loss.DecisionAt - *loss.ReferenceAt;
    if (!EveryGroupFilled(curve, counts, rules.size())) return loss;
    double values[RunGroups];
    double mean = 0;
    for (int g = 0; g < RunGroups; ++g) {
        // The same group is left out for both rules. They share its runs, so chance that moves
        // both curves alike largely cancels in the difference.
        const std::optional<double> at = CrossingOf(curve, counts, rules.size(), a, g, target);
        const std::optional<double> reference =
            CrossingOf(curve, counts, rules.size(), b, g, target);
        // The mean and the variance are over all the groups, so one missing value gives up the
        // interval and not just that group.
        if (!at || !reference) return loss;
        values[g] = *at - *reference;
        mean += values[g];
    }
    mean /= RunGroups;
    double squares = 0;
    for (const double value : values)
        squares += (value - mean) * (value - mean);
    // The jackknife variance is (G - 1) / G times the sum of squares, as values that share most of
    // their runs lie close together. For a sum of 0.0032 that is 0.0031, its root about 0.056 and
    // the half width about 0.11; a loss of 0.40 then gets 0.29 to 0.51.
    const double half = JackknifeT * std::sqrt(squares * (RunGroups - 1) / RunGroups);
    // The interval is centred on the loss from all runs, not on the mean of the values above.
    loss.Low = *loss.Loss - half;
    loss.High = *loss.Loss + half;
    return loss;
}

// dB with two decimals, never "-0.00".
std::string FormatDb(const std::optional<double>& db) {
    if (!db) return {};
    char text[32];
    // -0.004 would print as "-0.00", so what rounds to nothing is replaced by a plain 0.
    std::snprintf(text, sizeof text, "%.2f", std::fabs(*db) < 0.005 ? 0.0 : *db);
    return text;
}

// FormatLossJson cuts the first two characters off this line, so it has to go on starting with "#
// ".
std::string LossComment(const LossTable& table) {
    const std::optional<std::size_t> axis = LossAxisOf(table.Description);
    return DescribeSweep(table.Description) + ", losses at " + FormatRate(table.Target) +
           " in dB of " +
           (axis ? SweepFieldName(table.Description.Axes[*axis].Field) : std::string("none")) +
           ", 95 % interval by the jackknife over " + std::to_string(RunGroups) + " groups of runs";
}

// The varied fields other than the dB axis, in their order.
std::vector<int> OtherFields(const LossTable& table) {
    // The order here has to match that of DecisionLoss::Others, which is a point's values with the
    // dB axis's one removed.
    std::vector<int> fields;
    const std::optional<std::size_t> axis = LossAxisOf(table.Description);
    for (std::size_t a = 0; a < table.Description.Axes.size(); ++a)
        if (!axis || a != *axis) fields.push_back(table.Description.Axes[a].Field);
    return fields;
}

// The other varied fields' names and a loss's values of them.
std::vector<std::pair<std::string, std::string>> OtherCells(const LossTable& table,
                                                            const DecisionLoss& loss) {
    std::vector<std::pair<std::string, std::string>> cells;
    const std::vector<int> fields = OtherFields(table);
    for (std::size_t i = 0; i < fields.size(); ++i)
        cells.push_back({SweepFieldName(fields[i]), FormatSweepFieldValue(fields[i], loss.Others[i])});
    return cells;
}

// The CSV header and the rows of both formats come from this list, so a column is added here once.
// FormatLossJson picks out "decision" and "reference" by name to quote their values; a new name
// for either has to be changed there too.
std::vector<std::pair<std::string, std::string>> LossCells(const DecisionLoss& loss) {
    return {{"decision", DecisionName(loss.Decision)},
            {"reference", DecisionName(loss.Reference)},
            {"decision_db", FormatDb(loss.DecisionAt)},
            {"reference_db", FormatDb(loss.ReferenceAt)},
            {"loss_db", FormatDb(loss.Loss)},
            {"loss_db_low", FormatDb(loss.Low)},
            {"loss_db_high", FormatDb(loss.High)}};
}

}  // namespace

// Takes a text that is a number strictly between 0 and 1 from end to end: "1e-3" gives 0.001,
// while "0", "1" and " 0.5" give nothing.
std::optional<double> LossTargetOf(std::string_view text) {
    // strtod would also take blanks, hex, "inf" and "nan": digits, a point
    // and an exponent only.
    if (text.empty() || text.size() > 32 ||
        !std::all_of(text.begin(), text.end(), [](char c) {
            // This looks at single characters, not at their order: "1e" passes here and is refused
            // below, where strtod stops before the "e".
            return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' ||
                   c == '+';
        }))
        return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // An overflowing number such as "1e999" comes back as a huge value and fails the range test.
    if (end != copy.c_str() + copy.size() || !(value > 0 && value < 1)) return std::nullopt;
    return value;
}

// The first such axis is the dB axis; a later one would be treated as one of the other fields.
std::optional<std::size_t> LossAxisOf(const SweepDescription& description) {
    for (std::size_t a = 0; a < description.Axes.size(); ++a)
        if (ParameterFields[description.Axes[a].Field].TheoryAxis) return a;
    return std::nullopt;
}

// The counts must follow the order of SweepPoints, with the rules of each point in the order of
// SweepDecisions. Without a dB axis or a second rule the table comes back with no losses rather
// than as a failure.
LossTable DecisionLosses(const SweepDescription& description,
                         const std::vector<SweepPointCounts>& counts, double target) {
    LossTable table{description, target, {}};
    const std::optional<std::size_t> axis = LossAxisOf(description);
    const std::vector<DecisionRule> rules = SweepDecisions(description);
    if (!axis || rules.size() < 2) return table;
    const ParameterField& field = ParameterFields[description.Axes[*axis].Field];
    // The points of each curve, by the values of the other fields, in the
    // order of the first point of each.
    std::vector<std::vector<int>> order;
    // The map sorts by the values, so the losses are listed by walking `order` instead.
    std::map<std::vector<int>, std::vector<CurvePoint>> curves;
    const std::vector<std::vector<int>> points = SweepPoints(description);
    for (std::size_t p = 0; p < points.size(); ++p) {
        const int value = points[p][*axis];
        std::vector<int> others = points[p];
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(*axis));
        // The test has to come before the lines below, since looking a curve up with [] creates
        // it.
        if (!curves.count(others)) order.push_back(others);
        // A point without receiver noise has no place on the dB axis.
        if (field.IsOff(value)) {
            // Creates the curve without adding a point. If it were left out, the next point with
            // the same other values would enter `order` again and the curve's losses would be
            // listed twice.
            curves[others];
            continue;
        }
        // With a Scale of 10 a value of 125 is 12.5 dB; the cast keeps the fraction.
        curves[others].push_back({value / static_cast<double>(field.Scale), p});
    }
    for (const std::vector<int>& others : order) {
        std::vector<CurvePoint>& curve = curves[others];
        // The axis may list its values in any order, and a crossing is looked for along rising dB.
        std::stable_sort(curve.begin(), curve.end(),
                         [](const CurvePoint& x, const CurvePoint& y) { return x.Db < y.Db; });
        // Each pair is taken once, the earlier rule as the decision and the later as its
        // reference: three rules give 0 with 1, 0 with 2 and 1 with 2.
        for (std::size_t a = 0; a < rules.size(); ++a)
            for (std::size_t b = a + 1; b < rules.size(); ++b) {
                DecisionLoss loss = LossOf(curve, counts, rules, a, b, target);
                loss.Others = others;
                table.Losses.push_back(std::move(loss));
            }
    }
    return table;
}

std::string LossInWords(const DecisionLoss& loss, double target) {
    // Without a loss there is nothing to say, and the text is empty.
    if (!loss.Loss) return {};
    char text[160];
    const double l = *loss.Loss;
    const char* side = l > 0 ? "worse" : "better";
    const bool bounded = loss.Low && loss.High;
    // Tenths of a dB, or hundredths for an interval narrower than two
    // tenths, whose ends would read alike in tenths.
    const int digits = bounded && *loss.High - *loss.Low < 0.2 ? 2 : 1;
    std::string interval;
    // An interval either side of 0 is said after the reference, where it
    // does not read as the size of a loss of one sign.
    const bool oneSided = bounded && (*loss.Low >= 0 || *loss.High <= 0);
    if (oneSided) {
        // The sizes go smaller first, the sign being told by "worse" or "better": -0.5 to -0.3
        // reads "(0.3 to 0.5)".
        std::snprintf(text, sizeof text, " (%.*f to %.*f)", digits,
                      std::min(std::fabs(*loss.Low), std::fabs(*loss.High)), digits,
                      std::max(std::fabs(*loss.Low), std::fabs(*loss.High)));
        // Copied out of the buffer, because the sentence is written into the same buffer and takes
        // the interval as an argument.
        interval = text;
    } else if (bounded) {
        // Here Low is below 0 and High above it, so both print as positive numbers: -0.1 to 0.3
        // reads "(0.1 better to 0.3 worse)".
        std::snprintf(text, sizeof text, " (%.*f better to %.*f worse)", digits, -*loss.Low, digits,
                      *loss.High);
        interval = text;
    }
    const char* decision = DecisionName(loss.Decision);
    const char* reference = DecisionName(loss.Reference);
    if (std::fabs(l) < 0.05)
        std::snprintf(text, sizeof text, "%s: within 0.05 dB of %s%s", decision, reference,
                      interval.c_str());
    else if (oneSided || !bounded)
        std::snprintf(text, sizeof text, "%s: %.*f dB%s %s than %s", decision, digits, std::fabs(l),
                      interval.c_str(), side, reference);
    else
        std::snprintf(text, sizeof text, "%s: %.*f dB %s than %s%s", decision, digits, std::fabs(l),
                      side, reference, interval.c_str());
    std::string words = text;
    // The target is named when it differs from the default; the comparison is exact, so even a
    // nearby value is named.
    if (target != DefaultLossTarget) words += " at " + FormatRate(target);
    return words;
}

std::string FormatLossCsv(const LossTable& table) {
    std::string text = LossComment(table) + "\n";
    std::string line;
    for (const int field : OtherFields(table))
        line += std::string(SweepFieldName(field)) + ",";
    // An empty loss is enough here, as the header uses the names alone. OtherCells would not do in
    // the loop above, since it reads Others, which an empty loss does not fill.
    for (const auto& [name, value] : LossCells(DecisionLoss{}))
        line += name + ",";
    // Removes the last comma. The line cannot be empty, because LossCells always gives columns.
    line.pop_back();
    text += line + "\n";
    for (const DecisionLoss& loss : table.Losses) {
        line.clear();
        for (const auto& [name, value] : OtherCells(table, loss))
            line += value + ",";
        // A missing number still adds its comma, so the columns stay under their names.
        for (const auto& [name, value] : LossCells(loss))
            line += value + ",";
        line.pop_back();
        text += line + "\n";
    }
    return text;
}

std::string FormatLossJson(const LossTable& table) {
    const auto quoted = [](const std::string& s) { return "\"" + s + "\""; };
    std::string comment = LossComment(table);
    // The mark that makes the line a comment in the CSV has no place in a JSON string.
    comment.erase(0, 2);  // "# "
    const std::optional<std::size_t> axis = LossAxisOf(table.Description);
    std::string text = "{\n";
    text += "  \"sweep\": " + quoted(comment) + ",\n";
    text += "  \"target\": " + FormatRate(table.Target) + ",\n";
    text += "  \"axis\": " +
            (axis ? quoted(SweepFieldName(table.Description.Axes[*axis].Field)) : "null") + ",\n";
    text += "  \"interval\": " +
            quoted("95 %, jackknife over " + std::to_string(RunGroups) + " groups of runs") + ",\n";
    text += "  \"losses\": [";
    for (std::size_t i = 0; i < table.Losses.size(); ++i) {
        const DecisionLoss& loss = table.Losses[i];
        std::string row;
        for (const auto& [name, value] : OtherCells(table, loss))
            row += (row.empty() ? "" : ", ") + quoted(name) + ": " + value;
        for (const auto& [name, value] : LossCells(loss)) {
            // The rule names are text and get quotes; the dB values are written as bare numbers,
            // or as null when empty.
            const bool rule = name == "decision" || name == "reference";
            row += (row.empty() ? "" : ", ") + quoted(name) + ": " +
                   (rule ? quoted(value) : value.empty() ? "null" : value);
        }
        // The comma goes in front of each row but the first, so none is left after the last.
        text += std::string(i == 0 ? "\n    {" : ",\n    {") + row + "}";
    }
    // An empty list closes on its own line as "[]".
    text += table.Losses.empty() ? "]\n}\n" : "\n  ]\n}\n";
    return text;
}

}  // namespace psk::sweep
