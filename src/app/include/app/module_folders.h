// The folders the program loads its modules from (the window, the
// figures): defined by each program file (src/app/module_folders.cpp, with
// the folders CMake fixed for it), not by the app library.
#pragma once

#include "io/module_loader.h"

namespace psk::app {

extern const io::ModuleFolders ProgramModuleFolders;

}  // namespace psk::app
