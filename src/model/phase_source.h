// Subcarrier phase source: the start pattern of the twelve subcarrier
// phases and the differential PSK step applied at the start of every frame.
#pragma once

namespace psk {

// Lays down CarrierPhase[1..12] from PhaseMode; PhaseIncrement stays zero.
// Draws twelve RandomBelow(10) for PhaseMode 3, nothing otherwise.
void InitCarrierPhases();

// Advances subcarrier j (1..12) by one DPSK step of 2pi/M granularity and
// records the unwrapped step in PhaseIncrement[j]. Draws one RandomBelow(31)
// when RandomSymbols is 1.
void StepCarrierPhase(int j);

}  // namespace psk
