// The program's command line. With no arguments a run is exactly the
// classic one: PSK1207m.txt in the current folder, a seed from the clock,
// the window or PSK1207m.png, and the waits for ENTER.
//
// The parser (CLI11) is a module of its own, psk1207m-cli.so, loaded only
// when there are arguments to parse: the library and the C++ streams it
// brings would cost every plain run a megabyte of memory and a hundred heap
// allocations. The sweep, which needs the streams too, runs in the same
// module. See platform/module_loader.h for where it is found.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/parameter_file.h"
#include "sweep/sweep_options.h"

namespace psk {

// What the options ask of a picture run.
struct RunOptions {
    std::string ParameterFile = ParameterFileName;  // as given, for the messages too
    std::optional<std::uint32_t> Seed;              // none: from the clock
    std::optional<std::string> OutputFile;          // a PNG instead of the window or PSK1207m.png
    bool NoWait = false;                            // end without waiting for ENTER or a key
};

struct CommandLine {
    // Run: go on with Options, or with SweepRequest when Sweep ("psk1207m
    // sweep ..."). Otherwise the process ends at once with
    // ExitCode, after writing Out to standard output and Err to standard
    // error: help or version (0), a bad command line (2), or a parser that
    // cannot be loaded (1).
    bool Run = false;
    bool Sweep = false;
    int ExitCode = 0;
    RunOptions Options;
    SweepOptions SweepRequest;
    std::string Out;
    std::string Err;
};

// Exit code of a command line that cannot be understood.
constexpr int ExitBadCommandLine = 2;
// Exit code when the parser module cannot be loaded.
constexpr int ExitNoParser = 1;

// The command line of argv: the defaults without arguments, else what the
// parser module makes of them.
CommandLine ReadCommandLine(int argc, const char* const* argv);

// `psk1207m sweep` with these options, run in the command module (which
// holds the sweep too); the process exit code.
int RunSweep(const SweepOptions& options);

// The parser module's side (psk1207m-cli.so). Changes whenever CommandLine
// or the factory changes.
constexpr int CommandLineModuleVersion = 2;
constexpr const char* CommandLineModuleFactory = "psk_parse_command_line";
constexpr const char* SweepModuleFunction = "psk_run_sweep";

}  // namespace psk

// Parses argv into `result`; false when `version` is not the module's own.
extern "C" __attribute__((visibility("default"))) bool
psk_parse_command_line(int version, int argc, const char* const* argv,
                       psk::CommandLine* result) noexcept;

// Runs the sweep of `options` (see run/sweep_run.h); the exit code, or -1
// when `version` is not the module's own.
extern "C" __attribute__((visibility("default"))) int
psk_run_sweep(int version, const psk::SweepOptions* options) noexcept;
