// Saving a picture under the first free numbered name, PSK1207m-1.png,
// PSK1207m-2.png, ..., never over an existing file.
#pragma once

#include <span>
#include <string>

#include "io/png_file.h"
#include "io/system_error.h"
#include "model/expected.h"
#include "render/surface.h"

namespace psk::io {

// Writes the PNG in `folder` ("" = the current one) as an AtomicFile does
// (nothing shows before it is complete, a killed run leaves nothing) under
// the first name `stem`-N.png that does not exist yet, never over a file.
// Returns that name (with the folder); nothing is left behind on failure.
model::Expected<std::string, model::Problem>
SaveNumberedPicture(const std::string& folder, const std::string& stem,
                    const render::Framebuffer& picture, std::span<const render::PictureText> text);

}  // namespace psk::io
