// The folders this program file loads its modules from, compiled into each
// program with the folders CMake fixed for it (psk_add_program).
#include "app/module_folders.h"

namespace psk::app {

const io::ModuleFolders ProgramModuleFolders{PSK_BUILD_PROGRAM, PSK_BUILD_MODULE_FOLDER,
                                             PSK_INSTALLED_MODULE_FOLDER};

}  // namespace psk::app
