#include "sweep/sweep_options.h"

#include <algorithm>
#include <string_view>

namespace psk {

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
