// Why each error of a run happened: the same seed run again with one
// cause taken away at a time, and each error named by the causes whose
// removal mends it.
//
//   const ErrorCauseRuns causes(params);       // the reruns' tables, once per parameter set
//   ErrorCauses why;
//   causes.Explain(seed, result, DecisionRule::Quantised, state, scratch, why);
//   // why.Erred[k][j]: the error; bit c of why.Mended[k][j]: cause c mends it
//
// The causes, each taken away from the run as it was:
// - the receiver noise: the run without it (its normals come from a
//   generator of their own, so every other draw stays);
// - the echo: EchoGain 0 (the echo path's noise draws are still taken);
// - the echo path's noise: every noise term 0 with its draws still taken.
//   Not the run of NoiseLevel 0, which takes no noise draws and so sends
//   other symbols: the noise and the symbols share one generator;
// - the decision: the nearest one in place of the run's rule, on the same
//   run;
// - the window: WindowStart = EchoDelay + 1, after the echo has arrived.
// A cause the run does not have (no receiver noise, no echo, no echo
// noise, the nearest decision already, the window already there) is not
// present, and its removal mends nothing.
#pragma once

#include <cstdint>
#include <memory>

#include "model/model.h"
#include "model/parameters.h"
#include "model/run_model.h"
#include "model/run_tables.h"

namespace psk::model {

enum class ErrorCause : std::uint8_t { ReceiverNoise, Echo, EchoNoise, Decision, Window };
constexpr int ErrorCauseCount = 5;
constexpr ErrorCause AllErrorCauses[ErrorCauseCount] = {
    ErrorCause::ReceiverNoise, ErrorCause::Echo, ErrorCause::EchoNoise, ErrorCause::Decision,
    ErrorCause::Window};

constexpr std::uint8_t CauseBit(ErrorCause cause) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(cause));
}

// In words, as the user reads them: "receiver noise", "echo", "echo-path
// noise", "decision rule", "window start".
const char* ErrorCauseName(ErrorCause cause);
// In a table's column names: "receiver_noise", "echo", "echo_noise",
// "decision", "window".
const char* ErrorCauseKey(ErrorCause cause);

// Whether a run of `params` decided under `rule` has the cause at all.
bool CausePresent(const ModelParams& params, DecisionRule rule, ErrorCause cause);

// Of one run: which decisions erred under its rule (frames 2..4, every
// subcarrier, as the picture marks them for the quantised rule), and for
// each error the causes whose removal mends it.
struct ErrorCauses {
    bool Present[ErrorCauseCount] = {};
    bool Erred[FrameCount + 1][SubcarrierCount + 1] = {};
    std::uint8_t Mended[FrameCount + 1][SubcarrierCount + 1] = {};
};

// Whether decision (k, j) of `result`, a run with `tables`, is wrong under
// `rule` (not merely undecided).
bool DecisionErred(const RunTables& tables, const RunResult& result, DecisionRule rule, int k,
                   int j);

// The tables of a parameter set's reruns, each with one cause taken away,
// made once; Explain allocates nothing.
class ErrorCauseRuns {
  public:
    explicit ErrorCauseRuns(const ModelParams& params);
    ~ErrorCauseRuns();

    const ModelParams& Params() const { return params_; }

    // Explains `result`, the run of `seed` with these parameters, under
    // `rule`, with `state` and `scratch` as the reruns' room. A rerun is
    // made only when the run has an error.
    void Explain(std::uint32_t seed, const RunResult& result, DecisionRule rule, ModelState& state,
                 RunResult& scratch, ErrorCauses& causes) const;

  private:
    ModelParams params_;
    std::unique_ptr<const RunTables> base_;
    // The reruns' tables, by cause; none for the decision, which decides
    // the run itself again, and none for a cause the run does not have.
    std::unique_ptr<const RunTables> reruns_[ErrorCauseCount];
};

}  // namespace psk::model
