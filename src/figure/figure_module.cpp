// The figure module's one export (see figure/figure_interface.h): the
// drawing function, for a program built against the same interface.
//
// Built into psk1207m-figure.so with cairo, never into the program.
#include "figure/figure_drawing.h"
#include "figure/figure_interface.h"

extern "C" __attribute__((visibility("default"))) psk_figure_draw_function
psk_figure_module_init(int version) {
    return version == PSK_FIGURE_INTERFACE_VERSION ? psk::figure::RenderFigure : nullptr;
}
