#include "model/parameters.h"

#include <cstdio>

#include "model/parameter_file.h"
#include "model/text.h"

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

constexpr int MaxWholeDigits = 9;

// Decimal digits only, at least one, at most nine: no sign, no point.
std::optional<int> ParseWhole(std::string_view text) {
    if (text.empty() || text.size() > MaxWholeDigits) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = 10 * value + (c - '0');
    }
    return value;
}

std::string FormatWhole(int value) {
    return std::to_string(value);
}

// A decimal number with an optional '-', at most three digits before the
// point and at most one nonzero digit after it: its value in tenths.
std::optional<int> ParseTenths(std::string_view text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    int whole = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == 3) return std::nullopt;
        whole = 10 * whole + (text[i] - '0');
    }
    if (digits == 0) return std::nullopt;
    int tenth = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t fraction = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++fraction) {
            // Past the first digit only zeros: 12.50 is 12.5, 12.55 is no step of 0.1.
            if (fraction == 0)
                tenth = text[i] - '0';
            else if (text[i] != '0')
                return std::nullopt;
        }
        if (fraction == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    return (negative ? -1 : 1) * (10 * whole + tenth);
}

// Tenths as the user writes them: "4", "12.5", "-0.5".
std::string FormatTenths(int tenths) {
    const int magnitude = tenths < 0 ? -tenths : tenths;
    char text[16];
    if (magnitude % 10 == 0)
        std::snprintf(text, sizeof text, "%s%d", tenths < 0 ? "-" : "", magnitude / 10);
    else
        std::snprintf(text, sizeof text, "%s%d.%d", tenths < 0 ? "-" : "", magnitude / 10,
                      magnitude % 10);
    return text;
}

const char* WithoutEcho(const ModelParams& params) {
    return params.EchoGain == 0 ? "EchoGain is 0: there is no echo" : nullptr;
}

const char* NoiseWithoutEcho(const ModelParams& params) {
    return params.EchoGain == 0
               ? "EchoGain is 0: the noise term reaches the receiver only through the echo"
               : nullptr;
}

const char* SymbolsWithoutSteps(const ModelParams& params) {
    return params.FrameModulation == 0 ? "FrameModulation is 0: the phases never change"
                                       : nullptr;
}

}  // namespace

// clang-format off
const std::array<ParameterField, FieldCount> ParameterFields = {{
    {"PhaseMode", "", &ModelParams::PhaseMode, 0, 3, AnyInRange, "0 to 3", std::nullopt, 1, 1, 1,
     ParseWhole, FormatWhole, 20, true, "PhaseMode", "", nullptr, false, false,
     "the start pattern of the twelve subcarrier phases: 0 all 0, 1 steps of pi/2 "
     "(0, pi/2, pi, 3pi/2, 2pi, pi/2, ...), 2 steps of pi (0, pi, 2pi, pi, ...), 3 a random "
     "multiple of 2pi/10 for each"},
    {"FrameModulation", "", &ModelParams::FrameModulation, 0, 1, AnyInRange, "0 or 1", std::nullopt,
     1, 1, 1, ParseWhole, FormatWhole, 26, true, "FrameModulation", "", nullptr, false, false,
     "1: every subcarrier's phase takes one DPSK step at the start of every frame, frame 1 "
     "included; 0: the phases never change"},
    {"PhaseLevels", "", &ModelParams::PhaseLevels, 2, 8, IsPhaseLevels, "2, 4 or 8", std::nullopt,
     4, 1, 1, ParseWhole, FormatWhole, 33, true, "PhaseLevels", "", nullptr, false, false,
     "the number M of DPSK phase levels: every phase step, and so every symbol, is a multiple "
     "of 2pi/M"},
    {"RandomSymbols", "", &ModelParams::RandomSymbols, 0, 1, AnyInRange, "0 or 1", std::nullopt, 0,
     1, 1, ParseWhole, FormatWhole, 43, true, "RandomSymbols", "", SymbolsWithoutSteps, false,
     false,
     "1: each subcarrier sends a random symbol in every frame; 0: each steps by exactly 2pi/M "
     "(only while FrameModulation is 1)"},
    {"SingleHarmonic", "", &ModelParams::SingleHarmonic, 0, 29, IsSingleHarmonic,
     "0 or an odd number from 7 to 29", std::nullopt, 0, 1, 1, ParseWhole, FormatWhole, 52, true,
     "SingleHarmonic", "", nullptr, false, false,
     "0 sends all twelve subcarriers, the harmonics 7 to 29 of the 84-sample fundamental; a "
     "harmonic sends its subcarrier alone, and the signal trace is drawn at a larger scale"},
    {"NoiseLevel", "", &ModelParams::NoiseLevel, 0, 99, AnyInRange, "0 to 99", std::nullopt, 0, 1,
     1, ParseWhole, FormatWhole, 56, true, "NoiseLevel", "", NoiseWithoutEcho, true, false,
     "the weight of a noise term added to the transmitted record after each received sample is "
     "formed, so that it reaches the receiver only through the echo"},
    {"WindowStart", "", &ModelParams::WindowStart, 0, 35, AnyInRange, "0 to 35", std::nullopt, 10,
     1, 1, ParseWhole, FormatWhole, 61, true, "WindowStart", "", nullptr, false, false,
     "the first sample of the receiver's 42-sample correlation window in every 70-sample frame "
     "(0 takes the silence before the frame; past 29 the window is cut short at sample 70)"},
    {"EchoDelay", "", &ModelParams::EchoDelay, 3, 20, AnyInRange, "3 to 20", std::nullopt, 5, 1, 1,
     ParseWhole, FormatWhole, 70, true, "EchoDelay", "", WithoutEcho, true, false,
     "the delay of the echo path in samples"},
    {"EchoGain", "", &ModelParams::EchoGain, 0, 15, AnyInRange, "0 to 15", std::nullopt, 0, 1, 1,
     ParseWhole, FormatWhole, 76, true, "EchoGain", "", nullptr, false, false,
     "the strength of the echo in tenths of the direct path, which it is added to (10: as "
     "strong as the direct path; 0: no echo)"},
    {"EchoExtraDelay", "", &ModelParams::EchoExtraDelay, 0, 10, AnyInRange, "0 to 10",
     std::nullopt, 0, 1, 1, ParseWhole, FormatWhole, LastParameterLine, true, "EchoExtraDelay", "",
     WithoutEcho, true, false,
     "samples added to the echo's delay for samples 18 to 34 of every frame"},
    {"EbN0", "dB", &ModelParams::EbN0Tenths, -100, 400, AnyInRange, "-10 to 40 in steps of 0.1",
     ReceiverNoiseOff, ReceiverNoiseOff, 10, 10, ParseTenths, FormatTenths, 0, true, "Eb/N0",
     "receiver noise", nullptr, false, true,
     "white Gaussian noise added to every received sample after the echo and before the "
     "correlator, at this Eb/N0 in dB; off: none"},
}};
// clang-format on

int FindParameterField(std::string_view name) {
    for (int i = 0; i < FieldCount; ++i)
        if (name == ParameterFields[i].Name) return i;
    return -1;
}

int NearestParameterField(std::string_view name) {
    int nearest = -1;
    int distance = 0;
    for (int i = 0; i < FieldCount; ++i) {
        const std::string_view candidate = ParameterFields[i].Name;
        // The same letters in another case: the one meant, whatever the distance.
        if (EqualIgnoringCase(name, candidate)) return i;
        const int d = EditDistance(name, candidate);
        if (nearest == -1 || d < distance) {
            nearest = i;
            distance = d;
        }
    }
    return IsSlipOfTheFingers(name, distance) ? nearest : -1;
}

std::string NoFieldCalled(std::string_view name) {
    const int nearest = NearestParameterField(name);
    if (nearest >= 0)
        return Text("no field called \"", name, "\" (did you mean ", ParameterFields[nearest].Name,
                    "?)");
    std::string names;
    for (const ParameterField& field : ParameterFields)
        names.append(names.empty() ? "" : ", ").append(field.Name);
    return Text("no field called \"", name, "\" (the fields are ", names, ")");
}

std::string FormatFieldValue(const ParameterField& field, int value) {
    return field.IsOff(value) ? std::string("off") : field.Format(value);
}

std::optional<int> ParseFieldValue(const ParameterField& field, std::string_view text) {
    if (field.Off && text == "off") return field.Off;
    const std::optional<int> value = field.Parse(text);
    if (!value || !field.AcceptsOn(*value)) return std::nullopt;
    return value;
}

std::string AcceptedWithOff(const ParameterField& field) {
    return field.Off ? Text("off, or ", field.AcceptedText) : std::string(field.AcceptedText);
}

ModelParams DefaultParameters() {
    ModelParams params{};
    for (int i = 0; i < FieldCount; ++i)
        SetFieldValue(params, i, ParameterFields[i].Default);
    return params;
}

std::vector<ParameterEntry> ListParameters(const ModelParams& params) {
    std::vector<ParameterEntry> entries;
    entries.reserve(FieldCount);
    for (const ParameterField& field : ParameterFields) {
        const int value = params.*field.Member;
        if (field.FileLine != 0 || !field.IsOff(value))
            entries.push_back({field.Name, FormatFieldValue(field, value)});
    }
    return entries;
}

bool ParametersAccepted(const ModelParams& params) {
    for (const ParameterField& field : ParameterFields) {
        if (!field.Accepts(params.*field.Member)) return false;
    }
    return true;
}

int StepFieldValue(const ParameterField& field, int value, int steps) {
    const int direction = steps < 0 ? -1 : 1;
    for (int taken = 0; taken != steps; taken += direction) {
        int next = 0;
        if (field.IsOff(value)) {
            if (direction < 0) break;
            next = field.Lowest;
        } else {
            // The neighbouring multiple of the step from the lowest value,
            // counted from it so that the divisions round down; a value
            // between two of them steps to the one on its side.
            const int above = value - field.Lowest;
            const int multiple =
                direction > 0 ? above / field.Step + 1 : (above + field.Step - 1) / field.Step - 1;
            next = field.Lowest + multiple * field.Step;
            while (next >= field.Lowest && next <= field.Highest && !field.Filter(next))
                next += direction * field.Step;
            if (next < field.Lowest && field.Off) next = *field.Off;
            if (next < field.Lowest && !field.Off) break;
            if (next > field.Highest) break;
        }
        value = next;
    }
    return value;
}

Expected<FieldSetting, Problem> ParseFieldSetting(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos)
        return Fail(ProblemKind::BadInput, "\"", text, "\" is not FIELD=VALUE");
    const std::string_view name = text.substr(0, equals);
    const int index = FindParameterField(name);
    if (index < 0) return Fail(ProblemKind::BadInput, NoFieldCalled(name));
    const ParameterField& field = ParameterFields[index];
    const std::string_view given = text.substr(equals + 1);
    const std::optional<int> value = ParseFieldValue(field, given);
    if (!value)
        return Fail(ProblemKind::BadInput, "\"", given, "\" is not accepted (", field.Name,
                    " takes ", AcceptedWithOff(field), ")");
    return FieldSetting{index, *value, Text("--set ", field.Name)};
}

void ApplyFieldSettings(ModelParams& params, const std::vector<FieldSetting>& settings) {
    for (const FieldSetting& setting : settings)
        SetFieldValue(params, setting.Field, setting.Value);
}

}  // namespace psk
