// psk1207m: multitone DPSK link simulation and picture. Takes no arguments;
// reads PSK1207m.txt from the current directory.
#include "display/console.h"
#include "run/run_sequence.h"

int main() {
    // Before anything is opened, so that nothing opened later takes the
    // number of a closed standard descriptor.
    if (!psk::OpenStandardDescriptors()) return 1;
    return psk::RunSequence();
}
