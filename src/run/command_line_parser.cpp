// The command-line parser module (see command_line.h): CLI11, built into
// psk1207m-cli.so, never into the program.
#include <sstream>

#include <CLI/CLI.hpp>

#include "run/command_line.h"
#include "sweep/sweep_options.h"

namespace psk {

namespace {

constexpr const char* ProgramName = "psk1207m";

// CLI11's own message for the error, on one line.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// The options that take no value.
constexpr const char* Flags[] = {"--no-wait", "--help", "--version"};

// What GNU rules make of two forms that CLI11 reads otherwise: "--name="
// is an empty value, where CLI11 would take the next argument for it
// ("--output= --no-wait" would write a file called --no-wait), and a flag
// takes no value at all ("--no-wait=0" would mean: wait). The problem with
// the first such argument, or "" when there is none.
std::string CheckGnuForms(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") break;
        for (const char* flag : Flags)
            if (arg.rfind(std::string(flag) + "=", 0) == 0)
                return std::string(flag) + " takes no value";
        if (arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.back() == '=')
            return arg + " gives no value after the \"=\"";
    }
    return "";
}

}  // namespace

// Help and version go to `out`; a bad command line is one line on `err`
// that names the problem and points to --help.
CommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                             std::ostream& err) {
    CommandLine result;
    RunOptions& options = result.Options;

    CLI::App app{"Simulates a multitone DPSK data link and draws the whole run as one picture.",
                 ProgramName};
    app.set_version_flag("--version", std::string(ProgramName) + " " PSK_VERSION,
                         "Show the program's version and end");
    app.set_help_flag("-h,--help", "Show this help and end");
    CLI::Option* params = app.add_option("--params", options.ParameterFile,
                                         "Read the parameters from FILE instead of PSK1207m.txt")
                              ->type_name("FILE");
    CLI::Option* seed =
        app.add_option("--seed", options.Seed,
                       "Draw the run's random numbers from seed N (0 to 4294967295) instead of "
                       "the clock; the picture records its seed")
            ->type_name("N")
            // Decimal only: the picture's Seed entry is written so.
            ->transform(DecimalNumber(0, 4294967295u));
    CLI::Option* output =
        app.add_option("--output", options.OutputFile,
                       "Write the picture as a PNG to FILE instead of PSK1207m.png, also when a "
                       "display is there")
            ->type_name("FILE");
    CLI::Option* noWait =
        app.add_flag("--no-wait", options.NoWait,
                     "End without waiting for ENTER or a key; writes the picture file");
    CLI::App* sweep = app.add_subcommand(
        "sweep", "Error rates over many runs: the decisions the picture marks, counted, as a CSV "
                 "table (see psk1207m sweep --help)");
    AddSweepOptions(*sweep, result.SweepRequest);
    app.footer("With no options it reads PSK1207m.txt in the current folder, shows the "
               "picture in a window when a display is there or writes PSK1207m.png, and "
               "waits for ENTER.");

    if (const std::string problem = CheckGnuForms(argc, argv); !problem.empty()) {
        err << ProgramName << ": " << problem << " (see " << ProgramName << " --help)\n";
        result.ExitCode = ExitBadCommandLine;
        return result;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        result.ExitCode = app.exit(e, out, err);
        return result;
    } catch (const CLI::CallForVersion& e) {
        result.ExitCode = app.exit(e, out, err);
        return result;
    } catch (const CLI::ParseError& e) {
        err << ProgramName << ": " << OneLine(e.what()) << " (see " << ProgramName << " --help)\n";
        result.ExitCode = ExitBadCommandLine;
        return result;
    }
    if (sweep->count() > 1) {
        err << ProgramName << ": \"sweep\" is given twice (see " << ProgramName
            << " sweep --help)\n";
        result.ExitCode = ExitBadCommandLine;
        return result;
    }
    if (*sweep) {
        // The picture's options say nothing to a sweep, which has its own.
        for (const CLI::Option* option : {params, seed, output, noWait}) {
            if (option->count() == 0) continue;
            err << ProgramName << ": " << option->get_name()
                << " is an option of a picture run; give it after \"sweep\" if the sweep has "
                   "it (see "
                << ProgramName << " sweep --help)\n";
            result.ExitCode = ExitBadCommandLine;
            return result;
        }
        result.Sweep = true;
    }
    result.Run = true;
    return result;
}

}  // namespace psk

extern "C" bool psk_parse_command_line(int version, int argc, const char* const* argv,
                                       psk::CommandLine* result) noexcept {
    if (version != psk::CommandLineModuleVersion) return false;
    // Nothing may throw across into the program.
    try {
        std::ostringstream out;
        std::ostringstream err;
        *result = psk::ParseCommandLine(argc, argv, out, err);
        result->Out = out.str();
        result->Err = err.str();
    } catch (const std::exception& e) {
        *result = psk::CommandLine{};
        result->ExitCode = psk::ExitBadCommandLine;
        result->Err = std::string("psk1207m: ") + e.what() + "\n";
    }
    return true;
}
