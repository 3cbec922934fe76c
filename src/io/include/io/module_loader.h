// Loading the program's own modules: libraries built with the program that
// it loads only when a run needs them (the window, psk1207m-window.so, and
// the sweep's figures, psk1207m-figure.so), so that a run without them
// never loads what lies behind them (SDL2, cairo).
//
// A module is loaded only from a folder fixed when the program is built,
// never from a search path or a folder found relative to the program: a
// copy of the program in a folder that others may write beside must not
// run their code. The program in the build tree uses the build tree's
// folder; any other file of the program (an install, a copy) the absolute
// folder the install puts the modules in.
//
// Before anything of a module runs, its path is walked from the root: the
// module's file and every folder passed on the way (symbolic links
// followed, and the folders that hold them) must belong to root or the
// program file's owner and must not be writable by anyone else (a group
// counts as the owner's when it is the owner's private group). A folder
// that others may write but that has its sticky bit set (such as /tmp)
// counts when the entry taken in it belongs to root or the owner, since
// nobody else may then rename or remove that entry. The module must be a
// regular file (a fifo would block the load) and hold every segment its
// ELF header promises (the loader maps them, and a file cut short would
// end the process with SIGBUS on the first access beyond its end).
#pragma once

#include <string>

#include <sys/types.h>

#include "model/problem.h"

namespace psk::io {

// Where a program's modules are, fixed when it is built; all absolute.
struct ModuleFolders {
    const char* BuildTreeProgram;  // the program's file in the build tree
    const char* BuildTreeFolder;   // the modules' folder for that program
    const char* InstalledFolder;   // the modules' folder for every other file of it
};

// The running program's file: its owner, and the folder of `folders` it
// loads modules from. Otherwise why the program's own file cannot be found.
struct ProgramModules {
    std::string Folder;
    uid_t Owner;
};
model::Expected<ProgramModules, model::Problem> ModulesOfProgram(const ModuleFolders& folders);

// The real path of the module file at the absolute `path` when it may be
// loaded for a program whose file belongs to `owner` (see above).
// Otherwise one line saying why not, naming the path or folder at fault.
model::Expected<std::string, model::Problem> CheckModuleFile(const std::string& path, uid_t owner);

// The named symbol of the module `name` (a file name such as
// "psk1207m-window.so" or "psk1207m-figure.so") in the program's folder of `folders`, loaded once
// and kept until the process ends. Otherwise why it cannot be had, in one
// line.
model::Expected<void*, model::Problem> FindModuleSymbol(const ModuleFolders& folders,
                                                        const char* name, const char* symbol);

}  // namespace psk::io
