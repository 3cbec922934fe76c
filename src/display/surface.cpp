#include "display/surface.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "display/font8x8.h"
#include "display/picture_output.h"

namespace psk {

const Rgb VgaPalette[ColourCount] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

Framebuffer Surface;
int Result = GraphNotOpened;
PictureOutput* Output = nullptr;  // null while no output is open

constexpr int InitialColour = 15;

// Keeps every stored value a valid palette index, whatever the caller passes.
int PaletteIndex(int colour) {
    return colour & (ColourCount - 1);
}

bool OnScreen(int x, int y) {
    return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight;
}

bool InViewport(int x, int y) {
    return x >= Surface.ViewLeft && x <= Surface.ViewRight && y >= Surface.ViewTop &&
           y <= Surface.ViewBottom;
}

// The single place where drawing reaches the pixels: viewport coordinates in,
// clipped to the viewport when clipping is on, and always to the screen.
void Plot(int x, int y, int colour) {
    const int sx = x + Surface.ViewLeft;
    const int sy = y + Surface.ViewTop;
    if (Surface.Clip && !InViewport(sx, sy)) return;
    if (!OnScreen(sx, sy)) return;
    Surface.Pixels[sy][sx] = static_cast<std::uint8_t>(PaletteIndex(colour));
}

void ResetSurface() {
    std::memset(Surface.Pixels, 0, sizeof Surface.Pixels);
    Surface.Background = 0;
    Surface.ViewLeft = 0;
    Surface.ViewTop = 0;
    Surface.ViewRight = ScreenWidth - 1;
    Surface.ViewBottom = ScreenHeight - 1;
    Surface.Clip = false;
    Surface.Colour = InitialColour;
    Surface.CursorX = 0;
    Surface.CursorY = 0;
}

void DrawGlyph(int x, int y, const std::uint8_t (&glyph)[FontGlyphSize]) {
    for (int row = 0; row < FontGlyphSize; ++row) {
        for (int column = 0; column < FontGlyphSize; ++column) {
            // Only set bits are drawn, so text lies on whatever is beneath it.
            if (glyph[row] & (0x80 >> column)) Plot(x + column, y + row, Surface.Colour);
        }
    }
}

}  // namespace

void InitGraphics(const char* driverDirectory) {
    if (Output != nullptr) CloseGraph();
    PictureOutput& output = ChoosePictureOutput();
    const int code = output.Open(driverDirectory);
    Result = code;
    if (code != GraphOk) return;
    Output = &output;
    ResetSurface();
}

void InitGraphicsInMemory() {
    if (Output != nullptr) CloseGraph();
    ResetSurface();
    Result = GraphOk;
}

int GraphResult() {
    return Result;
}

void SetBkColor(int colour) {
    Surface.Background = PaletteIndex(colour);
}

void SetViewport(int x1, int y1, int x2, int y2, bool clip) {
    Surface.ViewLeft = x1;
    Surface.ViewTop = y1;
    Surface.ViewRight = x2;
    Surface.ViewBottom = y2;
    Surface.Clip = clip;
    // A position in the old viewport's coordinates means nothing in the new one.
    MoveTo(0, 0);
}

void ClearViewport() {
    for (int y = Surface.ViewTop; y <= Surface.ViewBottom; ++y) {
        for (int x = Surface.ViewLeft; x <= Surface.ViewRight; ++x) {
            if (OnScreen(x, y)) Surface.Pixels[y][x] = 0;
        }
    }
    MoveTo(0, 0);
}

void DrawRectangle(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

void PutPixel(int x, int y, int colour) {
    Plot(x, y, colour);
}

void DrawLine(int x1, int y1, int x2, int y2) {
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
        Plot(x, y, Surface.Colour);
        if (error > 0) {
            across += acrossStep;
            error -= 2 * major;
        }
        error += 2 * minor;
        ++along;
    }
}

void DrawCircle(int x, int y, int radius) {
    int dx = 0;
    int dy = radius;
    int decision = 1 - radius;
    while (dx <= dy) {
        // One point of the octant from the top going right, mirrored into all eight.
        const std::pair<int, int> offsets[] = {{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy},
                                               {dy, dx}, {-dy, dx}, {dy, -dx}, {-dy, -dx}};
        for (const auto& [ox, oy] : offsets)
            Plot(x + ox, y + oy, Surface.Colour);
        ++dx;
        if (decision < 0) {
            decision += 2 * dx + 1;
        } else {
            --dy;
            decision += 2 * (dx - dy) + 1;
        }
    }
}

void SetColor(int colour) {
    Surface.Colour = PaletteIndex(colour);
}

void MoveTo(int x, int y) {
    Surface.CursorX = x;
    Surface.CursorY = y;
}

void DrawText(const char* text) {
    for (const char* c = text; *c != '\0'; ++c) {
        const int code = static_cast<unsigned char>(*c);
        // Characters without a glyph still take their place in the line.
        if (code >= FontFirstChar && code <= FontLastChar) {
            DrawGlyph(Surface.CursorX, Surface.CursorY, Font8x8[code - FontFirstChar]);
        }
        Surface.CursorX += FontGlyphSize;
    }
}

bool PresentAndWaitForEnter() {
    if (Output == nullptr) return true;
    return Output->PresentAndWait(Surface);
}

void CloseGraph() {
    if (Output != nullptr) Output->Close();
    Output = nullptr;
    Result = GraphNotOpened;
}

const Framebuffer& Screen() {
    return Surface;
}

int ScreenPixel(int x, int y) {
    return OnScreen(x, y) ? Surface.Pixels[y][x] : -1;
}

int ViewportPixel(int x, int y) {
    return ScreenPixel(x + Surface.ViewLeft, y + Surface.ViewTop);
}

}  // namespace psk
