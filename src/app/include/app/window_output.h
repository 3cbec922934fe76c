// The picture in a window, through the window module (see
// window/window_interface.h), which is loaded only when a window opens.
#pragma once

#include <memory>

#include "app/exploration.h"
#include "app/module_folders.h"
#include "io/module_loader.h"

namespace psk::app {

// The file name of the window module in the program's module folder (see
// io/module_loader.h).
extern const char* const WindowModuleName;

class WindowOutput {
  public:
    WindowOutput();
    ~WindowOutput();

    // Loads the module and opens a hidden window for the picture and its
    // strip. False once the console has said why not: "init error " and
    // its code (InitNoWindowModule when the module or SDL2 cannot be
    // loaded, after a line that says why; InitNoDisplay with the display's
    // name on standard error; the window's own code otherwise).
    bool Open();
    // Shows the exploration's run in the window and lets the user explore
    // it until the run ends; the console says once it is shown. False when
    // it could not be shown (the console says so).
    bool ShowAndExplore(Exploration& exploration);
    void Close();

  private:
    struct Loaded;
    std::unique_ptr<Loaded> loaded_;
};

}  // namespace psk::app
