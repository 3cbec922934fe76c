/*
 * Loads the window code as a module at run time and lets it show an exploration and act on the
 * user's input. Calls go both ways: WindowOutput drives the module through the table its factory
 * fills in, and the module calls back through a table of Host functions that share one Host as
 * their context. A key or pointer position goes to the exploration, and when that reports a
 * change, Host converts the pixels and title again for the module to fetch. Open has to succeed
 * before ShowAndExplore, and Close ends the module's window before the shared state is freed.
 */
#include "app/window_output.h"

#include <string>
#include <vector>

#include <unistd.h>

#include "app/exit_codes.h"
#include "io/console.h"
#include "io/module_loader.h"
#include "io/system_facts.h"
#include "render/status_strip.h"
#include "session/picture_colours.h"
#include "window/window_interface.h"

namespace psk::app {

using io::WriteLine;
using model::ExploreKey;

const char* const WindowModuleName = PSK_WINDOW_MODULE_NAME;

namespace {

constexpr int ContentHeight = render::ScreenHeight + render::StripHeight;

// Two steps are needed because # does not expand its argument: with a limit defined as 10,
// PSK_TEXT gives "10", while PSK_TEXT_OF alone would give the macro's name.
#define PSK_TEXT_OF(value) #value
#define PSK_TEXT(value) PSK_TEXT_OF(value)
constexpr const char* DisplayStalledLine =
    "the display has not answered for " PSK_TEXT(PSK_WINDOW_DISPLAY_LIMIT_SECONDS) " seconds: the run ends";

// The window's own failures are the program's.
static_assert(PSK_WINDOW_NO_DISPLAY == InitNoDisplay && PSK_WINDOW_NO_WINDOW == InitNoWindow);

// What the window shows of the run and what it lends the module: the
// contents in the module's pixel format, the title, the keys and the
// terminal's watch.
struct Host {
    // Not owned, and null until ShowAndExplore sets it; it must stay valid for as long as the
    // module may call ApplyKey or Point.
    Exploration* Explored = nullptr;
    std::vector<std::uint32_t> Pixels =
        std::vector<std::uint32_t>(render::ScreenWidth * ContentHeight);
    std::uint32_t Background = 0;
    std::string Title;
    io::LineWatch Terminal;

    // The picture, and below it the strip's top rows.
    void Convert() {
        const session::ExploredRun& run = Explored->Run();
        session::PictureToArgb(run.Picture(), render::ScreenHeight, Pixels.data());
        // The strip starts at row ScreenHeight, column 0, directly after the picture's last pixel;
        // ContentHeight leaves room for exactly these StripHeight rows.
        session::PictureToArgb(run.Strip(), render::StripHeight,
                               Pixels.data() + render::ScreenWidth * render::ScreenHeight);
        Background = session::Argb(render::PaletteColour(run.Picture(), 0));
        Title = run.Title();
    }

    static Host& Of(void* context) { return *static_cast<Host*>(context); }

    // Hands out a pointer into Pixels, not a copy. Convert overwrites that buffer in place and
    // never resizes it, so the address holds until Loaded is freed.
    static psk_window_contents Contents(void* context) {
        const Host& host = Of(context);
        return {host.Pixels.data(), render::ScreenWidth, ContentHeight, host.Background};
    }

    // Valid only until the next Convert, which assigns Title and may move its characters.
    static const char* TitleOf(void* context) { return Of(context).Title.c_str(); }

    // Returns 1 when the contents changed and 0 when they did not. The cast relies on both enums
    // having the same values, which the assertions below Host check for a selection of keys.
    static int ApplyKey(void* context, psk_window_key key) {
        Host& host = Of(context);
        if (!host.Explored->Apply(static_cast<ExploreKey>(key))) return 0;
        host.Convert();
        return 1;
    }

    // Only the strip changes: the picture stays as it is.
    static int Point(void* context, int x, int y) {
        Host& host = Of(context);
        const bool inPicture = x >= 0 && y >= 0 && x < render::ScreenWidth && y < render::ScreenHeight;
        // Outside the picture both coordinates become -1, even if one is in range: a pointer over
        // the strip at x = 5, y = ScreenHeight is passed on as -1, -1.
        if (!host.Explored->Point(inPicture ? x : -1, inPicture ? y : -1)) return 0;
        host.Convert();
        return 1;
    }

    // On the module's watching thread, while the window's thread is stuck
    // in a display call: nothing but what a signal handler may do, and
    // nothing of the console's that the stuck thread might hold.
    [[noreturn]] static void DisplayStalled(void*) {
        io::RestoreTerminal();
        WriteLine(DisplayStalledLine);
        // _exit runs no destructors or exit handlers, so the terminal has to be restored
        // explicitly before it.
        _exit(ExitFailed);
    }

    static int WatchTerminal(void* context) {
        switch (Of(context).Terminal.Take()) {
        case io::LineInput::Nothing:
            return PSK_TERMINAL_NOTHING;
        case io::LineInput::Line:
            return PSK_TERMINAL_LINE;
        case io::LineInput::Ended:
            return PSK_TERMINAL_ENDED;
        }
        // Reached only by a value outside the three cases; it counts as the end of input.
        return PSK_TERMINAL_ENDED;
    }
};

// The keys of the interface are the exploration's, in the same order.
static_assert(static_cast<int>(ExploreKey::PreviousField) == PSK_KEY_PREVIOUS_FIELD &&
              static_cast<int>(ExploreKey::NextValue) == PSK_KEY_NEXT_VALUE &&
              static_cast<int>(ExploreKey::NewSeed) == PSK_KEY_NEW_SEED &&
              static_cast<int>(ExploreKey::WriteParameters) == PSK_KEY_WRITE_PARAMETERS &&
              static_cast<int>(ExploreKey::ReadParameters) == PSK_KEY_READ_PARAMETERS &&
              static_cast<int>(ExploreKey::NextError) == PSK_KEY_NEXT_ERROR &&
              static_cast<int>(ExploreKey::NextDecision) == PSK_KEY_NEXT_DECISION &&
              static_cast<int>(ExploreKey::ExplainErrors) == PSK_KEY_EXPLAIN_ERRORS);

}  // namespace

// Interface points at HostState in the same object, so a Loaded must not be copied or moved; it is
// created on the heap and stays at one address.
struct WindowOutput::Loaded {
    Host HostState;
    psk_window_host Interface{&HostState,          Host::Contents,      Host::TitleOf,
                              Host::ApplyKey,      Host::Point,         Host::WatchTerminal,
                              Host::DisplayStalled};
    psk_window_module Module{};
    bool Open = false;
};

WindowOutput::WindowOutput() = default;

WindowOutput::~WindowOutput() {
    Close();
}

bool WindowOutput::Open() {
    Close();
    const auto cannotLoad = [](const std::string& why) {
        WriteLine(("cannot load the window: " + why).c_str());
        WriteLine("init error ", InitNoWindowModule);
        return false;
    };
    const auto factory =
        io::FindModuleSymbol(ProgramModuleFolders, WindowModuleName, PSK_WINDOW_FACTORY);
    if (!factory) return cannotLoad(factory.error().Text);
    loaded_ = std::make_unique<Loaded>();
    const auto make = reinterpret_cast<psk_window_factory>(*factory);
    // The factory receives the addresses of both tables, so Loaded has to exist first. It returns
    // the module's own interface version, which must equal ours before any entry in Module is
    // used.
    const int version = make(PSK_WINDOW_INTERFACE_VERSION, &loaded_->Interface, &loaded_->Module);
    if (version != PSK_WINDOW_INTERFACE_VERSION || loaded_->Module.window == nullptr) {
        // Open is still false here, so the module's close is not called; version is a local copy
        // and remains usable for the message.
        loaded_.reset();
        return cannotLoad(version != PSK_WINDOW_INTERFACE_VERSION
                              ? std::string(WindowModuleName) + " is built for window interface " +
                                    std::to_string(version) + ", this program for " +
                                    std::to_string(PSK_WINDOW_INTERFACE_VERSION)
                              : std::string("no memory for the window"));
    }
    // Set before the module's open is called, so that Close also calls the module's close after an
    // open that failed.
    loaded_->Open = true;
    const int opened =
        loaded_->Module.open(loaded_->Module.window, render::ScreenWidth, ContentHeight);
    if (opened == PSK_WINDOW_OPENED) return true;
    WriteLine("init error ", opened);
    if (opened == InitNoDisplay)
        io::WriteErrorLine(("psk1207m: the display " + io::AnnouncedDisplay() +
                            " cannot be reached; write the picture with --output FILE instead")
                               .c_str());
    return false;
}

bool WindowOutput::ShowAndExplore(Exploration& exploration) {
    if (!loaded_) return false;
    Host& host = loaded_->HostState;
    host.Explored = &exploration;
    // The pixels and title must be ready before show, since the module may ask for them from then
    // on.
    host.Convert();
    if (loaded_->Module.show(loaded_->Module.window) == 0) {
        // Still the window's start.
        WriteLine("cannot show the picture in the window");
        WriteLine("init error ", InitNoWindow);
        return false;
    }
    WriteLine("picture shown in the window, press ENTER to end");
    loaded_->Module.explore(loaded_->Module.window);
    return true;
}

void WindowOutput::Close() {
    // The module's close comes before the reset because the module was given pointers into Loaded.
    // With nothing loaded this does nothing, so repeated calls are harmless.
    if (loaded_ && loaded_->Open) loaded_->Module.close(loaded_->Module.window);
    loaded_.reset();
}

}  // namespace psk::app
