// Subcarrier phase source: the start pattern of the twelve subcarrier
// phases and the differential PSK step applied at the start of every frame.
#pragma once

#include "model/draws.h"
#include "model/model.h"
#include "model/parameters.h"
#include "model/run_tables.h"

namespace psk::model {

// Lays down state.CarrierPhase[1..12] from PhaseMode; PhaseIncrement is
// left as it is (zero in a fresh state). Draws twelve Below(10) for
// PhaseMode 3, nothing otherwise.
void InitCarrierPhases(const ModelParams& params, DrawSource& draws, ModelState& state);

// The step of symbol draw r (0..30) for M = levels phase levels, a whole
// multiple of 2pi/M, and the fixed step 2pi/M sent without random symbols.
Real SymbolStep(int levels, int draw);
Real FixedStep(int levels);

// Advances subcarrier j (1..12) by one DPSK step, taken from the steps in
// `tables`, and records the unwrapped step in state.PhaseIncrement[j].
// Draws one Below(31) when RandomSymbols is 1.
void StepCarrierPhase(int j, const RunTables& tables, DrawSource& draws, ModelState& state);
// StepCarrierPhase for j = 1..12 in turn.
void StepCarrierPhases(const RunTables& tables, DrawSource& draws, ModelState& state);

}  // namespace psk::model
