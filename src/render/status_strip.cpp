#include "render/status_strip.h"

#include <string>

#include "render/screen_layout.h"

namespace psk {

namespace {

// Which fields each row shows; the seed follows the last field of row 2,
// and the receiver noise the seed, so that the fields and the seed stand
// where they stood before it was there.
struct StripRow {
    int FirstField;
    int FieldCount;
};
constexpr StripRow FieldRows[] = {{0, 4}, {4, 3}, {7, 3}};

constexpr const char* KeysText =
    "Up/Down field  Left/Right value  PgUp/PgDn x10  Space new seed  S save  W write";

constexpr int GlyphSize = 8;
constexpr int LeftMargin = GlyphSize;  // one character, as the text never needs all 80

// Writes `text` at character column `column` of strip row `row` and
// returns the column after it.
int Write(Surface& surface, int row, int column, const std::string& text, int colour) {
    surface.SetPenColour(colour);
    surface.DrawTextAt(LeftMargin + column * GlyphSize, row * GlyphSize, text.c_str());
    return column + static_cast<int>(text.size());
}

// Writes the cell of exploration row `which` (a field or the receiver
// noise) from `column` and returns the column after it.
int WriteCell(Surface& surface, int row, int column, const ExplorationState& state, int which) {
    // The selected row in white behind a marker, the others in green.
    const bool chosen = which == state.Selected;
    const std::string cell =
        std::string(chosen ? ">" : " ") + RowName(which) + " " + RowValueText(state, which) + " ";
    return Write(surface, row, column, cell, chosen ? ColourWhite : ColourGreen);
}

}  // namespace

void DrawStatusStrip(Surface& surface, const ExplorationState& state) {
    surface.SetBackground(ColourBlue);
    int row = 0;
    int column = 0;
    for (const StripRow& fields : FieldRows) {
        column = 0;
        for (int i = fields.FirstField; i < fields.FirstField + fields.FieldCount; ++i)
            column = WriteCell(surface, row, column, state, i);
        ++row;
    }
    const std::string seed = " Seed " + std::to_string(state.Seed) + " ";
    column = Write(surface, row - 1, column, seed, ColourWhite);
    WriteCell(surface, row - 1, column, state, EbN0Row);
    Write(surface, row, 0, KeysText, ColourGreen);
}

}  // namespace psk
