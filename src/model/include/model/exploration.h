// Exploring the link: the run behind a picture, changed a key at a time.
//
// The state is the run's parameters, its seed, the selected row, one of
// the fields of ParameterFields, and the decision rule whose errors the
// picture marks. A key moves the selection through the rows (the fields in
// table order, wrapping around), steps the selected field through its
// values by the field's step (stopping at the ends), takes the next seed,
// asks for the next seed whose run errs, or steps through the decision
// rules; a changed parameter keeps the seed,
// so that the new run differs from the old one only by the parameter's
// effect. What the caller must do next (draw a new run, redraw the
// selection, save, write back, read the file again) comes back as an
// action.
#pragma once

#include <cstdint>
#include <string>

#include "model/parameters.h"
#include "model/run_model.h"

namespace psk::model {

struct ExplorationState {
    ModelParams Params{};
    std::uint32_t Seed = 0;
    int Selected = 0;  // a row: an index into ParameterFields
    // The rule the picture's error marks follow; the picture's own unless
    // the user steps to another.
    DecisionRule Decision = DecisionRule::Quantised;

    friend bool operator==(const ExplorationState&, const ExplorationState&) = default;
};

enum class ExploreKey {
    PreviousField,    // Up
    NextField,        // Down
    PreviousValue,    // Left
    NextValue,        // Right
    TenValuesBack,    // Page Up
    TenValuesOn,      // Page Down
    NewSeed,          // Space
    SavePicture,      // S
    WriteParameters,  // W
    ReadParameters,   // R
    NextError,        // E
    NextDecision,     // D
    ExplainErrors,    // X
};

enum class ExploreAction {
    Nothing,    // the key changed nothing (a value already at its end)
    Reselected, // another field is selected: the run stays as it is
    NewRun,     // parameters or seed changed: the run is to be redone
    Save,       // save the current picture
    WriteBack,  // write the current values into the parameter file
    ReadBack,   // read the parameter file's values again, keeping the seed and the selection
    SeekError,  // find the next seed whose run errs under the state's rule (ExploredRun does)
    NoError,    // none within ErrorSearchSeeds seeds of the current one: the run stays as it is
    Explain,    // explain the run's errors (session/error_explanation.h): the run stays
};

// How many seeds after the current one E tries before it gives up, so that
// a link without errors never holds the window for long.
constexpr std::uint32_t ErrorSearchSeeds = 10000;

// Accepted values that Page Up and Page Down step over.
constexpr int PageSteps = 10;

// The rows the selection moves through: every field of the run.
constexpr int ExploreRows = FieldCount;

ExploreAction ApplyExploreKey(ExplorationState& state, ExploreKey key);

// What row `row` shows: its value as text ("13", "off", "12.5").
std::string RowValueText(const ExplorationState& state, int row);

// The selected row and its value, e.g. "WindowStart 13" or "EbN0 off".
std::string SelectedFieldText(const ExplorationState& state);

}  // namespace psk::model
