/*
 * Applies the keys of the explore mode to its state and tells the caller, through an
 * ExploreAction, what has to follow. Keys that change a value go through ChangeValue, which treats
 * the Eb/N0 row apart from the rows described by ParameterFields. The text functions make the same
 * distinction when they name and print a row.
 */
#include "model/exploration.h"

#include "model/receiver_noise.h"

namespace psk {

namespace {

constexpr int TenthsPerDb = 10;

// The whole dB next to `tenths` in `direction` (+1 or -1), in tenths:
// off below -10 dB, and past HighestEbN0Tenths above 40 dB, where the
// caller stops.
int NextWholeEbN0(int tenths, int direction) {
    // Counted from the lowest value, so that the divisions round down.
    const int above = tenths - LowestEbN0Tenths;
    // With a lowest value of -100, 55 tenths lie 155 above it: wholeBelow is 15 and wholeAbove 16,
    // so up gives 60 and down 50. On a whole dB both are equal, and the step is a full dB.
    const int wholeBelow = above / TenthsPerDb;
    const int wholeAbove = (above + TenthsPerDb - 1) / TenthsPerDb;
    const int next = (direction > 0 ? wholeBelow + 1 : wholeAbove - 1) * TenthsPerDb;
    return next < 0 ? ReceiverNoiseOff : LowestEbN0Tenths + next;
}

// A step that leaves the value where it was, as at the end of its range, asks for no new run.
ExploreAction ChangeValue(ExplorationState& state, int steps) {
    const bool noise = state.Selected == EbN0Row;
    std::int16_t& value =
        noise ? state.Params.EbN0Tenths : state.Params.*ParameterFields[state.Selected].Member;
    const int next = noise ? StepEbN0(value, steps)
                           : StepAcceptedValue(ParameterFields[state.Selected], value, steps);
    if (next == value) return ExploreAction::Nothing;
    value = static_cast<std::int16_t>(next);
    return ExploreAction::NewRun;
}

}  // namespace

// Walks one value at a time and stops early at either end, keeping the last value reached. Off
// sits below the lowest value: three steps up from it give -10, -9 and -8 dB.
int StepEbN0(int tenths, int steps) {
    const int direction = steps < 0 ? -1 : 1;
    for (int taken = 0; taken != steps; taken += direction) {
        int next = 0;
        if (tenths == ReceiverNoiseOff) {
            if (direction < 0) break;
            next = LowestEbN0Tenths;
        } else {
            next = NextWholeEbN0(tenths, direction);
            if (next > HighestEbN0Tenths) break;
        }
        tenths = next;
    }
    return tenths;
}

ExploreAction ApplyExploreKey(ExplorationState& state, ExploreKey key) {
    switch (key) {
    case ExploreKey::PreviousField:
        // Adding ExploreRows first keeps the left side of % from going negative, so row 0 wraps to
        // the last row.
        state.Selected = (state.Selected + ExploreRows - 1) % ExploreRows;
        return ExploreAction::Reselected;
    case ExploreKey::NextField:
        state.Selected = (state.Selected + 1) % ExploreRows;
        return ExploreAction::Reselected;
    case ExploreKey::PreviousValue:
        return ChangeValue(state, -1);
    case ExploreKey::NextValue:
        return ChangeValue(state, 1);
    case ExploreKey::TenValuesBack:
        return ChangeValue(state, -PageSteps);
    case ExploreKey::TenValuesOn:
        return ChangeValue(state, PageSteps);
    case ExploreKey::NewSeed:
        ++state.Seed;  // wraps from 4294967295 to 0
        return ExploreAction::NewRun;
    case ExploreKey::SavePicture:
        // This key and the two below leave the state alone; the work is the caller's.
        return ExploreAction::Save;
    case ExploreKey::WriteParameters:
        return ExploreAction::WriteBack;
    case ExploreKey::ReadParameters:
        return ExploreAction::ReadBack;
    }
    return ExploreAction::Nothing;
}

const char* RowName(int row) {
    return row == EbN0Row ? EbN0Name : ParameterFields[row].Name;
}

std::string RowValueText(const ExplorationState& state, int row) {
    // The Eb/N0 row is kept out of the ParameterFields lookup and has a text of its own, since its
    // value is in tenths and may be off.
    if (row != EbN0Row) return std::to_string(state.Params.*ParameterFields[row].Member);
    return ReceiverNoiseOn(state.Params) ? FormatEbN0(state.Params.EbN0Tenths) : "off";
}

std::string SelectedFieldText(const ExplorationState& state) {
    return std::string(RowName(state.Selected)) + " " + RowValueText(state, state.Selected);
}

}  // namespace psk
