// The model's seam for tests: the picture's decisions of a run counted
// directly, the reference that the sweep's tallies and the benchmarks are
// checked against. Only tests and benchmarks see this folder
// (psk_model_testing).
#pragma once

#include "model/run_model.h"

namespace psk::model {

// Counts of the decisions of frames 2..4 over all twelve subcarriers.
struct DecisionCounts {
    int Errors;
    int Correct;
    int Undecided;
};

inline DecisionCounts CountDecisions(const RunResult& result) {
    // A tally indexed by the decision: a benchmark counts every run, and
    // the decisions follow no pattern a branch could learn.
    int tally[3] = {};
    static_assert(static_cast<int>(Decision::None) == 0 &&
                  static_cast<int>(Decision::Correct) == 1 &&
                  static_cast<int>(Decision::Error) == 2);
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            ++tally[static_cast<int>(result.Frames[k].Evaluation.Subcarriers[j].Verdict)];
    return {tally[2], tally[1], tally[0]};
}

}  // namespace psk::model
