// The command line of `psk1207m sweep`: its options, declared on a CLI11
// subcommand, and the checks of what CLI11 cannot check itself.
//
//   psk1207m sweep [--vary FIELD=FROM..TO] [--runs N] [--seed S] [--jobs J]
//                  [--shard K/N] [--params FILE] [--plot FILE]
//   psk1207m sweep --merge FILE... [--plot FILE]
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Validator;
}  // namespace CLI

namespace psk {

constexpr std::uint64_t MaxSweepRuns = 1000000000;
constexpr unsigned MaxSweepJobs = 4096;

struct SweepOptions {
    std::optional<std::string> Vary;      // FIELD=FROM..TO; none: one point
    std::uint64_t Runs = 1000;            // per point, 1 .. MaxSweepRuns
    std::optional<std::uint32_t> Seed;    // of run 0; none: the clock's
    std::optional<unsigned> Jobs;         // threads, 1 .. MaxSweepJobs; none: every processor
    std::optional<std::string> Shard;     // K/N; none: all runs
    std::string Params = "PSK1207m.txt";  // read by the caller
    std::optional<std::string> Plot;      // PNG file of the plot
    std::vector<std::string> Merge;       // tables of the shares to merge; empty: run a sweep
};

// Declares the options on `sweep`, bound to `options`, with the checks
// CLI11 can make (numbers, ranges, --merge against the options of a run).
// In the command-line parser module only.
void AddSweepOptions(CLI::App& sweep, SweepOptions& options);

// A CLI11 transform (it rewrites the text) for a number written in decimal
// digits, lowest to highest;
// it strips leading zeros, which CLI11 would take for octal ("010" is 10),
// and refuses what CLI11 would also read ("0x10", " 5", "+5").
CLI::Validator DecimalNumber(std::uint64_t lowest, std::uint64_t highest);

// What is wrong with `options` in one line (no line end), or "" when they
// are good: a --vary that names no field, has FROM > TO or no accepted
// value in its range, or is not FIELD=FROM..TO; a --shard that is not K/N
// with 0 <= K < N; a number out of range; an empty file name.
std::string CheckSweepOptions(const SweepOptions& options);

}  // namespace psk
