// The run from start to end: parameters, model set-up, graphics, the four
// frames, labels, the wait for ENTER, and the exit code.
#pragma once

namespace psk {

// Exit codes of a run.
constexpr int ExitOk = 0;              // complete run, or a parameter-file failure
constexpr int ExitGraphicsFailed = 1;  // the picture could not be opened or stored

// Everything drawn on an open surface, in its order: the static layout, the
// model set-up that follows it (sample angle, cleared correlations), the
// four frames (phase step, synthesis, signal trace, correlation,
// evaluation) and the labels. Expects the start phases laid down.
void DrawRun();

// The whole run. Returns the process exit code.
int RunSequence();

}  // namespace psk
