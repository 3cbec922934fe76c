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
const char* OutOfMemoryLine(psk::CommandKind kind) {
    switch (kind) {
    case psk::CommandKind::Sweep:
        return "psk1207m sweep: out of memory";
    case psk::CommandKind::Plot:
        return "psk1207m plot: out of memory";
    default:
        return "psk1207m: out of memory";
    }
}

// The command of a parsed command line, with the standard descriptors as
// the program found them.
int RunCommand(psk::Command& command, const psk::ClosedAtStart& closed) {
    switch (command.Kind) {
    case psk::CommandKind::Show:
        // As GNU programs do: help or version that cannot be written is a
        // failure, and so is a standard output that was closed, where the
        // text only went to /dev/null.
        if (closed.Output) {
            psk::WriteErrorLine("psk1207m: standard output is closed");
            return psk::ExitFailed;
        }
        if (const auto written = psk::WriteText(STDOUT_FILENO, command.Text); !written) {
            psk::WriteErrorLine(
                ("psk1207m: cannot write to standard output: " + written.error().Text).c_str());
            return psk::ExitFailed;
        }
        return psk::ExitOk;
    case psk::CommandKind::Refused:
        // A line that repeats an argument: written as a message, escaped.
        // A failure leaves nowhere to report to.
        command.Text.pop_back();  // its line end
        psk::WriteErrorLine(command.Text.c_str());
        return psk::ExitBadInput;
    case psk::CommandKind::Sweep:
        // The table is the sweep's result: before any work, a table that
        // could only go to /dev/null fails, and a reader that goes away
        // makes the write fail (exit 1) instead of killing the program.
        if (closed.Output) {
            psk::WriteErrorLine("psk1207m sweep: standard output is closed: the table has "
                                "nowhere to go");
            return psk::ExitFailed;
        }
        psk::IgnoreBrokenPipes();
        return psk::RunSweepCommand(command.Sweep);
    case psk::CommandKind::Plot:
        return psk::RunPlotCommand(command.Plot);
    case psk::CommandKind::Picture:
        break;
    }
    return psk::RunPicture(command.Picture);
}

// The command's exit code, once standard output is known to have got
// all it was given: a line that was lost (a full disk, a closed terminal)
// fails the command, which otherwise would report success for output that
// never arrived. A failure keeps its own code.
int CheckedOutput(int exitCode) {
    const auto checked = psk::CheckStandardOutput();
    if (checked) return exitCode;
    psk::WriteErrorLine(
        ("psk1207m: cannot write to standard output: " + checked.error().Text).c_str());
    return exitCode == psk::ExitOk ? psk::ExitFailed : exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    const auto closed = psk::OpenStandardDescriptors();
    if (!closed) return psk::ExitFailed;
    // Before the first allocation of any size: memory may be short from
    // the start, and the line must still come out.
    const char* outOfMemory = OutOfMemoryLine(psk::CommandKind::Picture);
    if (!psk::PrepareForOutOfMemory(outOfMemory, psk::ExitFailed)) {
        psk::WriteErrorLine(outOfMemory);
        return psk::ExitFailed;
    }
    try {
        psk::Command command = psk::ParseCommandLine(argc, argv);
        outOfMemory = OutOfMemoryLine(command.Kind);
        psk::PrepareForOutOfMemory(outOfMemory, psk::ExitFailed);
        return CheckedOutput(RunCommand(command, *closed));
    } catch (const std::bad_alloc&) {
        // Caught here, so that the way out unwinds: every object that put
        // the terminal or a file in a passing state puts it back (the
        // progress bar, a pending picture or plot, the window). The line
        // itself needs no memory.
        psk::WriteErrorLine(outOfMemory);
        return psk::ExitFailed;
    }
}
