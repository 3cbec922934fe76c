// Graphics surface: an in-memory 640 x 480 picture of colour indices 0..15
// and the drawing operations the program uses on it.
//
// Usage: make a Surface (every pixel 0, background 0, pen colour 15, the
// clip rectangle the whole screen with clipping off, position (0, 0)), draw
// with SetBackground, SetClipRectangle, ClearClipRectangle, DrawRectangle,
// PutPixel, DrawLine, DrawCircle, SetPenColour, SetPosition and DrawText, then
// hand Picture() to whatever shows or stores it.
//
// Contract:
// - Coordinates are integer pixels, x to the right, y downwards. After
//   SetClipRectangle they count from the rectangle's top-left corner.
// - Clipping is per pixel: with clipping on, a pixel outside the clip
//   rectangle (its edges belong to it) is dropped without error. Lines and
//   circles are drawn pixel by pixel, each pixel clipped on its own.
// - Colours are indices 0..15 of the 16-colour VGA palette; index 0 shows
//   the background colour.
// - A Surface is a plain object: each drawer owns its own, and the
//   framebuffer knows nothing about where the picture goes. It is 300 kB:
//   keep it off small stacks.
#pragma once

#include <cstdint>

namespace psk::render {

constexpr int ScreenWidth = 640;   // pixels
constexpr int ScreenHeight = 480;  // pixels
constexpr int ColourCount = 16;

// One palette entry, 8 bits per channel.
struct Rgb {
    std::uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The standard 16-colour VGA palette (levels 0x00, 0x55, 0xAA, 0xFF).
extern const Rgb VgaPalette[ColourCount];

// A finished picture: what every output shows.
struct Framebuffer {
    std::uint8_t Pixels[ScreenHeight][ScreenWidth];  // colour index per screen pixel
    int Background;                                  // colour that index 0 shows
};

// The colour that pixels of colour index `index` (0..15) show in `picture`:
// index 0 shows the background colour. Every output shows colours through
// this, so that they all agree.
inline const Rgb& PaletteColour(const Framebuffer& picture, int index) {
    return VgaPalette[index == 0 ? picture.Background : index];
}

class Surface {
  public:
    Surface() { Reset(); }

    // Back to the state of a new surface.
    void Reset();

    void SetBackground(int colour);
    // Sets the clip rectangle to screen pixels (x1, y1)..(x2, y2), edges
    // included, with clipping on; later coordinates count from (x1, y1),
    // and the position goes back to (0, 0).
    void SetClipRectangle(int x1, int y1, int x2, int y2);
    // Every pixel of the clip rectangle becomes 0; the position goes to (0, 0).
    void ClearClipRectangle();
    void DrawRectangle(int x1, int y1, int x2, int y2);
    // That pixel in that colour; the pen colour stays.
    void PutPixel(int x, int y, int colour);
    void DrawLine(int x1, int y1, int x2, int y2);
    void DrawCircle(int x, int y, int radius);
    // The colour of later rectangles, lines, circles and text.
    void SetPenColour(int colour);
    void SetPosition(int x, int y);
    // 8 x 8 glyphs side by side, the first one's top-left corner at the
    // position, which moves 8 pixels right per character.
    void DrawText(const char* text);
    // SetPosition(x, y), then DrawText(text): the position is left after
    // the text.
    void DrawTextAt(int x, int y, const char* text);

    const Framebuffer& Picture() const { return picture_; }
    int PenColour() const { return pen_; }
    int PositionX() const { return cursorX_; }
    int PositionY() const { return cursorY_; }
    // Colour index of screen pixel (x, y); -1 outside the screen.
    int ScreenPixel(int x, int y) const;
    // Colour index at coordinates relative to the clip rectangle; -1
    // outside the screen.
    int ClipPixel(int x, int y) const;

  private:
    void Plot(int x, int y, int colour);
    bool InClip(int x, int y) const;

    Framebuffer picture_;
    int clipLeft_, clipTop_, clipRight_, clipBottom_;  // screen pixels, inclusive
    bool clipping_;
    int pen_;
    int cursorX_, cursorY_;  // relative to the clip rectangle
};

}  // namespace psk::render
