#include "session/picture_colours.h"

#include <cstring>

namespace psk {

namespace {

// Every pixel through the picture's palette, packed once per index and
// handed to `store` in order.
template <class Pack, class Store>
void Convert(const Framebuffer& picture, int rows, Pack pack, Store store) {
    const std::array<Rgb, ColourCount> colours = ShownPalette(picture);
    decltype(pack(colours[0])) packed[ColourCount];
    for (int i = 0; i < ColourCount; ++i)
        packed[i] = pack(colours[i]);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            store(packed[picture.Pixels[y][x]]);
}

}  // namespace

std::array<Rgb, ColourCount> ShownPalette(const Framebuffer& picture) {
    std::array<Rgb, ColourCount> colours;
    for (int i = 0; i < ColourCount; ++i)
        colours[i] = PaletteColour(picture, i);
    return colours;
}

std::uint32_t Argb(const Rgb& colour) {
    return 0xFF000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 |
           std::uint32_t{colour.b};
}

void PictureToRgba(const Framebuffer& picture, int rows, std::uint8_t* out) {
    using Bytes = std::array<std::uint8_t, 4>;
    Convert(
        picture, rows, [](const Rgb& colour) { return Bytes{colour.r, colour.g, colour.b, 255}; },
        [&out](const Bytes& bytes) {
            std::memcpy(out, bytes.data(), bytes.size());
            out += bytes.size();
        });
}

void PictureToArgb(const Framebuffer& picture, int rows, std::uint32_t* out) {
    Convert(picture, rows, Argb, [&out](std::uint32_t word) { *out++ = word; });
}

}  // namespace psk
