#include "sweep/sweep_options.h"

#include <CLI/CLI.hpp>

#include "model/parameters.h"
#include "sweep/sweep_table.h"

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

void AddSweepOptions(CLI::App& sweep, SweepOptions& options) {
    CLI::Option* vary =
        sweep
            .add_option("--vary", options.Vary,
                        "Step the parameter FIELD through its accepted values from FROM to TO")
            ->type_name("FIELD=FROM..TO");
    CLI::Option* runs = sweep.add_option("--runs", options.Runs, "Runs per point")
                            ->check(CLI::Range(std::uint64_t{1}, MaxSweepRuns))
                            ->capture_default_str();
    CLI::Option* seed =
        sweep
            .add_option("--seed", options.Seed,
                        "Seed of run 0; run r uses S + r (default: the time of day)")
            ->type_name("S");
    CLI::Option* jobs =
        sweep.add_option("--jobs", options.Jobs, "Threads to run on (default: every processor)")
            ->check(CLI::Range(1u, MaxSweepJobs))
            ->type_name("J");
    CLI::Option* shard =
        sweep.add_option("--shard", options.Shard, "Only the runs r with r mod N = K, 0 <= K < N")
            ->type_name("K/N");
    CLI::Option* params = sweep.add_option("--params", options.Params, "Parameter file")
                              ->type_name("FILE")
                              ->capture_default_str();
    sweep.add_option("--plot", options.Plot, "Also draw the error rates as a PNG picture")
        ->type_name("FILE");
    sweep
        .add_option("--merge", options.Merge,
                    "Sum the tables of all shares of one sweep into the table of the whole")
        ->type_name("FILE")
        ->excludes(vary)
        ->excludes(runs)
        ->excludes(seed)
        ->excludes(jobs)
        ->excludes(shard)
        ->excludes(params);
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
