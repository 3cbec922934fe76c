// Graphics surface: an in-memory 640 x 480 picture of colour indices 0..15
// and the drawing operations the program uses on it.
//
// Usage: InitGraphics() opens the surface together with its picture output
// (a window or the image file, see picture_output.h) and GraphResult() tells
// whether that worked (0) or why not (a negative code). Then draw with
// SetBkColor, SetViewport, ClearViewport, DrawRectangle, PutPixel, DrawLine,
// DrawCircle, SetColor, MoveTo and DrawText; PresentAndWaitForEnter() hands
// the finished picture to the output and waits for the user; CloseGraph()
// closes the output.
//
// Contract:
// - Coordinates are integer pixels, x to the right, y downwards. After
//   SetViewport they count from the viewport's top-left corner.
// - Clipping is per pixel: with clipping on, a pixel outside the viewport
//   (edges included in the viewport) is dropped without error. Lines and
//   circles are drawn pixel by pixel, each pixel clipped on its own.
// - Colours are indices 0..15 of the 16-colour VGA palette; index 0 shows
//   the background colour.
// - The surface is a single global object: there is one screen per run.
// - The framebuffer knows nothing about where the picture goes.
#pragma once

#include <cstdint>

namespace psk {

constexpr int ScreenWidth = 640;   // pixels
constexpr int ScreenHeight = 480;  // pixels
constexpr int ColourCount = 16;

// Result codes of InitGraphics. 0 is success; every failure is negative.
constexpr int GraphOk = 0;
constexpr int GraphNotOpened = -1;       // no InitGraphics yet, or after CloseGraph
constexpr int GraphNoDisplay = -2;       // a display is announced but cannot be reached
constexpr int GraphFileNotCreated = -3;  // the picture file cannot be created
constexpr int GraphNoWindow = -4;        // the window cannot be created

// One palette entry, 8 bits per channel.
struct Rgb {
    std::uint8_t r, g, b;
};

// The standard 16-colour VGA palette (levels 0x00, 0x55, 0xAA, 0xFF).
extern const Rgb VgaPalette[ColourCount];

// The pixel store and the drawing state of the surface.
struct Framebuffer {
    std::uint8_t Pixels[ScreenHeight][ScreenWidth];  // colour index per screen pixel
    int Background;                                  // colour that index 0 shows
    int ViewLeft, ViewTop, ViewRight, ViewBottom;    // viewport, screen pixels, inclusive
    bool Clip;
    int Colour;   // drawing colour of lines, rectangles, circles, text
    int CursorX;  // current position, viewport coordinates
    int CursorY;
};

// The colour that pixels of colour index `index` (0..15) show in `picture`:
// index 0 shows the background colour. Every output shows colours through
// this, so that they all agree.
inline const Rgb& PaletteColour(const Framebuffer& picture, int index) {
    return VgaPalette[index == 0 ? picture.Background : index];
}

// Opens the picture output chosen for this run and resets the surface:
// every pixel 0, background 0, drawing colour 15, viewport the whole screen
// without clipping, current position (0, 0). `driverDirectory` is the
// folder the image output writes into ("" = the current directory).
void InitGraphics(const char* driverDirectory);

// Resets the surface as InitGraphics does, without any picture output.
// Used where only the pixels matter (tests, benchmarks).
void InitGraphicsInMemory();

int GraphResult();

void SetBkColor(int colour);
void SetViewport(int x1, int y1, int x2, int y2, bool clip);
void ClearViewport();
void DrawRectangle(int x1, int y1, int x2, int y2);
void PutPixel(int x, int y, int colour);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawCircle(int x, int y, int radius);
void SetColor(int colour);
void MoveTo(int x, int y);
void DrawText(const char* text);

// Hands the finished picture to the output and waits until the user ends
// the run (ENTER). Returns false when the output could not show or store
// the picture; the console then carries a line saying why.
bool PresentAndWaitForEnter();

// Closes the picture output. The surface's pixels stay readable.
void CloseGraph();

// Read access for outputs and tests.
const Framebuffer& Screen();
// Colour index of screen pixel (x, y), screen coordinates; -1 outside.
int ScreenPixel(int x, int y);
// Colour index at viewport coordinates (x, y); -1 outside the screen.
int ViewportPixel(int x, int y);

}  // namespace psk
