// The program's exit codes, and the codes that its "init error" line shows,
// in one place.
#pragma once

namespace psk::app {

// A complete run: the picture shown or written, the table written, help or
// version shown.
constexpr int ExitOk = 0;
// The run could not be completed: the parameter file is missing,
// unreadable or holds a bad value; the picture or the plot could not be
// opened or stored; the table could not be written; threads could not be
// started.
constexpr int ExitFailed = 1;
// Bad input: a command line that cannot be understood, sweep options that
// make no sweep, tables that merge into no sweep.
constexpr int ExitBadInput = 2;

// Why the picture could not be opened: the number after "init error ".
constexpr int InitNoDisplay = -2;         // a display is announced but cannot be reached
constexpr int InitFileNotCreated = -3;    // the picture file cannot be created
constexpr int InitNoWindow = -4;          // the window cannot be created
constexpr int InitNoWindowModule = -5;    // the window module or SDL2 cannot be loaded

}  // namespace psk::app
