// psk1207m: multitone DPSK link simulation and picture. With no arguments
// it reads PSK1207m.txt from the current directory; see --help.
#include <unistd.h>

#include "app/command_line.h"
#include "app/exit_codes.h"
#include "app/picture_run.h"
#include "app/sweep_command.h"
#include "io/console.h"

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    if (!psk::OpenStandardDescriptors()) return psk::ExitFailed;
    const psk::Command command = psk::ParseCommandLine(argc, argv);
    switch (command.Kind) {
    case psk::CommandKind::Show:
        // As GNU programs do: help or version that cannot be written is a failure.
        return psk::WriteText(STDOUT_FILENO, command.Text).has_value() ? psk::ExitOk
                                                                        : psk::ExitFailed;
    case psk::CommandKind::Refused:
        (void)psk::WriteText(STDERR_FILENO, command.Text);  // nowhere left to report to
        return psk::ExitBadInput;
    case psk::CommandKind::Sweep:
        return psk::RunSweepCommand(command.Sweep);
    case psk::CommandKind::Plot:
        return psk::RunPlotCommand(command.Plot);
    case psk::CommandKind::Picture:
        break;
    }
    return psk::RunPicture(command.Picture);
}
