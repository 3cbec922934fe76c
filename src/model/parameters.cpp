#include "model/parameters.h"

#include <cstring>

namespace psk {

namespace {

bool IsPhaseLevels(int v) {
    return v == 2 || v == 4 || v == 8;
}

// 0 sends all subcarriers; otherwise the harmonic of one subcarrier.
bool IsSingleHarmonic(int v) {
    return v == 0 || (v % 2 == 1 && v >= 7 && v <= 29);
}

// Fields whose accepted values are the whole range Lowest..Highest.
bool AnyInRange(int) {
    return true;
}

}  // namespace

const std::array<ParameterField, ParameterCount> ParameterFields = {{
    {"PhaseMode", &ModelParams::PhaseMode, 0, 3, AnyInRange, "0 to 3"},
    {"FrameModulation", &ModelParams::FrameModulation, 0, 1, AnyInRange, "0 or 1"},
    {"PhaseLevels", &ModelParams::PhaseLevels, 2, 8, IsPhaseLevels, "2, 4 or 8"},
    {"RandomSymbols", &ModelParams::RandomSymbols, 0, 1, AnyInRange, "0 or 1"},
    {"SingleHarmonic", &ModelParams::SingleHarmonic, 0, 29, IsSingleHarmonic,
     "0 or an odd number from 7 to 29"},
    {"NoiseLevel", &ModelParams::NoiseLevel, 0, 99, AnyInRange, "0 to 99"},
    {"WindowStart", &ModelParams::WindowStart, 0, 35, AnyInRange, "0 to 35"},
    {"EchoDelay", &ModelParams::EchoDelay, 3, 20, AnyInRange, "3 to 20"},
    {"EchoGain", &ModelParams::EchoGain, 0, 15, AnyInRange, "0 to 15"},
    {"EchoExtraDelay", &ModelParams::EchoExtraDelay, 0, 10, AnyInRange, "0 to 10"},
}};

int FindParameterField(const char* name) {
    for (int i = 0; i < ParameterCount; ++i)
        if (std::strcmp(ParameterFields[i].Name, name) == 0) return i;
    return -1;
}

std::array<ParameterEntry, ParameterCount> ListParameters(const ModelParams& params) {
    std::array<ParameterEntry, ParameterCount> entries{};
    for (int i = 0; i < ParameterCount; ++i)
        entries[i] = {ParameterFields[i].Name, params.*ParameterFields[i].Member};
    return entries;
}

bool ParametersAccepted(const ModelParams& params) {
    for (const ParameterField& field : ParameterFields) {
        if (!field.Accepts(params.*field.Member)) return false;
    }
    auto within = [](int value, int lowest, int highest) {
        return value >= lowest && value <= highest;
    };
    const bool channel = within(params.FrequencyOffset, -100, 100) &&
                         within(params.Fading, 0, 2) && within(params.RicianK, 0, 20) &&
                         within(params.Doppler, 0, 50) && within(params.PhaseNoise, 0, 300);
    return channel && (!ReceiverNoiseOn(params) || EbN0Accepted(params.EbN0Tenths));
}

int StepAcceptedValue(const ParameterField& field, int value, int steps) {
    const int direction = steps < 0 ? -1 : 1;
    for (int taken = 0; taken != steps; taken += direction) {
        int next = value + direction;
        while (next >= field.Lowest && next <= field.Highest && !field.Filter(next))
            next += direction;
        if (next < field.Lowest || next > field.Highest) break;
        value = next;
    }
    return value;
}

}  // namespace psk
