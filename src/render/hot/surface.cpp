#include "render/surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "render/font8x8.h"

namespace psk::render {

const Rgb VgaPalette[ColourCount] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

constexpr int InitialPenColour = 15;

// Keeps every stored value a valid palette index, whatever the caller passes.
int PaletteIndex(int colour) {
    return colour & (ColourCount - 1);
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

}  // namespace

void Surface::Reset() {
    std::memset(picture_.Pixels, 0, sizeof picture_.Pixels);
    picture_.Background = 0;
    clipLeft_ = 0;
    clipTop_ = 0;
    clipRight_ = ScreenWidth - 1;
    clipBottom_ = ScreenHeight - 1;
    clipping_ = false;
    pen_ = InitialPenColour;
    cursorX_ = 0;
    cursorY_ = 0;
}

bool Surface::InClip(int x, int y) const {
    return x >= clipLeft_ && x <= clipRight_ && y >= clipTop_ && y <= clipBottom_;
}

// The single place where drawing reaches the pixels: coordinates relative
// to the clip rectangle in, clipped to it when clipping is on, and always
// to the screen.
void Surface::Plot(int x, int y, int colour) {
    const int sx = x + clipLeft_;
    const int sy = y + clipTop_;
    if (clipping_ && !InClip(sx, sy)) return;
    if (!OnScreen(sx, sy)) return;
    picture_.Pixels[sy][sx] = static_cast<std::uint8_t>(PaletteIndex(colour));
}

void Surface::SetBackground(int colour) {
    picture_.Background = PaletteIndex(colour);
}

void Surface::SetClipRectangle(int x1, int y1, int x2, int y2) {
    clipLeft_ = x1;
    clipTop_ = y1;
    clipRight_ = x2;
    clipBottom_ = y2;
    clipping_ = true;
    // A position relative to the old rectangle means nothing in the new one.
    SetPosition(0, 0);
}

void Surface::ClearClipRectangle() {
    // The part of the rectangle on the screen, a row at a time: clearing it
    // pixel by pixel through Plot would cost more than the model's whole run.
    const int left = std::max(clipLeft_, 0);
    const int right = std::min(clipRight_, ScreenWidth - 1);
    const int top = std::max(clipTop_, 0);
    const int bottom = std::min(clipBottom_, ScreenHeight - 1);
    for (int y = top; y <= bottom && left <= right; ++y)
        std::fill(&picture_.Pixels[y][left], &picture_.Pixels[y][right] + 1, std::uint8_t{0});
    SetPosition(0, 0);
}

void Surface::DrawRectangle(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

void Surface::PutPixel(int x, int y, int colour) {
    Plot(x, y, colour);
}

void Surface::DrawLine(int x1, int y1, int x2, int y2) {
    const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
    // Always walk from the end with the smaller coordinate along the major
    // axis, so that (a, b) and (b, a) make the same decisions and pixels.
    if (steep ? y1 > y2 : x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    int x = x1;
    int y = y1;
    int& along = steep ? y : x;
    int& across = steep ? x : y;
    const int major = steep ? y2 - y1 : x2 - x1;
    const int minor = std::abs(steep ? x2 - x1 : y2 - y1);
    const int acrossStep = (steep ? x2 >= x1 : y2 >= y1) ? 1 : -1;
    // Twice the ideal line's distance past the midpoint between the two
    // candidate pixels, in units of 1 / major: once positive, step across;
    // an exact midpoint (0) keeps to the start's side.
    int error = 2 * minor - major;
    for (int i = 0; i <= major; ++i) {
        Plot(x, y, pen_);
        if (error > 0) {
            across += acrossStep;
            error -= 2 * major;
        }
        error += 2 * minor;
        ++along;
    }
}

void Surface::DrawCircle(int x, int y, int radius) {
    int dx = 0;
    int dy = radius;
    int decision = 1 - radius;
    while (dx <= dy) {
        // One point of the octant from the top going right, mirrored into all eight.
        const std::pair<int, int> offsets[] = {{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy},
                                               {dy, dx}, {-dy, dx}, {dy, -dx}, {-dy, -dx}};
        for (const auto& [ox, oy] : offsets)
            Plot(x + ox, y + oy, pen_);
        ++dx;
        if (decision < 0) {
            decision += 2 * dx + 1;
        } else {
            --dy;
            decision += 2 * (dx - dy) + 1;
        }
    }
}

void Surface::SetPenColour(int colour) {
    pen_ = PaletteIndex(colour);
}

void Surface::SetPosition(int x, int y) {
    cursorX_ = x;
    cursorY_ = y;
}

void Surface::DrawText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const int code = static_cast<unsigned char>(*c);
        // Characters without a glyph still take their place in the line.
        if (code >= FontFirstChar && code <= FontLastChar) {
            const std::uint8_t(&glyph)[FontGlyphSize] = Font8x8[code - FontFirstChar];
            for (int row = 0; row < FontGlyphSize; ++row) {
                for (int column = 0; column < FontGlyphSize; ++column) {
                    // Only set bits are drawn, so text lies on whatever is beneath it.
                    if (glyph[row] & (0x80 >> column))
                        Plot(cursorX_ + column, cursorY_ + row, pen_);
                }
            }
        }
        cursorX_ += FontGlyphSize;
    }
}

void Surface::DrawTextAt(int x, int y, const char* text) {
    SetPosition(x, y);
    DrawText(text);
}

int Surface::ScreenPixel(int x, int y) const {
    return OnScreen(x, y) ? picture_.Pixels[y][x] : -1;
}

int Surface::ClipPixel(int x, int y) const {
    return ScreenPixel(x + clipLeft_, y + clipTop_);
}

}  // namespace psk::render
