#include "sweep/sweep_options.h"

#include <algorithm>
#include <string_view>

#include "model/text.h"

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
    ApplyFieldSettings(description.Base, options.Set);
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
    for (const SweepAxis& axis : *axes) {
        for (const FieldSetting& setting : options.Set) {
            const ParameterField& field = ParameterFields[setting.Field];
            if (setting.Field == axis.Field)
                return Text(setting.Option, " and --vary ", field.Name, " both set ",
                            *field.Quantity != '\0' ? Text("the ", field.Quantity) : field.Name,
                            ": give one of them");
        }
    }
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

bool FieldHasEffect(const SweepDescription& description, int field) {
    if (field < 0 || field >= FieldCount) return true;
    const ParameterField& entry = ParameterFields[field];
    if (entry.WithoutEffect == nullptr) return true;
    // Any point of the grid where it acts, the points taken one by one
    // without building them: the first axis outermost.
    ModelParams params = description.Base;
    const std::vector<SweepAxis>& axes = description.Axes;
    const std::uint64_t points = SweepPointCount(axes);
    for (std::uint64_t p = 0; p < points; ++p) {
        std::uint64_t rest = p;
        for (std::size_t a = axes.size(); a-- > 0;) {
            const std::size_t count = axes[a].Values.size();
            SetFieldValue(params, axes[a].Field, axes[a].Values[rest % count]);
            rest /= count;
        }
        if (entry.WithoutEffect(params) == nullptr) return true;
    }
    return false;
}

std::vector<std::string> SweepWarnings(const SweepDescription& description) {
    struct Warning {
        std::string_view Why;
        std::string Line;
    };
    std::vector<Warning> warnings;
    for (int i = 0; i < FieldCount; ++i) {
        const ParameterField& field = ParameterFields[i];
        if (!FindAxis(description, i) || FieldHasEffect(description, i)) continue;
        const char* why = field.WithoutEffect(description.Base);
        warnings.push_back({why, Text(field.Name, " has no effect while ", why)});
    }
    // The fields of one cause together ("EchoGain is 0: ..."), in table
    // order within it.
    std::stable_sort(warnings.begin(), warnings.end(), [](const Warning& a, const Warning& b) {
        return a.Why.substr(0, a.Why.find(':')) < b.Why.substr(0, b.Why.find(':'));
    });
    std::vector<std::string> lines;
    for (Warning& warning : warnings)
        lines.push_back(std::move(warning.Line));
    return lines;
}

}  // namespace psk
