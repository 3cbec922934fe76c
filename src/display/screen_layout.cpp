#include "display/screen_layout.h"

#include "display/surface.h"

namespace psk {

namespace {

struct Label {
    int X;
    int Y;
    const char* Text;
};

// In drawing order; the exit prompt goes last, into the top-left corner.
constexpr Label Labels[] = {
    {1, 30, "Signal"},
    {1, 170, "Specrum"},
    {1, 223, "cosinus of phase diff."},
    {1, 274, "  sinus of phase diff."},
    {10, 310, "Phase"},
    {10, 320, "plane"},
    {130, 370, "ERRORS"},
    {1, 2, "for exit press ENTER"},
};

void DrawBaselines() {
    // The cosine and sine rows are shifted 100 to the right; clipping cuts
    // them at the outline's right edge, which turns green in those rows.
    for (int x = 50; x <= 550; ++x) {
        PutPixel(x, SpectrumRow, ColourGreen);
        PutPixel(x + 100, CosineRow, ColourGreen);
        PutPixel(x + 100, SineRow, ColourGreen);
        PutPixel(x, ErrorRow, ColourGreen);
    }
}

void DrawPhasePlaneGlyph() {
    DrawCircle(PhasePlaneX, PhasePlaneY, PhasePlaneRadius);
    DrawLine(100, 340, 100, 300);
    DrawLine(80, 320, 120, 320);
    DrawLine(86, 336, 114, 306);
    DrawLine(114, 336, 86, 306);
}

}  // namespace

void DrawStaticLayout() {
    // Only colour 0 is on screen yet, so the whole screen turns blue.
    SetBkColor(ColourBlue);
    SetViewport(ViewportLeft, ViewportTop, ViewportRight, ViewportBottom, true);
    ClearViewport();
    // The initial drawing colour 15 makes the outline white.
    DrawRectangle(0, 0, ViewportRight - ViewportLeft, ViewportBottom - ViewportTop);
    DrawBaselines();
    SetColor(ColourGreen);
    DrawPhasePlaneGlyph();
}

void DrawLabels() {
    for (const Label& label : Labels) {
        MoveTo(label.X, label.Y);
        DrawText(label.Text);
    }
}

}  // namespace psk
