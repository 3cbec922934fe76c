// Saving a picture under the first free numbered name, PSK1207m-1.png,
// PSK1207m-2.png, ..., never over an existing file.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "display/picture_output.h"
#include "display/surface.h"

namespace psk {

// Writes the PNG in `folder` ("" = the current one) as a PictureFile does
// (nothing shows before it is complete, a killed run leaves nothing) under
// the first name `stem`-N.png that does not exist yet, never over a file.
// Returns that name (with the folder), or nothing when it failed; nothing
// is left behind then.
std::optional<std::string> SaveNumberedPicture(const std::string& folder, const std::string& stem,
                                               const Framebuffer& picture,
                                               std::span<const PictureText> text);

}  // namespace psk
