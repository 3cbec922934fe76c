// psk1207m: multitone DPSK link simulation and picture. With no arguments
// it reads PSK1207m.txt from the current directory; see --help.
#include <iostream>

#include "display/console.h"
#include "run/command_line.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    if (!psk::OpenStandardDescriptors()) return 1;
    const psk::CommandLine command = psk::ParseCommandLine(argc, argv, std::cout, std::cerr);
    if (!command.Run) return command.ExitCode;
    return psk::RunSequence(command.Options);
}
