/*
 * Handles a run without arguments by itself and reaches the rest through the command module, whose
 * functions it looks up by name at run time. Both calls pass a version number that the module
 * checks, and both turn a missing or refusing module into one error line and ExitNoParser.
 */
#include "run/command_line.h"

#include <cstdio>

#include "platform/module_loader.h"

namespace psk {

namespace {

constexpr const char* ModuleName = PSK_CLI_MODULE_NAME;

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
    CommandLine result;
    if (argc <= 1) {
        result.Run = true;
        return result;
    }
    std::string problem;
    using Parse = decltype(&psk_parse_command_line);
    const auto parse =
        reinterpret_cast<Parse>(FindModuleSymbol(ModuleName, CommandLineModuleFactory, problem));
    // True means only that the versions agree: a bad command line also returns here, with Run
    // false and its own ExitCode and Err.
    if (parse != nullptr && parse(CommandLineModuleVersion, argc, argv, &result)) return result;
    if (parse != nullptr) problem = std::string(ModuleName) + " is no parser of this program";
    result = CommandLine{};
    result.ExitCode = ExitNoParser;
    result.Err = "psk1207m: cannot load the command-line parser: " + problem + "\n";
    return result;
}

int RunSweep(const SweepOptions& options) {
    std::string problem;
    using Run = decltype(&psk_run_sweep);
    const auto run =
        reinterpret_cast<Run>(FindModuleSymbol(ModuleName, SweepModuleFunction, problem));
    // -1 stands for a missing function as well as a refused version; run tells the two apart
    // below.
    const int code = run != nullptr ? run(CommandLineModuleVersion, &options) : -1;
    if (code >= 0) return code;
    if (run != nullptr) problem = std::string(ModuleName) + " is no sweep of this program";
    const std::string line = "psk1207m: cannot load the sweep: " + problem + "\n";
    std::fputs(line.c_str(), stderr);
    return ExitNoParser;
}

}  // namespace psk
