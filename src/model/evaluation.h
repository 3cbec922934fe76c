// Decision stage: spectrum points, cosine and sine of the measured phase
// difference, phase-plane points and error marks of frame k.
#pragma once

namespace psk {

// Draws the twelve spectrum points of frame k and, from k = 2 on, the
// comparison with frame k - 1. Writes no model state.
void EvaluateFrame(int k);

}  // namespace psk
