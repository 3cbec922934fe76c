// Exploring the link: the run behind a picture, changed a key at a time.
//
// The state is the run's parameters, its seed and the selected parameter.
// A key moves the selection through the fields in file order (wrapping
// around), steps the selected field through its accepted values (stopping
// at the ends), or takes the next seed; a changed parameter keeps the seed,
// so that the new run differs from the old one only by the parameter's
// effect. What the caller must do next (draw a new run, redraw the
// selection, save, write back) comes back as an action.
#pragma once

#include <cstdint>
#include <string>

#include "model/parameters.h"

namespace psk {

struct ExplorationState {
    ModelParams Params{};
    std::uint32_t Seed = 0;
    int Selected = 0;  // index into ParameterFields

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
};

enum class ExploreAction {
    Nothing,    // the key changed nothing (a value already at its end)
    Reselected, // another field is selected: the run stays as it is
    NewRun,     // parameters or seed changed: the run is to be redone
    Save,       // save the current picture
    WriteBack,  // write the current values into the parameter file
};

// Accepted values that Page Up and Page Down step over.
constexpr int PageSteps = 10;

ExploreAction ApplyExploreKey(ExplorationState& state, ExploreKey key);

// The selected field and its value, e.g. "WindowStart 13".
std::string SelectedFieldText(const ExplorationState& state);

}  // namespace psk
