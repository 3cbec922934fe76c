#include "sweep/sweep_options.h"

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

std::vector<std::string> SweepWarnings(const SweepDescription& description) {
    std::vector<std::string> warnings;
    const ModelParams& base = description.Base;
    auto varies = [&](const char* name) { return FindAxis(description, FindSweepField(name)) != nullptr; };
    if (base.EchoGain == 0) {
        if (varies("NoiseLevel"))
            warnings.push_back("NoiseLevel has no effect while EchoGain is 0: the noise term "
                               "reaches the receiver only through the echo");
        for (const char* delay : {"EchoDelay", "EchoExtraDelay"})
            if (varies(delay))
                warnings.push_back(std::string(delay) +
                                   " has no effect while EchoGain is 0: there is no echo");
    }
    if (base.FrameModulation == 0 && varies("RandomSymbols"))
        warnings.push_back(
            "RandomSymbols has no effect while FrameModulation is 0: the phases never change");
    return warnings;
}

}  // namespace psk
