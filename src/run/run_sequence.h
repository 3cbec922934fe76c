// The run from start to end: parameters, model set-up, graphics, the four
// frames, labels, the wait for ENTER, and the exit code.
#pragma once

namespace psk {

// Exit codes of a run.
constexpr int ExitOk = 0;           // complete run, or a parameter-file failure
constexpr int ExitGraphicsFailed = 1;  // the graphics surface could not be opened

// Steps of a frame loop, without graphics set-up or waits: model set-up
// (start phases, sample angle, cleared correlations) is not included.
void RunFrames();

// The whole run. Returns the process exit code.
int RunSequence();

}  // namespace psk
