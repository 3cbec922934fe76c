// libFuzzer target for the parameter file's parser: arbitrary bytes as the
// contents of PSK1207m.txt. The parser's result is checked against a slow,
// obvious reading of the same bytes, so a wrong line split, a value stored
// in the wrong field or an accepted value out of range fails, not only a
// crash.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <string_view>

#include "model/parameter_file.h"
#include "model/parameters.h"

namespace {

using psk::model::ModelParams;

// Lines 1..85 of the file, cut the plain way: the text ends at the first
// Ctrl-Z, every CR ends a line and swallows one LF right after it.
std::vector<std::string> ReferenceLines(const std::uint8_t* data, std::size_t size) {
    // Only the reader's bound of the file is read.
    std::string text(reinterpret_cast<const char*>(data),
                     std::min(size, psk::model::MaxParameterFileBytes));
    text = text.substr(0, text.find('\x1a'));
    std::vector<std::string> lines(1);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r') {
            lines.emplace_back();
            if (at + 1 < text.size() && text[at + 1] == '\n') ++at;
        } else {
            lines.back() += text[at];
        }
    }
    lines.resize(psk::model::LastParameterLine);  // lines beyond the end read empty
    return lines;
}

struct Field {
    int Line;
    std::int16_t ModelParams::*Member;
};

constexpr Field Fields[] = {
    {20, &ModelParams::PhaseMode},      {26, &ModelParams::FrameModulation},
    {33, &ModelParams::PhaseLevels},    {43, &ModelParams::RandomSymbols},
    {52, &ModelParams::SingleHarmonic}, {56, &ModelParams::NoiseLevel},
    {61, &ModelParams::WindowStart},    {70, &ModelParams::EchoDelay},
    {76, &ModelParams::EchoGain},       {85, &ModelParams::EchoExtraDelay},
};

// The accepted values, listed rather than derived.
bool Accepts(int line, int v) {
    switch (line) {
    case 20:
        return v >= 0 && v <= 3;
    case 26:
    case 43:
        return v == 0 || v == 1;
    case 33:
        return v == 2 || v == 4 || v == 8;
    case 52:
        for (int h : {0, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29})
            if (v == h) return true;
        return false;
    case 56:
        return v >= 0 && v <= 99;
    case 61:
        return v >= 0 && v <= 35;
    case 70:
        return v >= 3 && v <= 20;
    case 76:
        return v >= 0 && v <= 15;
    case 85:
        return v >= 0 && v <= 10;
    }
    std::abort();
}

// -1 when the line holds no number.
int ReferenceValue(const std::string& line) {
    auto digit = [&](std::size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    if (!digit(0)) return -1;
    return digit(1) ? (line[0] - '0') * 10 + (line[1] - '0') : line[0] - '0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const psk::model::ParameterParse parse =
        psk::model::ParseParameterFile({reinterpret_cast<const char*>(data), size});

    const std::vector<std::string> lines = ReferenceLines(data, size);
    for (const Field& field : Fields) {
        const int value = ReferenceValue(lines[field.Line - 1]);
        if (value < 0 || !Accepts(field.Line, value)) {
            // The first bad line is the one reported, with its explanation.
            if (parse.Parsed || !parse.BadLine || parse.BadLine->LineNumber != field.Line)
                std::abort();
            if (parse.Parsed.error().Text.empty()) std::abort();
            return 0;
        }
        if (parse.Parsed && parse.Parsed->Params.*field.Member != value) std::abort();
    }
    if (!parse.Parsed) std::abort();
    return 0;
}
