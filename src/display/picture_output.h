// Picture outputs: where a finished framebuffer goes.
//
// An output is opened when the surface is initialised, shown once when the
// picture is complete, and closed at the end of the run. Two exist: the
// image file PSK1207m.png (always built) and a window (built with SDL2).
// Outputs only present pixels; they never draw.
#pragma once

#include "display/surface.h"

namespace psk {

struct PictureOutput {
    // Returns GraphOk or a negative result code.
    virtual int Open(const char* driverDirectory) = 0;
    // Shows or stores the complete picture, then waits for ENTER.
    // Returns false when the picture could not be shown or stored.
    virtual bool PresentAndWait(const Framebuffer& picture) = 0;
    virtual void Close() = 0;
    virtual ~PictureOutput() = default;
};

// The output for this run: the window when it is built in and a display
// is announced (DISPLAY or WAYLAND_DISPLAY set and not empty), else the image.
PictureOutput& ChoosePictureOutput();

PictureOutput& ImageOutput();
#ifdef PSK_HAVE_WINDOW
PictureOutput& WindowOutput();
#endif

// True when DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool DisplayAnnounced();

}  // namespace psk
