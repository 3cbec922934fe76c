// The picture as a 4-bit palette PNG: 16 palette entries, the VGA palette
// with entry 0 in the background colour, two pixels to a byte, and the
// picture's text entries as uncompressed tEXt chunks.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "io/system_error.h"
#include "model/expected.h"
#include "model/problem.h"
#include "render/picture_text.h"
#include "render/surface.h"

namespace psk::io {

// Writes the whole PNG to `file`. EIO when libpng failed (a text entry that
// no tEXt chunk can hold, say); the caller still owns and closes the file,
// and checks its own write errors.
model::Expected<void, model::Problem> WritePng(std::FILE* file, const render::Framebuffer& picture,
                                               std::span<const render::PictureText> text);

// The same PNG as bytes in memory. Fails as the encoding did, or with the
// errno of a memory stream that could not be made.
model::Expected<std::string, model::Problem> PngBytes(const render::Framebuffer& picture,
                                                      std::span<const render::PictureText> text);

// The same PNG, made whole in memory and then written to the descriptor
// `fd` (standard output in a pipeline), waiting while a non-blocking one is
// full. Fails as the encoding or the write did.
model::Expected<void, model::Problem>
WritePngToDescriptor(int fd, const render::Framebuffer& picture,
                     std::span<const render::PictureText> text);

// The largest PNG whose text entries ReadPngText reads: far above any
// picture of the program (some tens of kB).
constexpr std::size_t MaxPngFileBytes = std::size_t{16} << 20;

// The text entries (tEXt, zTXt and iTXt chunks, before the image data or
// after it) of the PNG held in `bytes`, in file order; the image is read
// and dropped. A BadInput Problem when the bytes are no PNG ("not a PNG
// file"), or one that libpng cannot read whole ("a damaged PNG file"), or
// one larger than 2048 x 2048 pixels, or with more text than a picture
// holds (over 100 text chunks, or one of over 256 KiB).
model::Expected<std::vector<render::PictureText>, model::Problem>
ReadPngText(std::string_view bytes);

}  // namespace psk::io
