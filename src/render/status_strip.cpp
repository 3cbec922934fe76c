#include "render/status_strip.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "render/screen_layout.h"

namespace psk::render {

namespace {

// Which of the parameter file's fields each row shows; the seed follows
// the last of them on row 2, and the fields beyond the file the seed (or,
// where that row has no room for one at its widest, end the nearest row
// above that has; where none has, row 3, which holds only such fields),
// so that the file's fields and the seed stand where they stood before
// those were there.
struct StripRow {
    int FirstField;
    int FieldCount;
};
constexpr StripRow FieldRows[] = {{0, 4}, {4, 3}, {7, 3}, {model::ParameterCount, 0}};
constexpr int SeedRow = 2;
constexpr int AcceptedRow = 4;
constexpr int KeysRow = 5;

// Short enough to leave a character free at the right edge, as at the left.
constexpr const char* KeysText =
    "Up/Dn row Lt/Rt value PgUp/Dn x10 Space seed S save W write R read Return end";
// E takes the next seed with an error, D the next rule, named after it.
constexpr const char* DecisionKeysText = "E error D ";

constexpr int GlyphSize = 8;
constexpr int LeftMargin = GlyphSize;  // one character, as the text never needs all 80
constexpr int StripColumns = 80 - 1;   // the columns after the margin

// Only the selected row stands out; everything else is in one light colour.
// Palette indices: light grey and yellow, both far brighter than the blue.
constexpr int TextColour = 7;
constexpr int SelectedColour = 14;

// What the window's keys step a field through: its accepted values, or
// where a step passes over some of them its range in whole steps ("off or
// -10 to 40 dB").
std::string KeyValuesText(const model::ParameterField& field) {
    std::string text = field.Off ? "off or " : "";
    if (field.Step == 1) return text + field.AcceptedText;
    text += field.Format(field.Lowest) + " to " + field.Format(field.Highest);
    if (*field.Unit != '\0') text += std::string(" ") + field.Unit;
    return text;
}

// Writes `text` at character column `column` of strip row `row` and
// returns the column after it.
int Write(Surface& surface, int row, int column, const std::string& text, int colour) {
    surface.SetPenColour(colour);
    surface.DrawTextAt(LeftMargin + column * GlyphSize, row * StripRowPitch, text.c_str());
    return column + static_cast<int>(text.size());
}

// The columns a row's cell takes at its widest value.
int WidestCell(int which) {
    const model::ParameterField& field = model::ParameterFields[which];
    std::size_t widest = field.Off ? std::strlen("off") : 0;
    for (int v = field.Lowest; v <= field.Highest; ++v)
        if (field.AcceptsOn(v)) widest = std::max(widest, field.Format(v).size());
    // The mark or space before the name, the space after it and the one
    // after the value.
    return static_cast<int>(3 + std::strlen(field.Name) + widest);
}

// Writes the cell of exploration row `which` from `column` and returns the
// column after it.
int WriteCell(Surface& surface, int row, int column, const model::ExplorationState& state,
              int which) {
    const bool chosen = which == state.Selected;
    const std::string cell = std::string(chosen ? ">" : " ") + model::ParameterFields[which].Name +
                             " " + model::RowValueText(state, which) + " ";
    return Write(surface, row, column, cell, chosen ? SelectedColour : TextColour);
}

// The rows a text of the pointer may take: the accepted values' and the
// keys' rows, and where it needs a third (an error mark's reason, the
// shared pixel's count) the row of the fields beyond the file above them,
// so that the line's end, the verdict, is never cut.
constexpr int PointedRows = KeysRow - AcceptedRow + 2;

// `text` in rows of the strip's width, broken at the last space that lets
// a row fit; a word longer than a row is cut. At most PointedRows rows:
// the rest is dropped.
struct WrappedText {
    std::string_view Rows[PointedRows];
    int Count = 0;
};
WrappedText Wrap(std::string_view text) {
    constexpr std::size_t width = StripColumns - 1;  // after the leading space
    WrappedText wrapped;
    while (wrapped.Count < PointedRows && !text.empty()) {
        std::size_t length = std::min(text.size(), width);
        if (length < text.size()) {
            const std::size_t space = text.substr(0, length + 1).rfind(' ');
            if (space != std::string_view::npos && space > 0) length = space;
        }
        wrapped.Rows[wrapped.Count++] = text.substr(0, length);
        text.remove_prefix(length);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    }
    return wrapped;
}

}  // namespace

void DrawStatusStrip(Surface& surface, const model::ExplorationState& state,
                     std::string_view pointed) {
    surface.SetBackground(ColourBlue);
    int ends[std::size(FieldRows)];  // each row's widest end, in columns
    int row = 0;
    for (const StripRow& fields : FieldRows) {
        ends[row] = 0;
        for (int i = fields.FirstField; i < fields.FirstField + fields.FieldCount; ++i)
            ends[row] += WidestCell(i);
        ++row;
    }
    const int lastRow = row - 1;
    ends[SeedRow] += static_cast<int>(std::strlen(" Seed 4294967295 "));
    int beyondRow[model::FieldCount];
    int last = SeedRow;  // the last row that holds fields beyond the file
    for (int i = model::ParameterCount; i < model::FieldCount; ++i) {
        int r = last;
        while (r >= 0 && ends[r] + WidestCell(i) > StripColumns) --r;
        if (r < 0) r = last = std::min(last + 1, lastRow);
        beyondRow[i] = r;
        ends[r] += WidestCell(i);
    }
    const WrappedText wrapped = Wrap(pointed);
    const int pointedFirst = std::min(AcceptedRow, KeysRow + 1 - wrapped.Count);
    row = 0;
    for (const StripRow& fields : FieldRows) {
        if (row >= pointedFirst) break;
        int column = 0;
        for (int i = fields.FirstField; i < fields.FirstField + fields.FieldCount; ++i)
            column = WriteCell(surface, row, column, state, i);
        if (row == SeedRow)
            column = Write(surface, row, column, " Seed " + std::to_string(state.Seed) + " ", TextColour);
        for (int i = model::ParameterCount; i < model::FieldCount; ++i)
            if (beyondRow[i] == row) column = WriteCell(surface, row, column, state, i);
        ++row;
    }
    if (wrapped.Count > 0) {
        for (int r = 0; r < wrapped.Count; ++r)
            Write(surface, pointedFirst + r, 0, " " + std::string(wrapped.Rows[r]), TextColour);
        return;
    }
    const model::ParameterField& selected = model::ParameterFields[state.Selected];
    Write(surface, AcceptedRow, 0,
          std::string(" ") + selected.Name + " accepts " + KeyValuesText(selected), TextColour);
    // The rule the marks follow, with the two keys of errors, at the row's
    // right end: the keys row has no room left.
    const std::string rule = std::string(DecisionKeysText) + DecisionName(state.Decision);
    Write(surface, AcceptedRow, StripColumns - 1 - static_cast<int>(rule.size()), rule, TextColour);
    Write(surface, KeysRow, 0, std::string(" ") + KeysText, TextColour);
}

}  // namespace psk::render
