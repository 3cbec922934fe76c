// Why each error of a run happened, as the front ends show it: the run's
// errors (the picture's marks, or another rule's wrong decisions) with the
// causes whose removal mends each (model/error_causes.h), where their
// marks stand, and the answer in words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/error_causes.h"

namespace psk::session {

using model::ErrorCause;
using model::ErrorCauseCount;

struct ExplainedError {
    int Frame;       // 2..4
    int Subcarrier;  // j = 1..12
    int Harmonic;
    // The mark's pixel in the picture (screen coordinates).
    int X, Y;
    std::uint8_t Mended;  // CauseBit of each cause whose removal mends it
};

struct ErrorExplanation {
    model::DecisionRule Rule = model::DecisionRule::Quantised;  // whose errors these are
    bool Present[ErrorCauseCount] = {};
    std::vector<ExplainedError> Errors;

    // How many of the errors `cause`'s removal mends.
    int MendedBy(ErrorCause cause) const;
};

// The explanation of `why`, a run's ErrorCauses under `rule`, in the order
// of the picture's marks: frame by frame, harmonic by harmonic.
ErrorExplanation ExplanationOf(const model::ErrorCauses& why,
                               model::DecisionRule rule = model::DecisionRule::Quantised);

// What taking the cause away means for these parameters, in words:
// "receiver noise off", "echo off (EchoGain 0)", "echo-path noise 0 (its
// draws kept)", "nearest decision in place of the quantised" (of `rule`),
// "window at EchoDelay + 1 = 6".
std::string CauseRemovalText(ErrorCause cause, const model::ModelParams& params,
                             model::DecisionRule rule = model::DecisionRule::Quantised);

// One line of at most 78 characters, for the window's status strip and
// the console: how many errors each removal mends, "5 errors, mended:
// rx noise=2 echo=5 echo noise=1 nearest=0 start 6=3" ("-" for a cause the
// run does not have), or "no errors to explain".
std::string ExplanationLine(const ErrorExplanation& explanation, const model::ModelParams& params);

// The whole answer, a line each: per cause how many errors its removal
// mends (or that the run does not have it), then per error its frame,
// harmonic and the removals that mend it ("mended by no echo, the later
// window"; "no one removal mends it").
std::string ExplanationText(const ErrorExplanation& explanation, const model::ModelParams& params);

}  // namespace psk::session
