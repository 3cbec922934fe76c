// psk1207m: multitone DPSK link simulation and picture. With no arguments
// it reads PSK1207m.txt from the current directory; see --help.
#include <unistd.h>

#include <new>
#include <string>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/picture_run.h"
#include "app/sweep_command.h"
#include "io/console.h"
#include "io/out_of_memory.h"
#include "io/signal_actions.h"

namespace {

// The line that ends a run out of memory names the command.
const char* OutOfMemoryLine(psk::app::CommandKind kind) {
    switch (kind) {
    case psk::app::CommandKind::Sweep:
        return "psk1207m sweep: out of memory";
    case psk::app::CommandKind::Plot:
        return "psk1207m plot: out of memory";
    default:
        return "psk1207m: out of memory";
    }
}

// The command of a parsed command line, with the standard descriptors as
// the program found them.
int RunCommand(psk::app::Command& command, const psk::io::ClosedAtStart& closed) {
    switch (command.Kind) {
    case psk::app::CommandKind::Show:
        // As GNU programs do: help or version that cannot be written is a
        // failure, and so is a standard output that was closed, where the
        // text only went to /dev/null.
        if (closed.Output) {
            psk::io::WriteErrorLine("psk1207m: standard output is closed");
            return psk::app::ExitFailed;
        }
        if (const auto written = psk::io::WriteText(STDOUT_FILENO, command.Text); !written) {
            psk::io::WriteErrorLine(
                ("psk1207m: cannot write to standard output: " + written.error().Text).c_str());
            return psk::app::ExitFailed;
        }
        return psk::app::ExitOk;
    case psk::app::CommandKind::Refused:
        // A line that repeats an argument: written as a message, escaped.
        // A failure leaves nowhere to report to.
        command.Text.pop_back();  // its line end
        psk::io::WriteErrorLine(command.Text.c_str());
        return psk::app::ExitBadInput;
    case psk::app::CommandKind::Sweep:
        // The table is the sweep's result: before any work, a table that
        // could only go to /dev/null fails, and a reader that goes away
        // makes the write fail (exit 1) instead of killing the program.
        if (closed.Output) {
            psk::io::WriteErrorLine("psk1207m sweep: standard output is closed: the table has "
                                    "nowhere to go");
            return psk::app::ExitFailed;
        }
        psk::io::IgnoreBrokenPipes();
        return psk::app::RunSweepCommand(command.Sweep);
    case psk::app::CommandKind::Plot:
        return psk::app::RunPlotCommand(command.Plot);
    case psk::app::CommandKind::Picture:
        break;
    }
    return psk::app::RunPicture(command.Picture);
}

// The command's exit code, once standard output is known to have got
// all it was given: a line that was lost (a full disk, a closed terminal)
// fails the command, which otherwise would report success for output that
// never arrived. A failure keeps its own code.
int CheckedOutput(int exitCode) {
    const auto checked = psk::io::CheckStandardOutput();
    if (checked) return exitCode;
    psk::io::WriteErrorLine(
        ("psk1207m: cannot write to standard output: " + checked.error().Text).c_str());
    return exitCode == psk::app::ExitOk ? psk::app::ExitFailed : exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    const auto closed = psk::io::OpenStandardDescriptors();
    if (!closed) return psk::app::ExitFailed;
    // Before the first allocation of any size: memory may be short from
    // the start, and the line must still come out.
    const char* outOfMemory = OutOfMemoryLine(psk::app::CommandKind::Picture);
    if (!psk::io::PrepareForOutOfMemory(outOfMemory, psk::app::ExitFailed)) {
        psk::io::WriteErrorLine(outOfMemory);
        return psk::app::ExitFailed;
    }
    try {
        psk::app::Command command = psk::app::ParseCommandLine(argc, argv);
        outOfMemory = OutOfMemoryLine(command.Kind);
        psk::io::PrepareForOutOfMemory(outOfMemory, psk::app::ExitFailed);
        return CheckedOutput(RunCommand(command, *closed));
    } catch (const std::bad_alloc&) {
        // Caught here, so that the way out unwinds: every object that put
        // the terminal or a file in a passing state puts it back (the
        // progress bar, a pending picture or plot, the window). The line
        // itself needs no memory.
        psk::io::WriteErrorLine(outOfMemory);
        return psk::app::ExitFailed;
    }
}
