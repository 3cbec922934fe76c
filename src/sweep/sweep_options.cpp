#include "sweep/sweep_options.h"


namespace psk {

namespace {

std::string FieldNames() {
    std::string names;
    for (const ParameterField& field : ParameterFields)
        names += (names.empty() ? "" : ", ") + std::string(field.Name);
    return names;
}

std::string CheckVary(const std::string& vary) {
    const std::optional<FieldRange> range = ParseFieldRange(vary);
    if (!range) {
        const std::string name = vary.substr(0, vary.find('='));
        if (FindParameterField(name.c_str()) < 0)
            return "--vary: no field called \"" + name + "\" (the fields are " + FieldNames() + ")";
        return "--vary: \"" + vary + "\" is not FIELD=FROM..TO";
    }
    if (range->From > range->To) return "--vary " + vary + ": FROM is greater than TO";
    SweepDescription description;
    description.Field = range->Field;
    description.From = range->From;
    description.To = range->To;
    if (SweepValues(description).empty()) {
        const ParameterField& field = ParameterFields[range->Field];
        return "--vary " + vary + ": no accepted value in the range (" + field.Name + " takes " +
               field.AcceptedText + ")";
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
    if (options.Vary) {
        const FieldRange range = *ParseFieldRange(*options.Vary);
        description.Field = range.Field;
        description.From = range.From;
        description.To = range.To;
        description.Base.*ParameterFields[range.Field].Member =
            static_cast<std::int16_t>(SweepValues(description).front());
    }
    if (options.Shard) description.Share = *ParseShare(*options.Shard);
    return description;
}

std::string CheckSweepOptions(const SweepOptions& options) {
    if (options.Vary) {
        const std::string problem = CheckVary(*options.Vary);
        if (!problem.empty()) return problem;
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

}  // namespace psk
