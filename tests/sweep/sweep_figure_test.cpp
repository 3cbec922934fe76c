// What a figure of tables shows (FigurePlan): titles, axes, categories,
// curves and their notes, maps, rows by subcarrier; and the loss in words.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/decision_loss.h"
#include "sweep/sweep_figure.h"
#include "sweep/sweep_grid.h"
#include "sweep/sweep_options.h"
#include "sweep/sweep_table.h"

using namespace psk::model;

namespace psk::sweep {
namespace {

// Random phases and symbols, noise 40, window 10, echo delay 6, no echo.
constexpr ModelParams NoEcho{3, 1, 4, 1, 0, 40, 10, 6, 0, 2};

using RowCounts = std::function<PointCounts(const SweepRow&)>;

// A table of the ranges `vary` over `base`, with the counts `counts` gives
// each row.
SweepTable Table(const std::vector<const char*>& vary, ModelParams base, const RowCounts& counts,
                 bool bySubcarrier = false) {
    SweepTable table;
    SweepDescription& d = table.Description;
    d.Version = "9.9.9";
    d.Seed = 1;
    d.Runs = 100;
    d.BySubcarrier = bySubcarrier;
    for (const char* range : vary) {
        d.Axes.push_back(*ParseSweepAxis(range));
        SetFieldValue(base, d.Axes.back().Field, d.Axes.back().Values.front());
    }
    d.Base = base;
    table.Rows = RowKeys(d);
    for (SweepRow& row : table.Rows)
        row.Counts = counts(row);
    return table;
}

PointCounts Some(const SweepRow&) {
    return {100, 3600, 3600, 36};
}

FigurePlan PlanOf(const std::vector<SweepTable>& tables, PlotStyle style = PlotStyle::Automatic) {
    const Expected<FigurePlan, Problem> plan = FigureOfTables(tables, style);
    EXPECT_TRUE(plan.has_value()) << plan.error().Text;
    return plan.value_or(FigurePlan{});
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A series over x = 0..3 whose theory falls by a decade a step from 10^-2,
// crossing 10^-3 at x = 1, and whose measured rates do the same `shift`
// later; `flat`: measured at 10^-2 throughout.
FigureSeries ShiftedSeries(double shift, bool flat = false) {
    FigureSeries series{"M = 2", "", {}, {}, {}};
    for (int x = 0; x <= 3; ++x) {
        const double rate = flat ? 1e-2 : std::pow(10.0, -2 - (x - shift));
        series.Points.push_back({static_cast<double>(x), 10, 1000, rate, rate / 2, rate * 2});
        series.Theory.push_back(std::pow(10.0, -2.0 - x));
    }
    return series;
}

TEST(FigureLoss, SaysTheSignInWords) {
    const struct {
        double Shift;
        bool Flat;
        const char* Note;
    } cases[] = {
        {0.5, false, "0.5 dB worse than theory at 10\u207b\u00b3"},
        {-0.3, false, "0.3 dB better than theory at 10\u207b\u00b3"},
        {0.02, false, "within 0.05 dB of theory at 10\u207b\u00b3"},
        // Still above 10^-3 at x = 3, two steps after the theory.
        {0, true, "over 2.0 dB worse than theory at 10\u207b\u00b3"},
    };
    for (const auto& c : cases) {
        const FigureSeries series = ShiftedSeries(c.Shift, c.Flat);
        EXPECT_EQ(LossNote(series), c.Note) << c.Shift;
    }
    EXPECT_NEAR(*LossAtRate(ShiftedSeries(0.5)), 0.5, 1e-12);
    // Without a theory that falls below 10^-3 there is nothing to say.
    FigureSeries high = ShiftedSeries(0.5);
    for (auto& theory : high.Theory)
        theory = 0.5;
    EXPECT_EQ(LossNote(high), "");
}

TEST(FigurePlanTest, FamilyOverEbN0KeepsTheLossOutOfTheLabels) {
    ModelParams base = NoEcho;
    base.EbN0Tenths = 0;
    // Rates falling with Eb/N0, faster for fewer levels.
    const SweepTable table =
        Table({"EbN0=0..8:2", "PhaseLevels=2..8"}, base, [](const SweepRow& row) {
            const double rate = std::pow(10.0, -row.Point[0] / 20.0 * 4.0 / row.Point[1]);
            return PointCounts{100, 100000, 100000,
                               static_cast<std::uint64_t>(std::llround(1e5 * rate / 2))};
        });
    const FigurePlan plan = PlanOf({table});
    EXPECT_EQ(plan.XTitle, "Eb/N0 (dB)");
    EXPECT_EQ(plan.YTitle, "symbol error rate");
    EXPECT_TRUE(plan.XCategories.empty());
    ASSERT_EQ(plan.Panels.size(), 1u);
    ASSERT_EQ(plan.Panels[0].Curves.size(), 3u);
    const char* labels[] = {"PhaseLevels = 2", "PhaseLevels = 4", "PhaseLevels = 8"};
    for (std::size_t c = 0; c < 3; ++c) {
        const FigureSeries& curve = plan.Panels[0].Curves[c];
        EXPECT_EQ(curve.Label, labels[c]);
        EXPECT_EQ(curve.Note, LossNote(curve));
        ASSERT_EQ(curve.Points.size(), 5u);
        EXPECT_EQ(curve.Points[1].x, 2.0);
        ASSERT_EQ(curve.Theory.size(), 5u);
    }
    EXPECT_TRUE(Has(plan.Panels[0].Curves[0].Note, "than theory at"))
        << plan.Panels[0].Curves[0].Note;
    // The echo is off: its delays and the noise that reaches only through
    // it do not act, the rest does; the decision is named.
    EXPECT_EQ(plan.Title,
              "PhaseMode 3, FrameModulation 1, RandomSymbols 1, SingleHarmonic 0, WindowStart 10, "
              "EchoGain 0, quantised decision, 100 runs per point");
}

// A stopping rule's runs are not so many per point: the title names the
// rule and its cap, and the labels tell a table of one from a table of
// fixed runs.
TEST(FigurePlanTest, AStoppingRuleIsNamedInTheTitleAndTheLabels) {
    SweepTable fixed = Table({"EchoGain=0,5"}, NoEcho, Some);
    SweepTable stopping = fixed;
    stopping.Description.Stop = {36, 0};
    stopping.Description.Runs = 5000;
    EXPECT_TRUE(Has(PlanOf({stopping}).Title, ", to 36 errors, at most 5000 runs per point"))
        << PlanOf({stopping}).Title;
    const FigurePlan both = PlanOf({fixed, stopping});
    EXPECT_FALSE(Has(both.Title, "per point")) << both.Title;
    ASSERT_EQ(both.Panels.size(), 1u);
    ASSERT_EQ(both.Panels[0].Curves.size(), 2u);
    EXPECT_EQ(both.Panels[0].Curves[0].Label, "100 runs");
    EXPECT_EQ(both.Panels[0].Curves[1].Label, "to 36 errors, at most 5000 runs");
}

// A grid over Eb/N0, two levels and two windows, in which the window
// moves the measured curve: each panel has its own loss.
SweepTable WindowGrid() {
    ModelParams base = NoEcho;
    base.EbN0Tenths = 0;
    return Table({"EbN0=0..14:2", "PhaseLevels=2,4", "WindowStart=5,20"}, base,
                 [](const SweepRow& row) {
                     const double db = row.Point[0] / 10.0 - row.Point[2] / 10.0;
                     const double rate = 0.5 * std::exp(-std::pow(10.0, db / 10));
                     return PointCounts{100, 100000, 100000,
                                        static_cast<std::uint64_t>(std::llround(1e5 * rate) + 1)};
                 });
}

TEST(FigurePlanTest, GridPanelsShareLabelsAndKeepTheirOwnNotes) {
    const FigurePlan plan = PlanOf({WindowGrid()});
    ASSERT_EQ(plan.Panels.size(), 2u);
    EXPECT_EQ(plan.Panels[0].Title, "WindowStart = 5");
    for (std::size_t c = 0; c < 2; ++c) {
        const FigureSeries& a = plan.Panels[0].Curves[c];
        const FigureSeries& b = plan.Panels[1].Curves[c];
        EXPECT_EQ(a.Label, b.Label);
        EXPECT_FALSE(Has(a.Label, "dB")) << a.Label;
        EXPECT_NE(a.Note, b.Note);
    }
}

// What the figure module is handed: the plan's own notes, points, theories,
// rates and categories, each curve's in its panel, no copy in between.
TEST(FigurePlanTest, TheViewHandsOverNotesAndCategoriesOfThePlan) {
    FigurePlan grid = PlanOf({WindowGrid()});
    const psk_figure& view = grid.View(FigureFormat::Pdf);
    EXPECT_EQ(view.format, PSK_FIGURE_PDF);
    EXPECT_EQ(view.x_categories.count, 0u);
    EXPECT_EQ(view.x_categories.labels, nullptr);
    ASSERT_EQ(view.panel_count, 2u);
    for (std::size_t p = 0; p < 2; ++p) {
        const FigurePanel& panel = grid.Panels[p];
        ASSERT_EQ(view.panels[p].curve_count, panel.Curves.size());
        EXPECT_EQ(view.panels[p].map, nullptr);
        for (std::size_t c = 0; c < panel.Curves.size(); ++c) {
            const psk_figure_curve& curve = view.panels[p].curves[c];
            EXPECT_EQ(std::string(curve.label), panel.Curves[c].Label);
            ASSERT_NE(curve.note, nullptr);
            EXPECT_EQ(std::string(curve.note), panel.Curves[c].Note);
            EXPECT_FALSE(panel.Curves[c].Note.empty());
            EXPECT_EQ(curve.points, panel.Curves[c].Points.data());
            EXPECT_EQ(curve.point_count, panel.Curves[c].Points.size());
            EXPECT_EQ(curve.theory, panel.Curves[c].Theory.data());
        }
    }
    EXPECT_NE(std::string(view.panels[0].curves[0].note), view.panels[1].curves[0].note);

    FigurePlan levels = PlanOf({Table({"PhaseLevels=2..8"}, NoEcho, Some)});
    const psk_figure& curves = levels.View(FigureFormat::Svg);
    EXPECT_EQ(curves.format, PSK_FIGURE_SVG);
    ASSERT_EQ(curves.x_categories.count, 3u);
    EXPECT_EQ(std::string(curves.x_categories.labels[2]), "8");
    EXPECT_EQ(curves.y_categories.count, 0u);
    EXPECT_EQ(curves.panels[0].curves[0].theory, nullptr);  // no --ebn0: no theory

    FigurePlan map =
        PlanOf({Table({"WindowStart=0..3", "PhaseLevels=2..8"}, NoEcho, Some)}, PlotStyle::Map);
    const psk_figure& heat = map.View(FigureFormat::Png);
    EXPECT_EQ(heat.x_categories.count, 0u);
    ASSERT_EQ(heat.y_categories.count, 3u);
    EXPECT_EQ(std::string(heat.y_categories.labels[0]), "2");
    ASSERT_NE(heat.panels[0].map, nullptr);
    EXPECT_EQ(heat.panels[0].map->rates, map.Panels[0].Map->Rates.data());
    EXPECT_EQ(heat.panels[0].map->y_count, 3u);
}

TEST(FigurePlanTest, PhaseLevelsAreCategoriesOnEitherAxis) {
    const SweepTable curves = Table({"PhaseLevels=2..8"}, NoEcho, [](const SweepRow& row) {
        return PointCounts{100, 3600, 3600, static_cast<std::uint64_t>(row.Point[0])};
    });
    const FigurePlan plan = PlanOf({curves});
    EXPECT_EQ(plan.XTitle, "PhaseLevels");
    EXPECT_EQ(plan.XCategories, (std::vector<std::string>{"2", "4", "8"}));
    ASSERT_EQ(plan.Panels[0].Curves.size(), 1u);
    const std::vector<psk_figure_point>& samples = plan.Panels[0].Curves[0].Points;
    ASSERT_EQ(samples.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(samples[i].x, static_cast<double>(i));
        EXPECT_EQ(samples[i].errors, 2u << i);  // 2, 4, 8: the values stay with their places
    }

    const SweepTable map = Table({"WindowStart=0..3", "PhaseLevels=2..8"}, NoEcho, Some);
    const FigurePlan heat = PlanOf({map}, PlotStyle::Map);
    EXPECT_EQ(heat.XTitle, "WindowStart (samples)");
    EXPECT_EQ(heat.YTitle, "PhaseLevels");
    EXPECT_TRUE(heat.XCategories.empty());
    EXPECT_EQ(heat.YCategories, (std::vector<std::string>{"2", "4", "8"}));
    ASSERT_TRUE(heat.Panels[0].Map.has_value());
    EXPECT_EQ(heat.Panels[0].Map->X, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(heat.Panels[0].Map->Y, (std::vector<double>{0, 1, 2}));
}

// Fading's categories are named as the command line names them, on
// either axis, not by the numbers that hold them.
TEST(FigurePlanTest, FadingCategoriesAreLabelledWithTheirNames) {
    const std::vector<std::string> names = {"off", "rician"};
    const FigurePlan plan = PlanOf({Table({"Fading=rician,off"}, NoEcho, Some)});
    EXPECT_EQ(plan.XTitle, "Fading");
    EXPECT_EQ(plan.XCategories, names);
    const FigurePlan heat =
        PlanOf({Table({"WindowStart=0..3", "Fading=off,rician"}, NoEcho, Some)}, PlotStyle::Map);
    EXPECT_EQ(heat.YCategories, names);
}

TEST(FigurePlanTest, CategoriesOfSeveralTablesAreAllTheirValuesInOrder) {
    const RowCounts byLevels = [](const SweepRow& row) {
        return PointCounts{100, 3600, 3600, static_cast<std::uint64_t>(row.Point[0])};
    };
    ModelParams exact = NoEcho;
    exact.EchoGain = 3;
    const FigurePlan plan = PlanOf({Table({"PhaseLevels=8,2"}, NoEcho, byLevels),
                                    Table({"PhaseLevels=4,8"}, exact, byLevels)});
    EXPECT_EQ(plan.XCategories, (std::vector<std::string>{"2", "4", "8"}));
    ASSERT_EQ(plan.Panels[0].Curves.size(), 2u);
    // Each value at its category's place, in the order of the places.
    const std::vector<psk_figure_point>& first = plan.Panels[0].Curves[0].Points;
    const std::vector<psk_figure_point>& second = plan.Panels[0].Curves[1].Points;
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(first[0].x, 0);
    EXPECT_EQ(first[0].errors, 2u);
    EXPECT_EQ(first[1].x, 2);
    EXPECT_EQ(first[1].errors, 8u);
    EXPECT_EQ(second[0].x, 1);
    EXPECT_EQ(second[0].errors, 4u);
    EXPECT_EQ(second[1].x, 2);
}

TEST(FigurePlanTest, AMapOfListedValuesHasItsCellsInOrder) {
    // Errors 10 * delay + window, so that each cell shows where it came from.
    const SweepTable table =
        Table({"EchoDelay=10,3,5", "WindowStart=20,10"}, NoEcho, [](const SweepRow& row) {
            return PointCounts{100, 1000, 1000,
                               static_cast<std::uint64_t>(10 * row.Point[0] + row.Point[1])};
        });
    const FigurePlan plan = PlanOf({table}, PlotStyle::Map);
    ASSERT_TRUE(plan.Panels[0].Map.has_value());
    const FigureHeat& heat = *plan.Panels[0].Map;
    EXPECT_EQ(heat.X, (std::vector<double>{3, 5, 10}));
    EXPECT_EQ(heat.Y, (std::vector<double>{10, 20}));
    ASSERT_EQ(heat.Rates.size(), 6u);
    EXPECT_DOUBLE_EQ(heat.Rates[0], 0.040);  // delay 3, window 10
    EXPECT_DOUBLE_EQ(heat.Rates[2], 0.110);  // delay 10, window 10
    EXPECT_DOUBLE_EQ(heat.Rates[4], 0.070);  // delay 5, window 20
}

TEST(FigurePlanTest, DelaysAreInSamples) {
    ModelParams echo = NoEcho;
    echo.EchoGain = 3;
    for (const char* field : {"WindowStart", "EchoDelay", "EchoExtraDelay"}) {
        const std::string range = std::string(field) + "=3..5";
        const FigurePlan plan = PlanOf({Table({range.c_str()}, echo, Some)});
        EXPECT_EQ(plan.XTitle, std::string(field) + " (samples)");
    }
    EXPECT_EQ(PlanOf({Table({"NoiseLevel=0..2"}, echo, Some)}).XTitle, "NoiseLevel");
}

TEST(FigurePlanTest, TitleNamesEveryFixedFieldThatActs) {
    const struct {
        const char* Name;
        std::vector<const char*> Vary;
        ModelParams Base;
        DecisionRule Decision;
        std::vector<std::string> Shown, Hidden;
    } cases[] = {
        // An echo varied to gains above 0 makes its delays and the noise act.
        {"EchoGainVaried",
         {"EchoGain=0..6:3"},
         NoEcho,
         DecisionRule::Exact,
         {"NoiseLevel 40", "EchoDelay 6", "EchoExtraDelay 2", "exact decision"},
         {"EchoGain"}},
        {"NoEcho",
         {"PhaseLevels=2..8"},
         NoEcho,
         DecisionRule::Nearest,
         {"EchoGain 0", "nearest decision"},
         {"NoiseLevel", "EchoDelay", "EchoExtraDelay"}},
        // Without frame modulation the symbols are never sent.
        {"NoModulation",
         {"PhaseLevels=2..8"},
         {3, 0, 4, 1, 0, 40, 10, 6, 0, 2},
         DecisionRule::Quantised,
         {"FrameModulation 0", "quantised decision"},
         {"RandomSymbols"}},
        // A fixed receiver noise acts on every point.
        {"FixedNoise",
         {"PhaseLevels=2..8"},
         {3, 1, 4, 1, 0, 40, 10, 6, 0, 2, 65},
         DecisionRule::Quantised,
         {"Eb/N0 6.5 dB"},
         {}},
    };
    for (const auto& c : cases) {
        SweepTable table = Table(c.Vary, c.Base, Some);
        table.Description.Decision = c.Decision;
        const FigurePlan plan = PlanOf({table});
        for (const std::string& part : c.Shown)
            EXPECT_TRUE(Has(plan.Title, part)) << c.Name << ": " << part << " in " << plan.Title;
        for (const std::string& part : c.Hidden)
            EXPECT_FALSE(Has(plan.Title, part)) << c.Name << ": " << part << " in " << plan.Title;
    }
}

TEST(FigurePlanTest, ListedValuesAreDrawnInTheOrderOfX) {
    const SweepTable table = Table({"EchoDelay=10,3,5"}, NoEcho, [](const SweepRow& row) {
        return PointCounts{100, 3600, 3600, static_cast<std::uint64_t>(row.Point[0])};
    });
    const FigurePlan plan = PlanOf({table});
    const std::vector<psk_figure_point>& samples = plan.Panels[0].Curves[0].Points;
    ASSERT_EQ(samples.size(), 3u);
    EXPECT_EQ(samples[0].x, 3);
    EXPECT_EQ(samples[0].errors, 3u);
    EXPECT_EQ(samples[2].x, 10);
    EXPECT_EQ(samples[2].errors, 10u);
}

TEST(FigurePlanTest, RowsBySubcarrierAreDrawnAgainstTheHarmonic) {
    // Errors of harmonic h at M levels: h * M, so a swapped axis shows.
    const RowCounts counts = [](const SweepRow& row) {
        const std::uint64_t levels = row.Point.empty() ? 1 : static_cast<std::uint64_t>(row.Point[0]);
        return PointCounts{100, 300, 300, static_cast<std::uint64_t>(row.Harmonic) * levels};
    };
    const FigurePlan plan = PlanOf({Table({"PhaseLevels=2..8"}, NoEcho, counts, true)});
    EXPECT_EQ(plan.XTitle, "harmonic");
    EXPECT_TRUE(plan.XCategories.empty());
    ASSERT_EQ(plan.Panels.size(), 1u);
    ASSERT_EQ(plan.Panels[0].Curves.size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
        const FigureSeries& curve = plan.Panels[0].Curves[c];
        EXPECT_EQ(curve.Label, "PhaseLevels = " + std::to_string(2 << c));
        ASSERT_EQ(curve.Points.size(), 12u);
        for (std::size_t j = 0; j < 12; ++j) {
            EXPECT_EQ(curve.Points[j].x, 7.0 + 2 * j);
            EXPECT_EQ(curve.Points[j].errors, (7 + 2 * j) * (2u << c));
        }
    }
    // Without a varied field: one curve over the harmonics; with one
    // subcarrier sending, one point.
    ModelParams single = NoEcho;
    single.SingleHarmonic = 13;
    const FigurePlan lone = PlanOf({Table({}, single, counts, true)});
    ASSERT_EQ(lone.Panels[0].Curves.size(), 1u);
    ASSERT_EQ(lone.Panels[0].Curves[0].Points.size(), 1u);
    EXPECT_EQ(lone.Panels[0].Curves[0].Points[0].x, 13);
    // Two varied fields: a panel per value of the second.
    const FigurePlan grid =
        PlanOf({Table({"PhaseLevels=2,4", "WindowStart=5,10,20"}, NoEcho, counts, true)});
    EXPECT_EQ(grid.Panels.size(), 3u);
    EXPECT_EQ(grid.Panels[2].Title, "WindowStart = 20");
    EXPECT_EQ(grid.Panels[2].Curves.size(), 2u);

    // Three are one too many, and rows of two kinds do not mix.
    const SweepTable three =
        Table({"PhaseLevels=2,4", "WindowStart=5,10", "EchoDelay=3,4"}, NoEcho, counts, true);
    const Expected<FigurePlan, Problem> refused = FigureOfTables({three}, PlotStyle::Automatic);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().Kind, ProblemKind::BadInput);
    const SweepTable points = Table({"PhaseLevels=2..8"}, NoEcho, counts);
    const SweepTable rows = Table({"PhaseLevels=2..8"}, NoEcho, counts, true);
    EXPECT_FALSE(FigureOfTables({points, rows}, PlotStyle::Automatic).has_value());
}

// The symbol rate counts the undecided symbols; the bit rate, only of the
// nearest decision, counts each at half its bits, beside the bit theory.
TEST(FigurePlanTest, TheRateCountsUndecidedSymbolsAndTheBitRateIsTheNearestDecisions) {
    ModelParams noisy = NoEcho;
    noisy.EbN0Tenths = 60;
    // 100 runs of 36 symbols: 30 decided wrong (40 bits), 6 undecided.
    const auto counts = [](const SweepRow&) -> PointCounts {
        return {100, 3600, 3594, 30, 40, 36, 36 * 4 * 4};
    };
    SweepTable nearest = Table({"PhaseLevels=4"}, noisy, counts);
    nearest.Description.Decision = DecisionRule::Nearest;
    for (SweepRow& row : nearest.Rows)
        row.Decision = DecisionRule::Nearest;
    const psk_figure_point symbol = PlanOf({nearest}).Panels[0].Curves[0].Points[0];
    EXPECT_EQ(symbol.errors, 36u);
    EXPECT_EQ(symbol.decided, 3600u);
    EXPECT_DOUBLE_EQ(symbol.rate, 36.0 / 3600);
    const Expected<FigurePlan, Problem> bits =
        FigureOfTables({nearest}, PlotStyle::Automatic, PlotRate::Bit);
    ASSERT_TRUE(bits) << bits.error().Text;
    EXPECT_EQ(bits->YTitle, "bit error rate");
    const FigureSeries& curve = bits->Panels[0].Curves[0];
    EXPECT_EQ(curve.Points[0].decided, 7200u);
    EXPECT_DOUBLE_EQ(curve.Points[0].rate, (40 + 6 * 2 / 2.0) / 7200);
    const RowTheory theory = TheoryOfRow(nearest.Description, nearest.Rows[0]);
    ASSERT_TRUE(theory.Bit);
    EXPECT_EQ(curve.Theory[0], *theory.Bit);
    EXPECT_NE(*theory.Bit, *theory.Symbol);

    SweepTable exact = nearest;
    exact.Description.Decision = DecisionRule::Exact;
    for (SweepRow& row : exact.Rows)
        row.Counts.BitErrors = row.Counts.BitFailureSquares = 0;
    const Expected<FigurePlan, Problem> refused =
        FigureOfTables({exact}, PlotStyle::Automatic, PlotRate::Bit);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(Has(refused.error().Text, "only counted by the nearest decision")) << refused.error().Text;
}

TEST(FigurePlanTest, ACurveCarriesTheTablesApproximationWhereItHasOne) {
    // Rayleigh fading at a Doppler above 0 on white noise: theory_approx
    // at every point, none of it in the exact theory; without the channel,
    // or for the bit rate, no approximation.
    ModelParams faded = NoEcho;
    faded.NoiseLevel = 0;
    faded.EbN0Tenths = 100;
    faded.Fading = 1;
    faded.Doppler = 5;
    SweepTable table = Table({"EbN0=10..30:10"}, faded, Some);
    table.Description.Decision = DecisionRule::Nearest;
    const FigureSeries curve = PlanOf({table}).Panels[0].Curves[0];
    ASSERT_EQ(curve.TheoryApprox.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(curve.TheoryApprox[i], *ApproxTheoryOfRow(table.Description, table.Rows[i])) << i;
        EXPECT_TRUE(std::isnan(curve.Theory[i])) << i;
    }
    EXPECT_GT(curve.TheoryApprox[0], curve.TheoryApprox[2]);
    const Expected<FigurePlan, Problem> bits =
        FigureOfTables({table}, PlotStyle::Automatic, PlotRate::Bit);
    ASSERT_TRUE(bits) << bits.error().Text;
    EXPECT_TRUE(bits->Panels[0].Curves[0].TheoryApprox.empty());
    FigurePlan plan = PlanOf({table});
    EXPECT_NE(plan.View(FigureFormat::Png).panels[0].curves[0].theory_approx, nullptr);

    faded.Fading = 0;
    faded.Doppler = 0;
    FigurePlan plain = PlanOf({Table({"EbN0=10..30:10"}, faded, Some)});
    EXPECT_TRUE(plain.Panels[0].Curves[0].TheoryApprox.empty());
    EXPECT_EQ(plain.View(FigureFormat::Png).panels[0].curves[0].theory_approx, nullptr);
}

TEST(SweepWarningsTest, NameOnlyFieldsWithoutEffectAtEveryPoint) {
    auto warnings = [](std::vector<const char*> vary, ModelParams base) {
        return SweepWarnings(Table(vary, base, Some).Description).size();
    };
    EXPECT_EQ(warnings({"NoiseLevel=0..20:10"}, NoEcho), 1u);
    // The echo's gain, varied from 0 upwards, lets the noise reach the
    // receiver at its later points.
    EXPECT_EQ(warnings({"EchoGain=0..6:3", "NoiseLevel=0..20:10"}, NoEcho), 0u);
    EXPECT_EQ(warnings({"EchoGain=0", "EchoDelay=3..5"}, NoEcho), 1u);
    EXPECT_EQ(warnings({"FrameModulation=0..1", "RandomSymbols=0..1"}, NoEcho), 0u);
}

// A table of several rules draws a curve per rule, named by its rule, and
// says each loss in words with the sample of its decision's curve: curve
// t * values + v for rule t and the second field's value v.
TEST(FigurePlanTest, SeveralRulesDrawACurveEachAndTheirLossesInWords) {
    ModelParams noisy = NoEcho;
    noisy.EbN0Tenths = 0;
    SweepTable table = Table({"EbN0=0..8:4", "PhaseLevels=2,4"}, noisy, Some);
    table.Description.Decision = DecisionRule::Exact;
    table.Description.MoreDecisions = {DecisionRule::Quantised};
    table.Rows = RowKeys(table.Description);
    for (SweepRow& row : table.Rows)
        row.Counts = row.Decision == DecisionRule::Exact ? PointCounts{100, 3600, 3600, 36}
                                                         : PointCounts{100, 3600, 3500, 72};
    const FigurePlan plan = PlanOf({table});
    ASSERT_EQ(plan.Panels.size(), 1u);
    const std::vector<FigureSeries>& curves = plan.Panels[0].Curves;
    ASSERT_EQ(curves.size(), 4u);
    EXPECT_TRUE(Has(curves[0].Label, "exact decision")) << curves[0].Label;
    EXPECT_TRUE(Has(curves[3].Label, "quantised decision")) << curves[3].Label;
    EXPECT_TRUE(Has(curves[3].Label, "PhaseLevels = 4")) << curves[3].Label;
    EXPECT_DOUBLE_EQ(curves[0].Points[0].rate, 36.0 / 3600);
    EXPECT_DOUBLE_EQ(curves[2].Points[0].rate, 172.0 / 3600);
    EXPECT_FALSE(Has(plan.Title, "decision")) << plan.Title;
    EXPECT_TRUE(plan.Panels[0].Notes.empty());

    LossTable losses{table.Description, 1e-3, {}};
    DecisionLoss worse;
    worse.Others = {4};
    worse.Decision = DecisionRule::Quantised;
    worse.Reference = DecisionRule::Exact;
    worse.Loss = 1.1;
    worse.Low = 0.9;
    worse.High = 1.3;
    losses.Losses = {worse, DecisionLoss{}};  // the second has no loss to say
    const Expected<FigurePlan, Problem> noted =
        FigureOfTables({table}, PlotStyle::Automatic, PlotRate::Symbol, &losses);
    ASSERT_TRUE(noted) << noted.error().Text;
    ASSERT_EQ(noted->Panels[0].Notes.size(), 1u);
    EXPECT_EQ(noted->Panels[0].Notes[0].Text, "PhaseLevels = 4, quantised: 1.1 dB (0.9 to 1.3) worse than exact");
    EXPECT_EQ(noted->Panels[0].Notes[0].Curve, 3u);

    // A map shows one rule's rates.
    const Expected<FigurePlan, Problem> map = FigureOfTables({table}, PlotStyle::Map);
    ASSERT_FALSE(map);
    EXPECT_TRUE(Has(map.error().Text, "a heat map shows one decision")) << map.error().Text;
}

}  // namespace
}  // namespace psk::sweep
