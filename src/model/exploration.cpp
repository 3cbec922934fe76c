/*
 * Turns an explore key into a change of the exploration state and returns the action left for the
 * caller. Moving the selection, stepping a value, a new seed and the next decision rule change the
 * state here; the other keys only pass a request on. The selected row indexes ParameterFields for
 * stepping and for the texts alike, so it must stay a valid index there.
 */
#include "model/exploration.h"

namespace psk::model {

namespace {

ExploreAction ChangeValue(ExplorationState& state, int steps) {
    const ParameterField& field = ParameterFields[state.Selected];
    std::int16_t& value = state.Params.*field.Member;
    const int next = StepFieldValue(field, value, steps);
    // A step that leaves the value as it was asks for no new run.
    if (next == value) return ExploreAction::Nothing;
    // EbN0 and EsN0 set one noise: the one turned on turns the other off,
    // so that a run never holds both.
    SetFieldValueAlone(state.Params, state.Selected, next);
    return ExploreAction::NewRun;
}

}  // namespace

ExploreAction ApplyExploreKey(ExplorationState& state, ExploreKey key) {
    switch (key) {
    case ExploreKey::PreviousField:
        // Adding ExploreRows - 1 steps back without a negative operand, whose remainder would be
        // negative: row 0 goes to the last row.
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
        return ExploreAction::Save;
    case ExploreKey::WriteParameters:
        return ExploreAction::WriteBack;
    case ExploreKey::ReadParameters:
        return ExploreAction::ReadBack;
    case ExploreKey::NextError:
        return ExploreAction::SeekError;
    case ExploreKey::NextDecision:
        // After the last rule comes the one numbered 0.
        state.Decision =
            static_cast<DecisionRule>((static_cast<int>(state.Decision) + 1) % DecisionRuleCount);
        return ExploreAction::NewRun;
    case ExploreKey::ExplainErrors:
        return ExploreAction::Explain;
    }
    return ExploreAction::Nothing;
}

// The row is not checked: it must index ParameterFields.
std::string RowValueText(const ExplorationState& state, int row) {
    return FormatFieldValue(ParameterFields[row], FieldValue(state.Params, row));
}

std::string SelectedFieldText(const ExplorationState& state) {
    return std::string(ParameterFields[state.Selected].Name) + " " +
           RowValueText(state, state.Selected);
}

}  // namespace psk::model
