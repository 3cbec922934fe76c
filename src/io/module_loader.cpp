#include "io/module_loader.h"

#include <cerrno>
#include <climits>
#include <cstring>

#include <dlfcn.h>
#include <unistd.h>

#include "io/system_facts.h"

namespace psk {

namespace {

constexpr const char* BuildTreeModuleFolder = PSK_BUILD_MODULE_DIR;
constexpr const char* InstalledModuleFolder = PSK_INSTALLED_MODULE_DIR;

}  // namespace

// A loaded module stays loaded until the process ends: what it made runs
// its code to the very end, and libraries that it loads keep state of
// their own until exit.
Expected<void*, std::string> FindModuleSymbol(const char* name, const char* symbol) {
    const auto folder = ProgramFolder();
    if (!folder) return Unexpected(folder.error());
    std::string path = *folder + "/" + BuildTreeModuleFolder + "/" + name;
    if (access(path.c_str(), F_OK) != 0) path = *folder + "/" + InstalledModuleFolder + "/" + name;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return Unexpected(std::string(dlerror()));
    void* found = dlsym(module, symbol);
    if (found == nullptr) return Unexpected(path + " is no module of this program");
    return found;
}

}  // namespace psk
