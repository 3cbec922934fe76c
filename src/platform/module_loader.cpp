#include "platform/module_loader.h"

#include <climits>

#include <dlfcn.h>
#include <unistd.h>

namespace psk {

namespace {

constexpr const char* BuildTreeModuleFolder = PSK_BUILD_MODULE_DIR;
constexpr const char* InstalledModuleFolder = PSK_INSTALLED_MODULE_DIR;

// The folder of the running program's file, symbolic links resolved; ""
// when it cannot be found out.
std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) return "";
    const std::string file(path, static_cast<std::size_t>(length));
    return file.substr(0, file.rfind('/'));
}

std::string ModulePath(const char* name) {
    const std::string folder = ProgramFolder();
    const std::string inBuildTree = folder + "/" + BuildTreeModuleFolder + "/" + name;
    if (access(inBuildTree.c_str(), F_OK) == 0) return inBuildTree;
    return folder + "/" + InstalledModuleFolder + "/" + name;
}

}  // namespace

// A loaded module stays loaded until the process ends: what it made runs
// its code to the very end, and libraries that it loads keep state of
// their own until exit.
void* FindModuleSymbol(const char* name, const char* symbol, std::string& problem) {
    const std::string path = ModulePath(name);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        problem = dlerror();
        return nullptr;
    }
    void* found = dlsym(module, symbol);
    if (found == nullptr) problem = path + " is no module of this program";
    return found;
}

}  // namespace psk
