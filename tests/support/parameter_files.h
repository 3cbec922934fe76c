// Parameter files built for the tests: a valid 85-line base, every value
// different where the field allows it, with some lines replaced.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "model/parameter_file.h"
#include "model/parameters.h"

namespace psk::testing {

constexpr int ValueLineNumbers[10] = {20, 26, 33, 43, 52, 56, 61, 70, 76, 85};
using Fields = std::array<int, 10>;
// All different where the field allows it, so that a value stored in the
// wrong field shows.
constexpr Fields BaseValues = {2, 1, 8, 0, 13, 42, 27, 5, 11, 3};

inline Fields FieldsOf(const model::ModelParams& p) {
    return {p.PhaseMode,  p.FrameModulation, p.PhaseLevels, p.RandomSymbols, p.SingleHarmonic,
            p.NoiseLevel, p.WindowStart,     p.EchoDelay,   p.EchoGain,      p.EchoExtraDelay};
}

// The base values with the value of the given value line changed.
inline Fields BaseWith(int line, int value) {
    Fields fields = BaseValues;
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (ValueLineNumbers[i] == line) fields[i] = value;
    return fields;
}

inline const std::string CtrlZ = "\x1a";

using Lines = std::vector<std::string>;  // index 1..85, element 0 unused

inline Lines BaseLines() {
    Lines lines(model::LastParameterLine + 1);
    for (int n = 1; n <= model::LastParameterLine; ++n)
        lines[n] = "free text of line " + std::to_string(n);
    for (std::size_t i = 0; i < BaseValues.size(); ++i)
        lines[ValueLineNumbers[i]] = std::to_string(BaseValues[i]) + " value";
    return lines;
}

// Lines first..last, each followed by `end`.
inline std::string Join(const Lines& lines, int first, int last, const std::string& end = "\r\n") {
    std::string text;
    for (int n = first; n <= last; ++n)
        text += lines[n] + end;
    return text;
}

inline std::string BaseFile() {
    return Join(BaseLines(), 1, model::LastParameterLine);
}

inline std::string FileWith(std::vector<std::pair<int, std::string>> replaced) {
    Lines lines = BaseLines();
    for (auto& [line, text] : replaced)
        lines[line] = std::move(text);
    return Join(lines, 1, model::LastParameterLine);
}

}  // namespace psk::testing
