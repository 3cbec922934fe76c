#include "sweep/sweep_figure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/receiver_noise.h"

namespace psk {

namespace {

constexpr const char* RateTitle = "symbol error rate";

double AxisValue(int field, int value) {
    return field == EbN0SweepField ? value / 10.0 : value;
}

std::string AxisTitle(int field) {
    return field == EbN0SweepField ? "Eb/N0 (dB)" : SweepFieldName(field);
}

std::string ValueLabel(int field, int value) {
    if (field == EbN0SweepField) return "Eb/N0 = " + FormatEbN0(value) + " dB";
    return std::string(SweepFieldName(field)) + " = " + std::to_string(value);
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : between) + part;
    return text;
}

const char* DecisionName(DecisionRule rule) {
    return rule == DecisionRule::Exact ? "exact decision" : "quantised decision";
}

// Whether a fixed field shows in the title: not varied, and of effect.
bool ShowsInTitle(const SweepDescription& description, int field) {
    if (FindAxis(description, field)) return false;
    const bool echo = description.Base.EchoGain != 0;
    const std::string name = ParameterFields[field].Name;
    return echo || (name != "NoiseLevel" && name != "EchoDelay" && name != "EchoExtraDelay");
}

// The label of each table: what differs between its description and the
// others'.
std::vector<std::string> TableLabels(const std::vector<SweepTable>& tables) {
    std::vector<std::vector<std::string>> parts(tables.size());
    auto differs = [&](auto&& value) {
        for (const SweepTable& table : tables)
            if (value(table.Description) != value(tables.front().Description)) return true;
        return false;
    };
    for (int i = 0; i < ParameterCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        if (FindAxis(tables.front().Description, i)) continue;
        if (!differs([&](const SweepDescription& d) { return d.Base.*field.Member; })) continue;
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(std::string(field.Name) + " = " +
                               std::to_string(tables[t].Description.Base.*field.Member));
    }
    if (!FindAxis(tables.front().Description, EbN0SweepField) &&
        differs([](const SweepDescription& d) { return d.Base.EbN0Tenths; })) {
        for (std::size_t t = 0; t < tables.size(); ++t) {
            const ModelParams& base = tables[t].Description.Base;
            parts[t].push_back(ReceiverNoiseOn(base) ? ValueLabel(EbN0SweepField, base.EbN0Tenths)
                                                     : std::string("no receiver noise"));
        }
    }
    if (differs([](const SweepDescription& d) { return d.Decision; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(DecisionName(tables[t].Description.Decision));
    if (differs([](const SweepDescription& d) { return d.Runs; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back(std::to_string(tables[t].Description.Runs) + " runs");
    if (differs([](const SweepDescription& d) { return d.Seed; }))
        for (std::size_t t = 0; t < tables.size(); ++t)
            parts[t].push_back("seed " + std::to_string(tables[t].Description.Seed));
    std::vector<std::string> labels;
    for (std::size_t t = 0; t < tables.size(); ++t)
        labels.push_back(parts[t].empty() && tables.size() > 1 ? "table " + std::to_string(t + 1)
                                                               : Join(parts[t], ", "));
    return labels;
}

// The fixed parameters that all tables share, briefly.
std::string TitleOf(const std::vector<SweepTable>& tables) {
    const SweepDescription& first = tables.front().Description;
    std::vector<std::string> parts;
    for (int i = 0; i < ParameterCount; ++i) {
        if (!ShowsInTitle(first, i)) continue;
        const ParameterField& field = ParameterFields[i];
        const int value = first.Base.*field.Member;
        bool same = true;
        for (const SweepTable& table : tables)
            same = same && table.Description.Base.*field.Member == value;
        if (same) parts.push_back(std::string(field.Name) + " " + std::to_string(value));
    }
    bool sameDecision = true;
    bool sameRuns = true;
    for (const SweepTable& table : tables) {
        sameDecision = sameDecision && table.Description.Decision == first.Decision;
        sameRuns = sameRuns && table.Description.Runs == first.Runs;
    }
    if (sameDecision && first.Decision == DecisionRule::Exact) parts.push_back("exact decision");
    if (sameRuns) parts.push_back(std::to_string(first.Runs) + " runs per point");
    return Join(parts, ", ");
}

FigureSample SampleOf(double x, const PointCounts& counts) {
    FigureSample sample{x, counts.Errors, counts.Decided, 0, 0, 0};
    if (counts.Decided > 0) {
        const RateInterval interval = WilsonInterval(counts.Errors, counts.Decided);
        sample.Rate = interval.Rate;
        sample.Low = interval.Low;
        sample.High = interval.High;
    }
    return sample;
}

// The point rows of a table whose values on the axes other than the first
// are `fixed` (axis index -> value), in the order of the first axis.
std::vector<SweepRow> RowsWith(const std::vector<SweepRow>& rows,
                               const std::vector<std::pair<std::size_t, int>>& fixed) {
    std::vector<SweepRow> chosen;
    for (const SweepRow& row : rows) {
        bool match = true;
        for (const auto& [axis, value] : fixed)
            match = match && row.Point[axis] == value;
        if (match) chosen.push_back(row);
    }
    return chosen;
}

FigureSeries SeriesOf(const SweepTable& table, const std::vector<SweepRow>& rows, std::string label) {
    const SweepDescription& description = table.Description;
    FigureSeries series{std::move(label), {}, {}};
    const bool theory = HasTheoryColumn(description);
    for (const SweepRow& row : rows) {
        const double x = description.Axes.empty()
                             ? 1.0
                             : AxisValue(description.Axes.front().Field, row.Point.front());
        series.Samples.push_back(SampleOf(x, row.Counts));
        if (theory) series.Theory.push_back(TheoryErrorRate(PointParameters(description, row.Point)));
    }
    // A lone curve beside its theory is named as what it is.
    if (theory && series.Label.empty()) series.Label = "measured";
    // Over Eb/N0 the distance from the theory is the figure's point.
    if (theory && !description.Axes.empty() && description.Axes.front().Field == EbN0SweepField) {
        if (const std::optional<double> loss = LossAtRate(series)) {
            char text[64];
            // A real minus and superscripts: 10⁻³.
            std::snprintf(text, sizeof text, "%s%s%.1f dB from theory at 10\u207b\u00b3",
                          series.Label.empty() ? "" : ", ", *loss < -0.05 ? "\u2212" : "",
                          std::fabs(*loss));
            series.Label += text;
        }
    }
    return series;
}

FigureHeat HeatOf(const SweepTable& table, const std::vector<SweepRow>& rows) {
    const SweepDescription& description = table.Description;
    const SweepAxis& xAxis = description.Axes[0];
    const SweepAxis& yAxis = description.Axes[1];
    FigureHeat heat;
    for (int v : xAxis.Values)
        heat.X.push_back(AxisValue(xAxis.Field, v));
    for (int v : yAxis.Values)
        heat.Y.push_back(AxisValue(yAxis.Field, v));
    heat.Rates.assign(heat.X.size() * heat.Y.size(), std::nullopt);
    for (const SweepRow& row : rows) {
        const std::size_t ix = static_cast<std::size_t>(
            std::find(xAxis.Values.begin(), xAxis.Values.end(), row.Point[0]) - xAxis.Values.begin());
        const std::size_t iy = static_cast<std::size_t>(
            std::find(yAxis.Values.begin(), yAxis.Values.end(), row.Point[1]) - yAxis.Values.begin());
        if (row.Counts.Decided > 0)
            heat.Rates[iy * heat.X.size() + ix] =
                static_cast<double>(row.Counts.Errors) / static_cast<double>(row.Counts.Decided);
    }
    return heat;
}

// One panel of all tables, their rows restricted to `fixed` (the third
// axis's value, if any).
FigurePanel PanelOf(const std::vector<SweepTable>& tables, const std::vector<std::string>& labels,
                    const std::vector<std::vector<SweepRow>>& rows, bool map,
                    const std::vector<std::pair<std::size_t, int>>& fixed, std::string title) {
    FigurePanel panel{std::move(title), {}, std::nullopt};
    const SweepDescription& first = tables.front().Description;
    if (first.Axes.size() < 2) {
        for (std::size_t t = 0; t < tables.size(); ++t)
            panel.Curves.push_back(SeriesOf(tables[t], RowsWith(rows[t], fixed), labels[t]));
        return panel;
    }
    if (map) {
        panel.Map = HeatOf(tables.front(), RowsWith(rows.front(), fixed));
        return panel;
    }
    const SweepAxis& second = first.Axes[1];
    for (std::size_t t = 0; t < tables.size(); ++t) {
        for (int value : second.Values) {
            std::vector<std::pair<std::size_t, int>> with = fixed;
            with.push_back({1, value});
            std::string label = labels[t];
            label += (label.empty() ? "" : ", ") + ValueLabel(second.Field, value);
            panel.Curves.push_back(SeriesOf(tables[t], RowsWith(rows[t], with), label));
        }
    }
    return panel;
}

}  // namespace

Expected<FigurePlan, Problem> FigureOfTables(const std::vector<SweepTable>& tables,
                                             PlotStyle style) {
    if (tables.empty()) return Fail(ProblemKind::BadInput, "no table");
    const SweepDescription& first = tables.front().Description;
    auto fieldsOf = [](const SweepDescription& d) {
        std::vector<std::string> names;
        for (const SweepAxis& axis : d.Axes)
            names.push_back(SweepFieldName(axis.Field));
        return names;
    };
    for (const SweepTable& table : tables) {
        if (fieldsOf(table.Description) != fieldsOf(first))
            return Fail(
                ProblemKind::BadInput,
                "the tables vary different fields (" +
                    (first.Axes.empty() ? std::string("none") : Join(fieldsOf(first), " and ")) +
                    " against " +
                    (table.Description.Axes.empty() ? std::string("none")
                                                    : Join(fieldsOf(table.Description), " and ")) +
                    ")");
    }
    const bool twoOrMore = first.Axes.size() >= 2;
    bool map = false;
    if (twoOrMore) {
        map = style == PlotStyle::Map ||
              (style == PlotStyle::Automatic && first.Axes[1].Values.size() > MaxFigureCurves);
        if (map && tables.size() > 1)
            return Fail(ProblemKind::BadInput,
                        "a heat map shows one table (give --plot-style curves for several)");
    }
    // A curve per table, and per value of the second field.
    const std::size_t perTable = twoOrMore && !map ? first.Axes[1].Values.size() : 1;
    if (!map && tables.size() * perTable > MaxFigureCurves)
        return Fail(ProblemKind::BadInput, std::to_string(tables.size() * perTable),
                    " curves in a panel, and a panel holds at most ",
                    std::to_string(MaxFigureCurves),
                    perTable > 1 ? Text(" (a curve per table and value of ",
                                        SweepFieldName(first.Axes[1].Field), ")")
                                 : std::string(" (a curve per table)"));
    FigurePlan figure;
    figure.Title = TitleOf(tables);
    figure.XTitle = first.Axes.empty() ? "point" : AxisTitle(first.Axes[0].Field);
    figure.YTitle = map ? AxisTitle(first.Axes[1].Field) : RateTitle;
    figure.ColourTitle = map ? RateTitle : "";
    const std::vector<std::string> labels = TableLabels(tables);
    std::vector<std::vector<SweepRow>> rows;
    for (const SweepTable& table : tables)
        rows.push_back(PointRows(table));
    if (first.Axes.size() == 3) {
        const SweepAxis& third = first.Axes[2];
        for (int value : third.Values)
            figure.Panels.push_back(
                PanelOf(tables, labels, rows, map, {{2, value}}, ValueLabel(third.Field, value)));
    } else {
        figure.Panels.push_back(PanelOf(tables, labels, rows, map, {}, ""));
    }
    return figure;
}

std::optional<double> FallsBelowAt(const std::vector<std::pair<double, double>>& curve,
                                   double rate) {
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const auto [x0, r0] = curve[i - 1];
        const auto [x1, r1] = curve[i];
        if (!(r0 >= rate && r1 < rate && r1 > 0)) continue;
        const double part =
            (std::log10(r0) - std::log10(rate)) / (std::log10(r0) - std::log10(r1));
        return x0 + part * (x1 - x0);
    }
    return std::nullopt;
}

std::optional<double> LossAtRate(const FigureSeries& series) {
    std::vector<std::pair<double, double>> measured;
    std::vector<std::pair<double, double>> theory;
    for (std::size_t i = 0; i < series.Samples.size(); ++i) {
        const FigureSample& sample = series.Samples[i];
        if (sample.Decided > 0) measured.push_back({sample.X, sample.Rate});
        if (i < series.Theory.size() && series.Theory[i]) theory.push_back({sample.X, *series.Theory[i]});
    }
    const std::optional<double> at = FallsBelowAt(measured);
    const std::optional<double> ideal = FallsBelowAt(theory);
    if (!at || !ideal) return std::nullopt;
    return *at - *ideal;
}

}  // namespace psk
