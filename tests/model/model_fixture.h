// Shared set-up of the model tests: a clean channel with all twelve
// subcarriers, a fresh model state and a draw source that logs its draws.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "model/model.h"
#include "model/parameters.h"
#include "model/run_tables.h"
#include "support/scripted_draws.h"

namespace psk::testing {

// PhaseMode 0, no frame modulation, 4 levels, fixed steps, all subcarriers,
// no noise, window from sample 10, echo delay 5 with gain 0.
inline model::ModelParams CleanChannel() {
    return model::ModelParams{0, 0, 4, 0, 0, 0, 10, 5, 0, 0};
}

class ModelTest : public ::testing::Test {
  protected:
    // The tables of the parameters as they stand now.
    std::unique_ptr<model::RunTables> Tables() const {
        return std::make_unique<model::RunTables>(Params);
    }

    model::ModelParams Params = CleanChannel();
    model::ModelState Model{};
    ScriptedDraws Draws;
};

// Angle of the fundamental at sample s of frame k, from the sample count,
// reduced into 0..2pi: the reference for the angle that runs on by addition.
inline model::Real StreamAngle(int k, int s) {
    const int n = ((k - 1) * model::SamplesPerFrame + s - 1) % model::PeriodSamples;
    return n * model::SampleStep;
}

}  // namespace psk::testing
