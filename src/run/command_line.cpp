#include "run/command_line.h"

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
    if (parse != nullptr && parse(CommandLineModuleVersion, argc, argv, &result)) return result;
    if (parse != nullptr) problem = std::string(ModuleName) + " is no parser of this program";
    result = CommandLine{};
    result.ExitCode = ExitNoParser;
    result.Err = "psk1207m: cannot load the command-line parser: " + problem + "\n";
    return result;
}

}  // namespace psk
