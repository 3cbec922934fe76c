/*
 * Chooses the picture output from the build option and environment variables alone, without
 * contacting a display.
 */
#include "display/picture_output.h"

#include <cstdlib>

namespace psk {

namespace {

bool VariableSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool DisplayAnnounced() {
    return VariableSet("DISPLAY") || VariableSet("WAYLAND_DISPLAY");
}

std::unique_ptr<PictureOutput> ChoosePictureOutput() {
#ifdef PSK_HAVE_WINDOW
    // A display that is announced but unreachable still selects the window; nothing here falls
    // back to the image.
    if (DisplayAnnounced()) return MakeWindowOutput();
#endif
    return MakeImageOutput();
}

}  // namespace psk
