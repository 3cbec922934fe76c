// Loader of the window module (see window_module.h). The module is loaded
// when the window output opens, so that a module or an SDL2 that cannot be
// loaded is a failed initialise like any other, reported before anything is
// drawn. Where it is looked for: platform/module_loader.h.
#include "display/window_module.h"

#include <string>

#include "display/console.h"
#include "platform/module_loader.h"

namespace psk {

namespace {

constexpr const char* ModuleName = PSK_WINDOW_MODULE_NAME;

// Loads the module and makes its window output; null after writing why not.
PictureOutput* LoadWindowOutput() {
    std::string problem;
    using Factory = decltype(&psk_make_window_output);
    const auto make =
        reinterpret_cast<Factory>(FindModuleSymbol(ModuleName, WindowModuleFactory, problem));
    PictureOutput* window = make != nullptr ? make(WindowModuleVersion) : nullptr;
    if (make != nullptr && window == nullptr)
        problem = std::string(ModuleName) + " is no window module of this program";
    if (window == nullptr) WriteLine(("cannot load the window: " + problem).c_str());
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
