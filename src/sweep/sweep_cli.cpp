// The options of `psk1207m sweep` on a CLI11 subcommand. Built into the
// command-line parser module only, like all of CLI11 (see
// run/command_line.h).
#include <CLI/CLI.hpp>

#include "sweep/sweep_options.h"

namespace psk {

// The validator also rewrites its text, and as a transform the rewritten text is what CLI11
// converts and stores. An empty return accepts the value, any other text is the error. The lambda
// captures by value because it outlives this call.
CLI::Validator DecimalNumber(std::uint64_t lowest, std::uint64_t highest) {
    const std::string range = std::to_string(lowest) + " to " + std::to_string(highest);
    return CLI::Validator(
        [lowest, highest, range](std::string& text) -> std::string {
            // Digits only, so signs, spaces and "0x10" are refused here and std::stoull below has
            // no malformed text to throw on.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
                return "must be a whole number from " + range + ", found \"" + text + "\"";
            // CLI11 reads a leading 0 as octal: the zeros go first.
            const std::size_t first = text.find_first_not_of('0');
            // "007" becomes "7". Text of zeros only has no other digit to find, so "000" becomes
            // "0" instead of an empty string.
            text = first == std::string::npos ? "0" : text.substr(first);
            // The length test must come first: 19 digits are at most 9999999999999999999, which
            // fits 64 bits, while longer text could make std::stoull throw.
            const bool fits =
                text.size() < 20 && std::stoull(text) >= lowest && std::stoull(text) <= highest;
            if (!fits) return "must be from " + range + ", found " + text;
            return "";
        },
        "", "decimal number");
}

// CLI11 keeps references to the fields of `options` and writes them while parsing, so `options`
// must outlive the parse.
void AddSweepOptions(CLI::App& sweep, SweepOptions& options) {
    CLI::Option* vary =
        sweep
            .add_option("--vary", options.Vary,
                        "Step the parameter FIELD through its accepted values from FROM to TO")
            ->type_name("FIELD=FROM..TO");
    CLI::Option* runs = sweep.add_option("--runs", options.Runs, "Runs per point, 1 to 1000000000")
                            ->transform(DecimalNumber(1, MaxSweepRuns))
                            ->capture_default_str();
    CLI::Option* seed =
        sweep
            .add_option("--seed", options.Seed,
                        "Seed of run 0; run r uses S + r (default: the time of day)")
            ->type_name("S")
            ->transform(DecimalNumber(0, 4294967295u));
    CLI::Option* jobs =
        sweep.add_option("--jobs", options.Jobs, "Threads to run on (default: every processor)")
            ->transform(DecimalNumber(1, MaxSweepJobs))
            ->type_name("J");
    CLI::Option* shard =
        sweep.add_option("--shard", options.Shard, "Only the runs r with r mod N = K, 0 <= K < N")
            ->type_name("K/N");
    CLI::Option* params = sweep.add_option("--params", options.Params, "Parameter file")
                              ->type_name("FILE")
                              ->capture_default_str();
    sweep.add_option("--plot", options.Plot, "Also draw the error rates as a PNG picture")
        ->type_name("FILE");
    // --merge takes its sweep from the tables, so the options that would describe or run a new one
    // are refused beside it. --plot is not excluded, since a merged table can be drawn too.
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

}  // namespace psk
