#include "model/exploration.h"

#include <string>

#include <gtest/gtest.h>

namespace psk::model {
namespace {

// The row of the receiver noise, found by its name as a user names it.
const int EbN0Row = FindParameterField("EbN0");

TEST(StepFieldValue, StepsThroughAcceptedValuesAndStopsAtTheEnds) {
    struct Case {
        const char* Field;
        int From;
        int Steps;
        int To;
    };
    const Case cases[] = {
        {"PhaseLevels", 2, 1, 4},       {"PhaseLevels", 4, 1, 8},
        {"PhaseLevels", 8, 1, 8},       {"PhaseLevels", 8, -1, 4},
        {"PhaseLevels", 2, -1, 2},      {"SingleHarmonic", 0, 1, 7},
        {"SingleHarmonic", 7, -1, 0},   {"SingleHarmonic", 0, 10, 25},
        {"SingleHarmonic", 25, 10, 29}, {"SingleHarmonic", 29, 1, 29},
        {"NoiseLevel", 95, 10, 99},     {"WindowStart", 3, -10, 0},
        {"EchoDelay", 3, -1, 3},        {"EchoDelay", 12, 1, 13},
        {"PhaseMode", 2, 0, 2},
    };
    for (const Case& c : cases) {
        const ParameterField& field = ParameterFields[FindParameterField(c.Field)];
        EXPECT_EQ(StepFieldValue(field, c.From, c.Steps), c.To)
            << c.Field << " " << c.From << " " << c.Steps;
    }
}

// The values of the receiver noise row, in tenths of a dB: off, then -10
// to 40 dB in whole dB; a value between two whole dB steps to its
// neighbours. Worked out by hand from the row's list of values.
TEST(ExploreKeys, TheEbN0RowStepsThroughOffAndWholeDb) {
    constexpr int Off = ReceiverNoiseOff;
    struct Case {
        int From;
        ExploreKey Key;
        int To;
        const char* Title;  // after the key
    };
    // Off is the value before -100. From a value between two steps, the first step only reaches
    // the neighbour: ten on from 125 is 130 and then nine more, 220. Ten back from -50 reaches
    // -100 after five steps and off with the sixth, where it stays.
    const Case cases[] = {
        {Off, ExploreKey::NextValue, -100, "EbN0 -10"},
        {Off, ExploreKey::PreviousValue, Off, "EbN0 off"},
        {-100, ExploreKey::PreviousValue, Off, "EbN0 off"},
        {-100, ExploreKey::NextValue, -90, "EbN0 -9"},
        {-10, ExploreKey::NextValue, 0, "EbN0 0"},
        {400, ExploreKey::NextValue, 400, "EbN0 40"},
        {400, ExploreKey::PreviousValue, 390, "EbN0 39"},
        {125, ExploreKey::NextValue, 130, "EbN0 13"},
        {125, ExploreKey::PreviousValue, 120, "EbN0 12"},
        {-5, ExploreKey::PreviousValue, -10, "EbN0 -1"},
        {-5, ExploreKey::NextValue, 0, "EbN0 0"},
        {-95, ExploreKey::PreviousValue, -100, "EbN0 -10"},
        {395, ExploreKey::NextValue, 400, "EbN0 40"},
        // Ten values on and back: off, -10, ..., -1 is ten values.
        {Off, ExploreKey::TenValuesOn, -10, "EbN0 -1"},
        {125, ExploreKey::TenValuesOn, 220, "EbN0 22"},
        {355, ExploreKey::TenValuesOn, 400, "EbN0 40"},
        {400, ExploreKey::TenValuesBack, 300, "EbN0 30"},
        {-50, ExploreKey::TenValuesBack, Off, "EbN0 off"},
        {Off, ExploreKey::TenValuesBack, Off, "EbN0 off"},
    };
    const ModelParams start{1, 1, 4, 0, 0, 0, 10, 5, 7, 2};
    for (const Case& c : cases) {
        ExplorationState state{start, 99, EbN0Row};
        state.Params.EbN0Tenths = static_cast<std::int16_t>(c.From);
        const ExploreAction action = ApplyExploreKey(state, c.Key);
        ModelParams expected = start;
        expected.EbN0Tenths = static_cast<std::int16_t>(c.To);
        // The whole state is compared, so a key that also touched another parameter, the 99 or the
        // selected row fails here.
        EXPECT_EQ(state, (ExplorationState{expected, 99, EbN0Row}))
            << c.From << " key " << static_cast<int>(c.Key);
        // A new run is asked for only when the value moved: 400 with NextValue stays 400 and gives
        // Nothing.
        EXPECT_EQ(action, c.From == c.To ? ExploreAction::Nothing : ExploreAction::NewRun)
            << c.From << " key " << static_cast<int>(c.Key);
        EXPECT_EQ(SelectedFieldText(state), c.Title) << c.From;
    }
    ExplorationState given{start, 99, EbN0Row};
    given.Params.EbN0Tenths = 125;
    EXPECT_EQ(SelectedFieldText(given), "EbN0 12.5");
    // The whole part of -5 tenths is 0, which has no sign of its own, so the minus must come from
    // the value itself.
    given.Params.EbN0Tenths = -5;
    EXPECT_EQ(SelectedFieldText(given), "EbN0 -0.5");
}

// EbN0 and EsN0 are one noise: the row turned on turns the other off, and
// turning one off leaves the other as it is.
TEST(ExploreKeys, TurningEsN0OnTurnsEbN0OffAndTheOtherWayRound) {
    ExplorationState state{{1, 1, 4, 0, 0, 0, 10, 5, 7, 2}, 3, FindParameterField("EsN0")};
    state.Params.EbN0Tenths = 60;
    state.Params.EsN0Tenths = ReceiverNoiseOff;
    EXPECT_EQ(ApplyExploreKey(state, ExploreKey::NextValue), ExploreAction::NewRun);
    EXPECT_EQ(state.Params.EsN0Tenths, -100);
    EXPECT_EQ(state.Params.EbN0Tenths, ReceiverNoiseOff);
    state.Selected = EbN0Row;
    ApplyExploreKey(state, ExploreKey::NextValue);
    EXPECT_EQ(state.Params.EbN0Tenths, -100);
    EXPECT_EQ(state.Params.EsN0Tenths, ReceiverNoiseOff);
    state.Params.EsN0Tenths = 30;
    state.Params.EbN0Tenths = -100;
    ApplyExploreKey(state, ExploreKey::PreviousValue);
    EXPECT_EQ(state.Params.EbN0Tenths, ReceiverNoiseOff);
    EXPECT_EQ(state.Params.EsN0Tenths, 30);
}

TEST(ExploreKeys, UpAndDownWrapOverEveryField) {
    ExplorationState state{{1, 1, 4, 0, 0, 0, 10, 5, 7, 2}, 3, 0};
    EXPECT_EQ(ApplyExploreKey(state, ExploreKey::PreviousField), ExploreAction::Reselected);
    EXPECT_EQ(state.Selected, FieldCount - 1);
    EXPECT_EQ(SelectedFieldText(state), "PhaseNoise 0");
    // The fields beyond the file follow the file's, the receiver noise first.
    for (int i = FieldCount - 1; i > EbN0Row; --i)
        ApplyExploreKey(state, ExploreKey::PreviousField);
    EXPECT_EQ(SelectedFieldText(state), "EbN0 off");
    ApplyExploreKey(state, ExploreKey::PreviousField);
    EXPECT_EQ(SelectedFieldText(state), "EchoExtraDelay 2");
    state.Selected = FieldCount - 1;
    ApplyExploreKey(state, ExploreKey::NextField);
    EXPECT_EQ(SelectedFieldText(state), "PhaseMode 1");
    // One step a row: as many steps as rows come round to where they began.
    for (int i = 0; i < FieldCount; ++i) {
        ApplyExploreKey(state, ExploreKey::NextField);
        EXPECT_EQ(state.Selected, (i + 1) % FieldCount);
    }
    // A field's value leaves the receiver noise, and the noise the fields.
    state.Params.EbN0Tenths = 60;
    state.Selected = 6;
    ApplyExploreKey(state, ExploreKey::NextValue);
    EXPECT_EQ(state.Params, (ModelParams{1, 1, 4, 0, 0, 0, 11, 5, 7, 2, 60}));
    state.Selected = EbN0Row;
    ApplyExploreKey(state, ExploreKey::TenValuesBack);
    EXPECT_EQ(state.Params, (ModelParams{1, 1, 4, 0, 0, 0, 11, 5, 7, 2, -40}));
}

// The keys of the files change nothing themselves: the caller saves,
// writes back or reads the file again.
TEST(ExploreKeys, TheFileKeysLeaveTheStateAndAskForTheirAction) {
    const std::pair<ExploreKey, ExploreAction> keys[] = {
        {ExploreKey::SavePicture, ExploreAction::Save},
        {ExploreKey::WriteParameters, ExploreAction::WriteBack},
        {ExploreKey::ReadParameters, ExploreAction::ReadBack},
    };
    for (const auto& [key, action] : keys) {
        // The noise is set and a row other than the first is selected, so a key that reset either
        // would show.
        const ExplorationState before{{1, 1, 4, 0, 0, 0, 10, 5, 7, 2, 60}, 3, 6};
        ExplorationState state = before;
        EXPECT_EQ(ApplyExploreKey(state, key), action);
        EXPECT_EQ(state, before);
    }
}

}  // namespace
}  // namespace psk::model
