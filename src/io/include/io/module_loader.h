// Loading the program's own modules: libraries built with the program that
// it loads only when a run needs them (the window), so that a run without
// them never loads what lies behind them.
//
// A module is looked for relative to the program's own file, never on a
// search path: first in lib/psk1207m beside the program (the build tree),
// then where an install puts it (../lib/psk1207m from the program's folder,
// as configured). Only a missing file makes the search go on; a module that
// is there but cannot be loaded is the answer. When the program's own file
// cannot be found out (no /proc), no module is loaded.
#pragma once

#include <string>

#include "model/expected.h"

namespace psk {

// The named symbol of the module `name` (a file name such as
// "psk1207m-window.so"), loaded once and kept until the process ends.
// Otherwise why it cannot be had, in a few words.
Expected<void*, std::string> FindModuleSymbol(const char* name, const char* symbol);

}  // namespace psk
