// Loading the program's own modules: libraries built with the program that
// it loads only when a run needs them (the window, the command-line
// parser), so that a run without them never loads what lies behind them.
//
// A module is looked for relative to the program's own file, never on a
// search path: first in lib/psk1207m beside the program (the build tree),
// then where an install puts it (../lib/psk1207m from the program's folder,
// as configured). Only a missing file makes the search go on; a module that
// is there but cannot be loaded is the answer.
//
// The program and its modules are built together, from one source tree,
// with one compiler; each module's factory takes a version number that
// guards against a module left behind by another build. Each has its own
// copy of the C++ runtime: no exception may cross between them, and an
// object is deleted by the side that made it.
#pragma once

#include <string>

namespace psk {

// The named symbol of the module `name` (a file name such as
// "psk1207m-window.so"), loaded once and kept until the process ends. Null
// when it cannot be loaded or lacks the symbol; `problem` then says why.
void* FindModuleSymbol(const char* name, const char* symbol, std::string& problem);

}  // namespace psk
