// A window module built for an older window interface: it loads and exports
// the factory, and like any module whose version differs from the caller's
// it fills nothing and answers with the version it was built for. Put in the
// window module's place beside a copy of the program, it must be refused
// with a line that names both versions.
#include "window/window_interface.h"

namespace {

constexpr int OlderInterfaceVersion = 2;
static_assert(OlderInterfaceVersion < PSK_WINDOW_INTERFACE_VERSION);

}  // namespace

extern "C" __attribute__((visibility("default"))) int
psk_window_module_init(int, const psk_window_host*, psk_window_module*) {
    return OlderInterfaceVersion;
}
