// Loader of the window module (see window_module.h). The module is loaded
// when the window output opens, so that a module or an SDL2 that cannot be
// loaded is a failed initialise like any other, reported before anything is
// drawn.
//
// The module is looked for relative to the program's own file, never on a
// search path: first in lib/psk1207m beside the program (the build tree),
// then where an install puts it (../lib/psk1207m from the program's folder,
// as configured). Only a missing file makes the search go on; a module that
// is there but cannot be loaded is the answer.
#include "display/window_module.h"

#include <climits>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

#include "display/console.h"

namespace psk {

namespace {

constexpr const char* ModuleName = PSK_WINDOW_MODULE_NAME;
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

std::string ModulePath() {
    const std::string folder = ProgramFolder();
    const std::string inBuildTree = folder + "/" + BuildTreeModuleFolder + "/" + ModuleName;
    if (access(inBuildTree.c_str(), F_OK) == 0) return inBuildTree;
    return folder + "/" + InstalledModuleFolder + "/" + ModuleName;
}

// Loads the module and makes its window output; null after writing why not.
// A loaded module stays loaded until the process ends: the output it made
// runs the module's code to its very end, and libraries that SDL loads keep
// state of their own until exit.
PictureOutput* LoadWindowOutput() {
    const std::string path = ModulePath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        WriteLine(("cannot load the window: " + std::string(dlerror())).c_str());
        return nullptr;
    }
    using Factory = decltype(&psk_make_window_output);
    const auto make = reinterpret_cast<Factory>(dlsym(module, WindowModuleFactory));
    PictureOutput* window = make != nullptr ? make(WindowModuleVersion) : nullptr;
    if (window == nullptr)
        WriteLine(
            ("cannot load the window: " + path + " is no window module of this program").c_str());
    return window;
}

// The window output as the program sees it: loads the module on the first
// Open and hands every call to the output the module made.
class ModuleWindowOutput final : public PictureOutput {
  public:
    int Open(const std::string& picturePath) override {
        if (Window == nullptr) Window.reset(LoadWindowOutput());
        if (Window == nullptr) return OutputNoWindowModule;
        return Window->Open(picturePath);
    }

    bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText> text) override {
        return Window != nullptr && Window->PresentAndWait(picture, text);
    }

    // A window takes keys, loaded yet or not.
    bool TakesKeys() const override { return true; }

    bool PresentAndExplore(ExplorablePicture& picture) override {
        return Window != nullptr && Window->PresentAndExplore(picture);
    }

    void Close() override {
        if (Window != nullptr) Window->Close();
    }

  private:
    std::unique_ptr<PictureOutput> Window;
};

}  // namespace

std::unique_ptr<PictureOutput> MakeWindowOutput() {
    return std::make_unique<ModuleWindowOutput>();
}

}  // namespace psk
