// A picture run from start to end: the parameters, the model's run, the
// window or the picture file, the wait for ENTER, and the exit code.
#pragma once

#include "app/command_line.h"

namespace psk::app {

// The picture file of a run that names none, in the current folder.
constexpr const char* DefaultPictureFile = "PSK1207m.png";

// The whole run as the options ask. Returns the process exit code.
int RunPicture(const PictureOptions& options);

}  // namespace psk::app
