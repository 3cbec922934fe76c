// How much more Eb/N0 (or Es/N0) one decision rule needs than another to
// reach a target error rate, with a 95 % interval, from a sweep that
// decided the same runs with both.
//
// The loss of rule a against rule b is x_a - x_b, where x_k is the dB at
// which rule k's rate (errors + undecided) / symbols first falls from the
// target or above to below it along the sweep's EbN0 or EsN0 axis,
// interpolated between the two points either side, linear in dB and in
// the rate's logarithm (FallsBelowAt). Positive: a is worse.
//
// The interval is the delete-a-group jackknife over the RunGroups groups
// of runs (group r mod RunGroups of run r): the loss is worked out again
// with each group left out, at every point and for both rules at once, so
// that the pairing of the rules on the same runs and of the points on the
// same seeds is kept; its variance is (G - 1)/G times the sum of the
// squared distances of the G values from their mean, and the interval the
// loss plus and minus Student's t with G - 1 degrees of freedom times its
// square root. docs/sweeps.md derives it.
//
// The table of losses (CSV):
//
//   # psk1207m 1.1.0 sweep, seed 1, ..., decisions quantised,exact, rate ..., losses at 0.001 in dB of EbN0
//   PhaseLevels,decision,reference,decision_db,reference_db,loss_db,loss_db_low,loss_db_high
//   2,quantised,exact,8.95,7.88,1.07,0.98,1.16
//
// a row per value of the other varied fields (none without them) and pair
// of rules, the pairs in the order of the sweep's rules (the first against
// each later one, then the second, ...). A rule that does not cross the
// target leaves its dB empty, and the loss and its interval with it; an
// interval that some left-out group leaves without a crossing, or a point
// with fewer runs than groups, leaves the interval empty.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/run_model.h"
#include "sweep/sweep_table.h"

namespace psk::sweep {

constexpr double DefaultLossTarget = 1e-3;

// A target rate as the command line gives it ("0.001", "1e-3"): a number
// above 0 and below 1, nothing else.
std::optional<double> LossTargetOf(std::string_view text);

// The index in description.Axes of the varied field in dB (EbN0 or
// EsN0), or nothing when none is varied.
std::optional<std::size_t> LossAxisOf(const SweepDescription& description);

struct DecisionLoss {
    std::vector<int> Others;  // the values of the other varied fields, in their order
    model::DecisionRule Decision = model::DecisionRule::Quantised;
    model::DecisionRule Reference = model::DecisionRule::Exact;
    std::optional<double> DecisionAt;   // dB where Decision reaches the target
    std::optional<double> ReferenceAt;  // dB where Reference does
    std::optional<double> Loss;         // DecisionAt - ReferenceAt
    std::optional<double> Low;          // its 95 % interval
    std::optional<double> High;
};

struct LossTable {
    SweepDescription Description;
    double Target = DefaultLossTarget;
    std::vector<DecisionLoss> Losses;
};

// The losses of a sweep of several rules with a dB axis (LossAxisOf), from
// its counts as CountSweep gives them (point p under rule k at
// p * rules + k, with their groups of runs).
LossTable DecisionLosses(const SweepDescription& description,
                         const std::vector<SweepPointCounts>& counts, double target);

// The loss in words, with its sign: "quantised: 1.1 dB (0.9 to 1.3) worse
// than exact", "better than", "within 0.05 dB of"; hundredths of a dB for
// an interval narrower than two tenths; an interval either side of 0 after
// the reference; the target named when it is not 10^-3. Empty when there
// is no loss.
std::string LossInWords(const DecisionLoss& loss, double target);

std::string FormatLossCsv(const LossTable& table);
std::string FormatLossJson(const LossTable& table);

}  // namespace psk::sweep
