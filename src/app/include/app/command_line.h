// The program's command line, parsed with getopt_long: the GNU forms
// (--opt=value or --opt value, unambiguous abbreviations of long options,
// -- to end the options).
//
//   psk1207m [--params FILE] [--seed N] [--set FIELD=VALUE]... [--ebn0 DB]
//            [--output FILE] [--no-wait]
//   psk1207m --from PICTURE [--output FILE] [--no-wait]
//   psk1207m --from PICTURE --params-out FILE
//   psk1207m sweep [sweep options]           (see psk1207m sweep --help)
//   psk1207m plot TABLE... --output FILE     (see psk1207m plot --help)
//   psk1207m --help | --version
//
// With no arguments a run is exactly the classic one: PSK1207m.txt in the
// current folder, a seed from the clock, the window or PSK1207m.png, and
// the waits for ENTER.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/parameter_file.h"
#include "app/sweep_command.h"
#include "sweep/sweep_options.h"

namespace psk::app {

// The output name that stands for standard output: `--output -` writes the
// PNG there (a file of that name is `./-`).
constexpr const char* StandardOutputName = "-";

// What the options ask of a picture run.
struct PictureOptions {
    std::string ParameterFile = model::ParameterFileName;  // as given, for the messages too
    std::optional<std::uint32_t> Seed;              // none: from the clock
    std::vector<model::FieldSetting> Set;           // --set and --ebn0, over the file's values
    std::optional<std::string> OutputFile;          // a PNG instead of the window or PSK1207m.png
    bool NoWait = false;                            // end without waiting for ENTER or a key
    // The run a PNG records, drawn instead of the parameter file's.
    std::optional<std::string> FromPicture;
    // With FromPicture: write its values as a parameter file here, print
    // the options it needs besides, and draw nothing.
    std::optional<std::string> ParamsOut;
};

enum class CommandKind {
    Picture,  // run with Picture
    Sweep,    // run `psk1207m sweep` with Sweep
    Plot,     // run `psk1207m plot` with Plot
    Show,     // write Text to standard output and end: help or version
    Refused,  // write Text to standard error and end: a bad command line
};

struct Command {
    CommandKind Kind = CommandKind::Picture;
    PictureOptions Picture;
    sweep::SweepOptions Sweep;
    PlotOptions Plot;
    std::string Text;  // with Show the text, with Refused the line, each with its line end
};

// The command of argv (argv[0] is the program's name). May reorder the
// arguments after "sweep", as getopt_long does.
Command ParseCommandLine(int argc, char** argv);

}  // namespace psk::app
