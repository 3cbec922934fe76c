// psk1207m: multitone DPSK link simulation and picture. With no arguments
// it reads PSK1207m.txt from the current directory; see --help.
#include <cstdio>

#include "display/console.h"
#include "run/command_line.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    if (!psk::OpenStandardDescriptors()) return 1;
    const psk::CommandLine command = psk::ReadCommandLine(argc, argv);
    if (!command.Run) {
        std::fputs(command.Out.c_str(), stdout);
        std::fputs(command.Err.c_str(), stderr);
        return command.ExitCode;
    }
    if (command.Sweep) return psk::RunSweep(command.SweepRequest);
    return psk::RunSequence(command.Options);
}
