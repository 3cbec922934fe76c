#include "render/screen_layout.h"

namespace psk::render {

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

void DrawBaselines(Surface& surface) {
    // The cosine and sine rows are shifted 100 to the right; clipping cuts
    // them at the outline's right edge, which turns green in those rows.
    for (int x = 50; x <= 550; ++x) {
        surface.PutPixel(x, SpectrumRow, ColourGreen);
        surface.PutPixel(x + 100, CosineRow, ColourGreen);
        surface.PutPixel(x + 100, SineRow, ColourGreen);
        surface.PutPixel(x, ErrorRow, ColourGreen);
    }
}

void DrawPhasePlaneGlyph(Surface& surface) {
    surface.DrawCircle(PhasePlaneX, PhasePlaneY, PhasePlaneRadius);
    surface.DrawLine(100, 340, 100, 300);
    surface.DrawLine(80, 320, 120, 320);
    surface.DrawLine(86, 336, 114, 306);
    surface.DrawLine(114, 336, 86, 306);
}

}  // namespace

void DrawStaticLayout(Surface& surface) {
    // Only colour 0 is on screen yet, so the whole screen turns blue.
    surface.SetBackground(ColourBlue);
    surface.SetClipRectangle(PlotLeft, PlotTop, PlotRight, PlotBottom);
    surface.ClearClipRectangle();
    // The initial pen colour 15 makes the outline white.
    surface.DrawRectangle(0, 0, PlotRight - PlotLeft, PlotBottom - PlotTop);
    DrawBaselines(surface);
    surface.SetPenColour(ColourGreen);
    DrawPhasePlaneGlyph(surface);
}

void DrawLabels(Surface& surface) {
    for (const Label& label : Labels)
        surface.DrawTextAt(label.X, label.Y, label.Text);
}

}  // namespace psk::render
