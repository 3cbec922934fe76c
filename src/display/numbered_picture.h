// Saving a picture under the first free numbered name, PSK1207m-1.png,
// PSK1207m-2.png, ..., never over an existing file.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "display/picture_output.h"
#include "display/surface.h"

namespace psk {

// Writes the PNG to a temporary file in `folder` ("" = the current one),
// then links it under the first name `stem`-N.png that does not exist yet.
// Returns that name (with the folder), or nothing when it failed; nothing
// is left behind then.
std::optional<std::string> SaveNumberedPicture(const std::string& folder, const std::string& stem,
                                               const Framebuffer& picture,
                                               std::span<const PictureText> text);

}  // namespace psk
