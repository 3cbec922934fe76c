// A picture's palette indices as the colours it shows, for the outputs
// that take colours rather than indices: the browser's canvas (RGBA
// bytes) and the window (32-bit ARGB words). Entry 0 shows the picture's
// background colour, as everywhere.
#pragma once

#include <array>
#include <cstdint>

#include "render/surface.h"

namespace psk::session {

// The colours of a picture's sixteen palette indices.
std::array<render::Rgb, render::ColourCount> ShownPalette(const render::Framebuffer& picture);

// An opaque colour as the window's pixel format: 0xAARRGGBB.
std::uint32_t Argb(const render::Rgb& colour);

// The top `rows` rows of `picture` (at most ScreenHeight), row after row,
// ScreenWidth pixels each: four bytes R, G, B, 255 per pixel, or one ARGB
// word per pixel.
void PictureToRgba(const render::Framebuffer& picture, int rows, std::uint8_t* out);
void PictureToArgb(const render::Framebuffer& picture, int rows, std::uint32_t* out);

}  // namespace psk::session
