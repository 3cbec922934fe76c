// What a figure of sweep tables shows: panels of curves or a heat map,
// worked out from the tables alone, for the figure module to draw.
//
// One varied field: a curve per table against it. Two: per table a curve
// for each value of the second field against the first (up to
// MaxFigureCurves values, or as --plot-style says), or a heat map of both.
// Three: a panel per value of the third, each as for two. Tables by
// subcarrier are drawn against the harmonic, the varied fields taking the
// places of the second and third. Curves of several tables are named by
// what differs between the tables; the theory, where a table has it, goes
// with each curve. Eb/N0 is in dB; PhaseLevels' values are categories,
// evenly spaced whatever their numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figure/figure_interface.h"
#include "model/problem.h"
#include "sweep/sweep_table.h"

namespace psk::sweep {

// How a figure shows two varied fields: curves of the second up to
// MaxFigureCurves values (as many as the figure's panel holds) and a heat
// map beyond, or as asked.
enum class PlotStyle { Automatic, Curves, Map };
constexpr std::size_t MaxFigureCurves = PSK_FIGURE_MAX_CURVES;

// Which rate a figure draws: the symbol error rate, or the bit error rate
// of the nearest decision.
enum class PlotRate { Symbol, Bit };

// The figure formats, by the plot file's extension: .png, .svg, .pdf.
enum class FigureFormat { Png, Svg, Pdf };
std::optional<FigureFormat> FigureFormatOf(const std::string& path);

// A figure as the figure module takes it (figure/figure_interface.h): the
// plan holds the points, theories and rates in the interface's own terms,
// and View() hands them over without a copy.
struct FigureSeries {
    std::string Label;  // the same in every panel
    std::string Note;   // what this panel alone says of it: its distance from theory
    // errors: the failures (errors and undecided symbols; for the bit rate
    // bit errors and undecided symbols), decided: the symbols (bits) they
    // are of; rate, low, high as the table has them, 0 where none.
    std::vector<psk_figure_point> Points;
    std::vector<double> Theory;            // one per point, NAN where none; empty: no theory
    std::vector<double> TheoryApprox;      // the same of the table's theory_approx
};

// Rates[iy * X.size() + ix]; NAN where nothing was counted.
struct FigureHeat {
    std::vector<double> X;
    std::vector<double> Y;
    std::vector<double> Rates;
};

// A line said of the panel's curves, with the sample of curve `Curve`.
struct FigureNote {
    std::string Text;
    std::size_t Curve = 0;
};

struct FigurePanel {
    std::string Title;
    std::vector<FigureSeries> Curves;
    std::optional<FigureHeat> Map;
    std::vector<FigureNote> Notes;  // the losses of its decisions
};

class FigurePlan {
  public:
    std::string Title;
    std::string XTitle;
    std::string YTitle;
    std::string ColourTitle;
    // An axis of categories: its values are the indices 0, 1, ... of these
    // labels (empty: numbers). YCategories is a map's vertical axis.
    std::vector<std::string> XCategories;
    std::vector<std::string> YCategories;
    std::vector<FigurePanel> Panels;

    // The figure in the module's terms, as a file of `format`: pointers
    // into this plan, valid while it lives and is not changed.
    const psk_figure& View(FigureFormat format);

  private:
    std::vector<std::vector<psk_figure_curve>> curves_;
    std::vector<std::vector<psk_figure_note>> notes_;
    std::vector<psk_figure_map> maps_;
    std::vector<psk_figure_panel> panels_;
    std::vector<const char*> xCategories_;
    std::vector<const char*> yCategories_;
    psk_figure view_{};
};

struct LossTable;

// The figure of `tables`, which must all vary the same fields in the same
// order, drawing the symbol error rate or (PlotRate::Bit, only of tables of
// the nearest decision) the bit error rate. A table of several rules draws
// as one table per rule. `losses` (of the one table, sweep/decision_loss.h)
// adds each loss in words to the panel of its curves, with the sample of
// the curve of its decision, where the figure's curves run along the
// losses' dB axis. Otherwise what is wrong, in one line.
model::Expected<FigurePlan, model::Problem> FigureOfTables(const std::vector<SweepTable>& tables,
                                                           PlotStyle style,
                                                           PlotRate rate = PlotRate::Symbol,
                                                           const LossTable* losses = nullptr);

constexpr double LossRate = 1e-3;

// Where a curve of (x, rate) points, in the order of x, first falls from
// `rate` or above to below it, interpolated linearly in x and in the
// rate's logarithm between two points with rates above 0. Nothing when it
// does not.
std::optional<double> FallsBelowAt(const std::vector<std::pair<double, double>>& curve,
                                   double rate = LossRate);

// How much further along x the measured rates of a series fall below
// LossRate than its theory does, when both do.
std::optional<double> LossAtRate(const FigureSeries& series);

// The loss in words, with its sign: "0.5 dB worse than theory at 10⁻³",
// "better than", "within 0.05 dB of"; "over 1.2 dB worse" when only the
// theory falls below LossRate, by at least the distance to the last
// point. Empty when neither says.
std::string LossNote(const FigureSeries& series);

}  // namespace psk::sweep
