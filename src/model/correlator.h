// Receiver front end: correlation of the window with every subcarrier
// harmonic, compensated for the phase each harmonic drifts between frames.
#pragma once

namespace psk {

// Every entry of CorrC and CorrS (h = 1..36, k = 1..4) becomes 0.
void ClearCorrelations();

// CorrC[h][k] and CorrS[h][k] for the odd harmonics h = 7..29 of frame k;
// every other entry is left untouched.
void CorrelateFrame(int k);

}  // namespace psk
