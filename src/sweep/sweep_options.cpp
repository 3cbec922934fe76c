#include "sweep/sweep_options.h"


namespace psk {

namespace {

std::string FieldNames() {
    std::string names;
    for (const ParameterField& field : ParameterFields)
        names += std::string(field.Name) + ", ";
    return names + EbN0Name;
}

// What a field takes, in words.
std::string AcceptedText(int field) {
    if (field == EbN0SweepField) return "whole dB values from -10 to 40";
    return ParameterFields[field].AcceptedText;
}

std::string CheckVary(const std::string& vary) {
    const std::optional<FieldRange> range = ParseFieldRange(vary);
    if (!range) {
        const std::string name = vary.substr(0, vary.find('='));
        if (FindSweepField(name) == NoSweepField)
            return "--vary: no field called \"" + name + "\" (the fields are " + FieldNames() + ")";
        return "--vary: \"" + vary + "\" is not FIELD=FROM..TO";
    }
    if (range->From > range->To) return "--vary " + vary + ": FROM is greater than TO";
    SweepDescription description;
    description.Field = range->Field;
    description.From = range->From;
    description.To = range->To;
    if (SweepValues(description).empty()) {
        return "--vary " + vary + ": no accepted value in the range (" +
               SweepFieldName(range->Field) + " takes " + AcceptedText(range->Field) + ")";
    }
    return "";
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
    if (options.Vary) {
        const FieldRange range = *ParseFieldRange(*options.Vary);
        description.Field = range.Field;
        description.From = range.From;
        description.To = range.To;
        SetSweepFieldValue(description.Base, range.Field, SweepValues(description).front());
    }
    if (options.Shard) description.Share = *ParseShare(*options.Shard);
    return description;
}

std::string CheckSweepOptions(const SweepOptions& options) {
    if (options.Vary) {
        const std::string problem = CheckVary(*options.Vary);
        if (!problem.empty()) return problem;
        if (options.EbN0Tenths && ParseFieldRange(*options.Vary)->Field == EbN0SweepField)
            return "--ebn0 and --vary EbN0 both set the receiver noise: give one of them";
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
    for (const std::string& file : options.Merge)
        if (file.empty()) return "--merge: an empty file name";
    return "";
}

std::vector<std::string> SweepWarnings(const SweepDescription& description) {
    std::vector<std::string> warnings;
    const ModelParams& base = description.Base;
    auto varies = [&](const char* name) { return description.Field == FindSweepField(name); };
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
