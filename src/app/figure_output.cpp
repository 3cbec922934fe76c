/*
 * Looks up the figure module's init function, gives it the interface version to get a draw
 * function, and gathers what that draws into a string through Collect.
 */
#include "app/figure_output.h"

#include <string>

#include "app/module_folders.h"
#include "figure/figure_interface.h"
#include "io/module_loader.h"

namespace psk::app {

namespace {

// `context` must point to a std::string. Each call appends, so chunks of 3 and 5 bytes leave 8;
// the explicit size keeps zero bytes.
int Collect(void* context, const unsigned char* bytes, size_t size) {
    static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(bytes), size);
    return 0;
}

}  // namespace

model::Expected<std::string, model::Problem> DrawFigure(sweep::FigurePlan& figure,
                                                        sweep::FigureFormat format) {
    const model::Expected<void*, model::Problem> symbol =
        io::FindModuleSymbol(ProgramModuleFolders, PSK_FIGURE_MODULE_NAME, PSK_FIGURE_MODULE_INIT);
    if (!symbol)
        return model::Fail(model::ProblemKind::Unavailable,
                           "cannot draw figures: ", symbol.error().Text);
    const auto init = reinterpret_cast<psk_figure_module_init_function>(*symbol);
    const psk_figure_draw_function draw = init(PSK_FIGURE_INTERFACE_VERSION);
    if (draw == nullptr)
        return model::Fail(model::ProblemKind::Unavailable,
                           "cannot draw figures: " PSK_FIGURE_MODULE_NAME
                           " is built for another figure interface");
    std::string bytes;
    // Starts empty, so the message below stays a terminated string even if draw fails without
    // writing one.
    char error[256] = "";
    // On failure the bytes collected so far are dropped, so the caller gets no partial file.
    if (draw(&figure.View(format), Collect, &bytes, error, sizeof error) != 0)
        return model::Fail(model::ProblemKind::Unavailable, "cannot draw the figure: ", error);
    return bytes;
}

}  // namespace psk::app
