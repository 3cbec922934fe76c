#include "model/exploration.h"

namespace psk {

namespace {

ExploreAction ChangeValue(ExplorationState& state, int steps) {
    const ParameterField& field = ParameterFields[state.Selected];
    const int now = state.Params.*field.Member;
    const int next = StepAcceptedValue(field, now, steps);
    if (next == now) return ExploreAction::Nothing;
    state.Params.*field.Member = static_cast<std::int16_t>(next);
    return ExploreAction::NewRun;
}

}  // namespace

ExploreAction ApplyExploreKey(ExplorationState& state, ExploreKey key) {
    switch (key) {
    case ExploreKey::PreviousField:
        state.Selected = (state.Selected + ParameterCount - 1) % ParameterCount;
        return ExploreAction::Reselected;
    case ExploreKey::NextField:
        state.Selected = (state.Selected + 1) % ParameterCount;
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
    }
    return ExploreAction::Nothing;
}

std::string SelectedFieldText(const ExplorationState& state) {
    const ParameterField& field = ParameterFields[state.Selected];
    return std::string(field.Name) + " " + std::to_string(state.Params.*field.Member);
}

}  // namespace psk
