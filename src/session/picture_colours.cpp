#include "session/picture_colours.h"

namespace psk::session {

using render::ColourCount;
using render::Rgb;

std::array<Rgb, ColourCount> ShownPalette(const render::Framebuffer& picture) {
    std::array<Rgb, ColourCount> colours;
    for (int i = 0; i < ColourCount; ++i)
        colours[i] = render::PaletteColour(picture, i);
    return colours;
}

std::uint32_t Argb(const Rgb& colour) {
    return 0xFF000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 |
           std::uint32_t{colour.b};
}

// Both loops look a pixel's colour up in the sixteen of the palette, worked
// out once: they run for every pixel of every frame the page or the window
// shows.
void PictureToRgba(const render::Framebuffer& picture, int rows, std::uint8_t* out) {
    const std::array<Rgb, ColourCount> colours = ShownPalette(picture);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < render::ScreenWidth; ++x) {
            const Rgb& colour = colours[picture.Pixels[y][x]];
            out[0] = colour.r;
            out[1] = colour.g;
            out[2] = colour.b;
            out[3] = 255;
            out += 4;
        }
    }
}

void PictureToArgb(const render::Framebuffer& picture, int rows, std::uint32_t* out) {
    const std::array<Rgb, ColourCount> colours = ShownPalette(picture);
    std::uint32_t words[ColourCount];
    for (int i = 0; i < ColourCount; ++i)
        words[i] = Argb(colours[i]);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < render::ScreenWidth; ++x)
            *out++ = words[picture.Pixels[y][x]];
}

}  // namespace psk::session
