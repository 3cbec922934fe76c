// The console's seam for tests: what only a test needs to point the console
// at its own descriptors and to look at what is waiting. Only tests see this
// folder (psk_io_testing).
#pragma once

namespace psk::io {

// Points the console at other descriptors. Both stay open.
void ConsoleUseDescriptors(int inputFd, int outputFd);

// True while a key (a byte of input) is waiting, or the input has ended.
// Takes nothing out of the input queue.
bool KeyPressed();

}  // namespace psk::io
