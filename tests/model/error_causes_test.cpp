// Why each error happened: every cause's verdicts against a rerun made
// apart, each the way a user would make it (the fields set otherwise, or
// the noise draws replaced by the one whose term is zero).
#include <memory>
#include <span>

#include <gtest/gtest.h>

#include "model/error_causes.h"
#include "model/run_model.h"

namespace psk::model {
namespace {

// The run's draws, but every noise draw of a frame turned into 5, whose
// noise term is 0: the same symbols without the echo path's noise.
class SilentNoiseDraws final : public DrawSource {
  public:
    explicit SilentNoiseDraws(std::uint32_t seed) : draws_(seed) {}
    int Below(int n) override { return draws_.Below(n); }
    void BelowEach(int n, std::span<int> values) override {
        draws_.BelowEach(n, values);
        if (n == NoiseDrawCount && values.size() == SamplesPerFrame)
            for (int& value : values)
                value = 5;
    }
    void ReceiverNormals(std::span<Real, ReceiverNoiseSamples> values) override {
        draws_.ReceiverNormals(values);
    }
    void ChannelGainsOf(const ChannelSettings& settings, ChannelGains& gains) override {
        draws_.ChannelGainsOf(settings, gains);
    }

  private:
    GeneratorDraws draws_;
};

std::unique_ptr<RunResult> RunOf(const ModelParams& params, DrawSource& draws) {
    auto result = std::make_unique<RunResult>();
    const auto tables = std::make_unique<RunTables>(params);
    ModelState state{};
    RunModel(*tables, draws, state, *result);
    return result;
}

std::unique_ptr<RunResult> RunOf(const ModelParams& params, std::uint32_t seed) {
    GeneratorDraws draws(seed);
    return RunOf(params, draws);
}

struct Case {
    const char* Name;
    ModelParams Params;
    DecisionRule Rule;
};

// Random phases and symbols of eight levels with an echo of gain 3 and
// noise 40, the window before the echo has arrived (WindowStart 3 < 5 + 1);
// one with receiver noise on top, one without noise in the echo path, one
// whose window already follows the echo, one of the exact rule.
ModelParams Echoed(std::int16_t windowStart, std::int16_t noise, std::int16_t ebn0) {
    ModelParams params{3, 1, 8, 1, 0, noise, windowStart, 5, 3, 0};
    params.EbN0Tenths = ebn0;
    return params;
}

const Case Cases[] = {
    {"EarlyWindow", Echoed(3, 40, ReceiverNoiseOff), DecisionRule::Quantised},
    {"ReceiverNoise", Echoed(10, 40, 120), DecisionRule::Quantised},
    {"NoEchoNoise", Echoed(3, 0, 100), DecisionRule::Quantised},
    {"WindowAfterTheEcho", Echoed(6, 60, 110), DecisionRule::Quantised},
    {"Exact", Echoed(2, 40, 130), DecisionRule::Exact},
};

TEST(ErrorCauses, EachCauseMendsWhatItsOwnRerunDecidesRight) {
    // Over all cases, every cause both mends errors and leaves some, so
    // that no check below holds for want of a case.
    int mends[ErrorCauseCount] = {}, leaves[ErrorCauseCount] = {};
    for (const Case& c : Cases) {
        const ErrorCauseRuns runs(c.Params);
        const auto tables = std::make_unique<RunTables>(c.Params);
        auto state = std::make_unique<ModelState>();
        auto scratch = std::make_unique<RunResult>();
        int errors = 0;
        for (std::uint32_t seed = 1; seed <= 40; ++seed) {
            const auto run = RunOf(c.Params, seed);
            ErrorCauses why;
            runs.Explain(seed, *run, c.Rule, *state, *scratch, why);

            ModelParams quiet = c.Params, unechoed = c.Params, late = c.Params;
            quiet.EbN0Tenths = ReceiverNoiseOff;
            unechoed.EchoGain = 0;
            late.WindowStart = static_cast<std::int16_t>(c.Params.EchoDelay + 1);
            SilentNoiseDraws silent(seed);
            const std::unique_ptr<RunResult> reruns[ErrorCauseCount] = {
                RunOf(quiet, seed), RunOf(unechoed, seed), RunOf(c.Params, silent), nullptr,
                RunOf(late, seed)};
            const ModelParams rerunParams[ErrorCauseCount] = {quiet, unechoed, c.Params, c.Params,
                                                              late};
            for (int k = 2; k <= FrameCount; ++k)
                for (int j = 1; j <= SubcarrierCount; ++j) {
                    ASSERT_EQ(why.Erred[k][j], DecisionErred(*tables, *run, c.Rule, k, j));
                    if (!why.Erred[k][j]) {
                        EXPECT_EQ(why.Mended[k][j], 0) << c.Name;
                        continue;
                    }
                    ++errors;
                    for (const ErrorCause cause : AllErrorCauses) {
                        const int i = static_cast<int>(cause);
                        bool right = false;
                        if (!why.Present[i]) {
                            right = false;
                        } else if (cause == ErrorCause::Decision) {
                            right = NearestDecision(*tables, run->Frames[k], run->Frames[k - 1], j)
                                        .Verdict == Decision::Correct;
                        } else {
                            const auto rerunTables = std::make_unique<RunTables>(rerunParams[i]);
                            const Decision verdict =
                                c.Rule == DecisionRule::Quantised
                                    ? reruns[i]->Frames[k].Evaluation.Subcarriers[j].Verdict
                                    : ExactDecision(*rerunTables, reruns[i]->Frames[k],
                                                    reruns[i]->Frames[k - 1], j);
                            right = verdict == Decision::Correct;
                        }
                        EXPECT_EQ((why.Mended[k][j] & CauseBit(cause)) != 0, right)
                            << c.Name << ", seed " << seed << ", frame " << k << ", j " << j
                            << ": " << ErrorCauseName(cause);
                        (right ? mends : leaves)[i] += why.Present[i];
                    }
                }
        }
        EXPECT_GT(errors, 0) << c.Name;
    }
    for (const ErrorCause cause : AllErrorCauses) {
        EXPECT_GT(mends[static_cast<int>(cause)], 0) << ErrorCauseName(cause);
        EXPECT_GT(leaves[static_cast<int>(cause)], 0) << ErrorCauseName(cause);
    }
}

TEST(ErrorCauses, ACauseTheRunDoesNotHaveIsNotPresent) {
    struct Presence {
        ModelParams Params;
        DecisionRule Rule;
        bool Expected[ErrorCauseCount];  // receiver noise, echo, echo noise, decision, window
    };
    const Presence table[] = {
        {Echoed(3, 40, 120), DecisionRule::Quantised, {true, true, true, true, true}},
        {Echoed(6, 40, ReceiverNoiseOff), DecisionRule::Quantised, {false, true, true, true, false}},
        {Echoed(3, 0, 120), DecisionRule::Nearest, {true, true, false, false, true}},
        {ModelParams{3, 1, 8, 1, 0, 40, 3, 5, 0, 0}, DecisionRule::Exact,
         {false, false, false, true, true}},
    };
    for (const Presence& p : table)
        for (const ErrorCause cause : AllErrorCauses)
            EXPECT_EQ(CausePresent(p.Params, p.Rule, cause), p.Expected[static_cast<int>(cause)])
                << ErrorCauseName(cause) << " of case " << (&p - table);
    // Without an error nothing is rerun, and nothing is mended.
    const ModelParams clean{3, 1, 2, 1, 0, 0, 10, 5, 0, 0};
    const ErrorCauseRuns runs(clean);
    const auto run = RunOf(clean, 7);
    auto state = std::make_unique<ModelState>();
    auto scratch = std::make_unique<RunResult>();
    ErrorCauses why;
    runs.Explain(7, *run, DecisionRule::Quantised, *state, *scratch, why);
    for (int k = 2; k <= FrameCount; ++k)
        for (int j = 1; j <= SubcarrierCount; ++j)
            EXPECT_FALSE(why.Erred[k][j] || why.Mended[k][j] != 0);
}

}  // namespace
}  // namespace psk::model
