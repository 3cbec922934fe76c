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
constexpr int AcceptedRow = 3;
constexpr int KeysRow = 4;

// Short enough to leave a character free at the right edge, as at the left.
constexpr const char* KeysText =
    "Up/Dn row Lt/Rt value PgUp/Dn x10 Space seed S save W write R read Return end";

// What the window's keys step the receiver noise through (see
// model/exploration.h).
constexpr const char* EbN0StepsText = "off or -10 to 40 dB";

constexpr int GlyphSize = 8;
constexpr int LeftMargin = GlyphSize;  // one character, as the text never needs all 80

// Only the selected row stands out; everything else is in one light colour.
// Palette indices: light grey and yellow, both far brighter than the blue.
constexpr int TextColour = 7;
constexpr int SelectedColour = 14;

// Writes `text` at character column `column` of strip row `row` and
// returns the column after it.
int Write(Surface& surface, int row, int column, const std::string& text, int colour) {
    surface.SetPenColour(colour);
    surface.DrawTextAt(LeftMargin + column * GlyphSize, row * StripRowPitch, text.c_str());
    return column + static_cast<int>(text.size());
}

// Writes the cell of exploration row `which` (a field or the receiver
// noise) from `column` and returns the column after it.
int WriteCell(Surface& surface, int row, int column, const ExplorationState& state, int which) {
    const bool chosen = which == state.Selected;
    const std::string cell =
        std::string(chosen ? ">" : " ") + RowName(which) + " " + RowValueText(state, which) + " ";
    return Write(surface, row, column, cell, chosen ? SelectedColour : TextColour);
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
    column = Write(surface, row - 1, column, seed, TextColour);
    WriteCell(surface, row - 1, column, state, EbN0Row);
    const std::string accepted = state.Selected == EbN0Row
                                     ? EbN0StepsText
                                     : ParameterFields[state.Selected].AcceptedText;
    Write(surface, AcceptedRow, 0, std::string(" ") + RowName(state.Selected) + " accepts " + accepted,
          TextColour);
    Write(surface, KeysRow, 0, std::string(" ") + KeysText, TextColour);
}

}  // namespace psk
