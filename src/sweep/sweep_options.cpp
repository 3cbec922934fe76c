#include "sweep/sweep_options.h"


namespace psk {

namespace {

// The axes of the --vary options, or what is wrong with the first bad one.
Expected<std::vector<SweepAxis>, std::string> ReadAxes(const std::vector<std::string>& vary) {
    std::vector<SweepAxis> axes;
    if (vary.size() > static_cast<std::size_t>(MaxSweepAxes))
        return Unexpected(std::string("--vary: at most three fields"));
    for (const std::string& text : vary) {
        Expected<SweepAxis, Problem> axis = ParseSweepAxis(text);
        if (!axis) {
            // Messages that start with the field's value go after the range.
            return Unexpected("--vary " + text + ": " + axis.error().Text);
        }
        for (const SweepAxis& other : axes)
            if (other.Field == axis->Field)
                return Unexpected("--vary: " + std::string(SweepFieldName(axis->Field)) +
                                  " is varied twice");
        axes.push_back(std::move(*axis));
    }
    return axes;
}

}  // namespace

SweepDescription DescribeSweepRequest(const SweepOptions& options, const ModelParams& base,
                                      std::uint32_t seed, const std::string& version) {
    SweepDescription description;
    description.Version = version;
    description.Seed = seed;
    description.Runs = options.Runs;
    description.Base = base;
    description.Base.EbN0Tenths =
        static_cast<std::int16_t>(options.EbN0Tenths ? *options.EbN0Tenths : ReceiverNoiseOff);
    description.Decision = options.Decision;
    description.BySubcarrier = options.BySubcarrier;
    description.Axes = *ReadAxes(options.Vary);
    description.Base = PointParameters(description, SweepPoints(description).front());
    if (options.Shard) description.Share = *ParseShare(*options.Shard);
    return description;
}

std::string CheckSweepOptions(const SweepOptions& options) {
    const Expected<std::vector<SweepAxis>, std::string> axes = ReadAxes(options.Vary);
    if (!axes) return axes.error();
    for (const SweepAxis& axis : *axes)
        if (options.EbN0Tenths && axis.Field == EbN0SweepField)
            return "--ebn0 and --vary EbN0 both set the receiver noise: give one of them";
    if (options.Runs < 1 || options.Runs > MaxSweepRuns)
        return "--runs " + std::to_string(options.Runs) + ": not in 1 to " +
               std::to_string(MaxSweepRuns);
    if (options.Jobs && (*options.Jobs < 1 || *options.Jobs > MaxSweepJobs))
        return "--jobs " + std::to_string(*options.Jobs) + ": not in 1 to " +
               std::to_string(MaxSweepJobs);
    if (options.Shard && !ParseShare(*options.Shard))
        return "--shard: \"" + *options.Shard + "\" is not K/N with 0 <= K < N";
    if (options.Params.empty()) return "--params: no file name";
    if (options.Plot && options.Plot->empty()) return "--plot: no file name";
    if (options.Plot && !FigureFormatOf(*options.Plot))
        return "--plot " + *options.Plot + ": the name must end in .png, .svg or .pdf";
    for (const std::string& file : options.Merge)
        if (file.empty()) return "--merge: an empty file name";
    return "";
}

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
