// psk1207m: multitone DPSK link simulation and picture. Takes no arguments;
// reads PSK1207m.txt from the current directory.
#include "run/run_sequence.h"

int main() {
    return psk::RunSequence();
}
