#include "sweep/sweep_options.h"

#include <algorithm>
#include <string_view>

namespace psk {

std::optional<FigureFormat> FigureFormatOf(const std::string& path) {
    auto endsWith = [&](std::string_view end) {
        return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
    };
    if (endsWith(".png")) return FigureFormat::Png;
    if (endsWith(".svg")) return FigureFormat::Svg;
    if (endsWith(".pdf")) return FigureFormat::Pdf;
    return std::nullopt;
}

const char* DecisionName(DecisionRule rule) {
    switch (rule) {
    case DecisionRule::Exact:
        return "exact";
    case DecisionRule::Nearest:
        return "nearest";
    case DecisionRule::Quantised:
        break;
    }
    return "quantised";
}

std::optional<DecisionRule> DecisionNamed(std::string_view name) {
    for (const DecisionRule rule :
         {DecisionRule::Quantised, DecisionRule::Exact, DecisionRule::Nearest})
        if (name == DecisionName(rule)) return rule;
    return std::nullopt;
}

namespace {

// Whether the named field is above 0 at some point: in its varied values,
// or in the fixed parameters.
bool AboveZeroSomewhere(const SweepDescription& description, const char* name) {
    const int field = FindSweepField(name);
    if (const SweepAxis* axis = FindAxis(description, field))
        return std::any_of(axis->Values.begin(), axis->Values.end(), [](int v) { return v > 0; });
    return description.Base.*ParameterFields[field].Member > 0;
}

}  // namespace

bool FieldHasEffect(const SweepDescription& description, int field) {
    if (field < 0 || field >= ParameterCount) return true;
    const std::string_view name = ParameterFields[field].Name;
    if (name == "NoiseLevel" || name == "EchoDelay" || name == "EchoExtraDelay")
        return AboveZeroSomewhere(description, "EchoGain");
    if (name == "RandomSymbols") return AboveZeroSomewhere(description, "FrameModulation");
    return true;
}

std::vector<std::string> SweepWarnings(const SweepDescription& description) {
    std::vector<std::string> warnings;
    auto idle = [&](const char* name) {
        const int field = FindSweepField(name);
        return FindAxis(description, field) != nullptr && !FieldHasEffect(description, field);
    };
    if (idle("NoiseLevel"))
        warnings.push_back("NoiseLevel has no effect while EchoGain is 0: the noise term "
                           "reaches the receiver only through the echo");
    for (const char* delay : {"EchoDelay", "EchoExtraDelay"})
        if (idle(delay))
            warnings.push_back(std::string(delay) +
                               " has no effect while EchoGain is 0: there is no echo");
    if (idle("RandomSymbols"))
        warnings.push_back(
            "RandomSymbols has no effect while FrameModulation is 0: the phases never change");
    return warnings;
}

}  // namespace psk
