// The window module (see window/window_interface.h): the picture in a
// window, scaled by a whole number with nearest-neighbour sampling, so that
// every picture pixel is a solid square of screen pixels in exactly its
// colour. When the window is larger than a whole multiple of its contents,
// the margin shows the background colour.
//
// While the window waits for the end of the run, the user explores the run
// behind the picture with keys: each key the host says changed the contents
// is shown in the next frame, with the window title naming what the host
// says.
//
// Everything that can fail (reaching the display, the window, the renderer,
// the texture) happens when the window opens, so that a failure is a failed
// initialise reported before anything is drawn. The window stays hidden
// until it shows the first contents.
//
// The picture is a small palette image: SDL's software renderer draws it,
// with no GPU and no GL driver, whose failures under tight resource limits
// (address space, processes) crash or freeze a process instead of failing
// a call. Once the display is reached, every display call is bounded in time
// (display_watch.h). SDL's own log messages are not shown: the program says
// what failed.
//
// Built into psk1207m-window.so with SDL2, never into the program.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include <SDL.h>

#include "display_probe.h"
#include "display_watch.h"
#include "window/window_interface.h"

namespace psk::window {

namespace {

constexpr const char* WindowTitle = "psk1207m";

// How long one wait for window events lasts while the terminal is watched
// too: short enough that a line typed there ends the run without a
// noticeable delay, long enough that the waiting costs no CPU.
constexpr int EventWaitMs = 100;

// The largest whole scale at which contents of width x height fit the
// usable area of the first display (the desktop less panels and docks); 1
// when even the unscaled contents do not fit, so that the window is never
// smaller.
int LargestScale(int width, int height) {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / width, usable.h / height));
}

void Silent(void*, int, SDL_LogPriority, const char*) {}

bool Announced(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

// Only the drivers of the displays announced, X first: when that display
// cannot be reached, SDL would otherwise carry on with an off-screen driver,
// and the run would wait for an ENTER in a window nobody can see, or try a
// display nobody announced, whose libraries complain on the terminal.
const char* AnnouncedVideoDrivers() {
    const bool x = Announced("DISPLAY");
    const bool wayland = Announced("WAYLAND_DISPLAY");
    return x && wayland ? "x11,wayland" : wayland ? "wayland" : "x11";
}

// The index of SDL's software renderer, or -1 when there is none.
int SoftwareRendererIndex() {
    const int count = SDL_GetNumRenderDrivers();
    for (int i = 0; i < count; ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0)
            return i;
    }
    return -1;
}

bool IsEnterKey(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN &&
           (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER);
}

// The keys that explore, and what each one means. SDL names a key by its
// unshifted symbol, so S and W count with or without Shift.
struct ExploreKeyBinding {
    SDL_Keycode Symbol;
    psk_window_key Meaning;
};
constexpr ExploreKeyBinding ExploreKeys[] = {
    {SDLK_UP, PSK_KEY_PREVIOUS_FIELD},      {SDLK_DOWN, PSK_KEY_NEXT_FIELD},
    {SDLK_LEFT, PSK_KEY_PREVIOUS_VALUE},    {SDLK_RIGHT, PSK_KEY_NEXT_VALUE},
    {SDLK_PAGEUP, PSK_KEY_TEN_VALUES_BACK}, {SDLK_PAGEDOWN, PSK_KEY_TEN_VALUES_ON},
    {SDLK_SPACE, PSK_KEY_NEW_SEED},         {SDLK_s, PSK_KEY_SAVE_PICTURE},
    {SDLK_w, PSK_KEY_WRITE_PARAMETERS},     {SDLK_r, PSK_KEY_READ_PARAMETERS},
    {SDLK_e, PSK_KEY_NEXT_ERROR},           {SDLK_d, PSK_KEY_NEXT_DECISION},
    {SDLK_x, PSK_KEY_EXPLAIN_ERRORS},
};

// The key's meaning while exploring, or false for a key that has none.
bool ExploreKeyOf(const SDL_Event& event, psk_window_key& key) {
    if (event.type != SDL_KEYDOWN) return false;
    for (const ExploreKeyBinding& binding : ExploreKeys) {
        if (binding.Symbol == event.key.keysym.sym) {
            key = binding.Meaning;
            return true;
        }
    }
    return false;
}

// Where the mouse now rests in the contents' pixels (the renderer's
// logical size turns the window's coordinates into them), or false for an
// event that does not move it. Leaving the window, or resting outside the
// contents (on the margin), is (-1, -1).
bool PointerOf(const SDL_Event& event, int width, int height, int& x, int& y) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
        x = y = -1;
        return true;
    }
    if (event.type != SDL_MOUSEMOTION) return false;
    x = event.motion.x;
    y = event.motion.y;
    if (x < 0 || y < 0 || x >= width || y >= height) x = y = -1;
    return true;
}

bool IsWindowClosed(const SDL_Event& event) {
    return event.type == SDL_QUIT ||
           (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE);
}

// Events after which the window's contents may be gone or out of place.
bool NeedsRedraw(const SDL_Event& event) {
    if (event.type == SDL_RENDER_TARGETS_RESET) return true;
    if (event.type != SDL_WINDOWEVENT) return false;
    switch (event.window.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        return true;
    default:
        return false;
    }
}

class SdlWindow {
  public:
    explicit SdlWindow(const psk_window_host& host) : host_(host) {}
    ~SdlWindow() { Close(); }

    int Open(int width, int height) {
        Close();
        // Ctrl-C and kill keep their usual meaning instead of becoming a
        // quiet, successful end of the run; nothing here needs restoring.
        SDL_LogSetOutputFunction(Silent, nullptr);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // An SDL_VIDEODRIVER of the user's own still takes precedence.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, AnnouncedVideoDrivers());
        // The window's pixels go to the display as they are, not through a
        // GL texture.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        DisplayProbe probe;
        const DisplayProbe::Answer answer = probe.Result();
        if (answer == DisplayProbe::Answer::None || answer == DisplayProbe::Answer::Failed)
            return PSK_WINDOW_NO_DISPLAY;
        // Without its thread no display call could be bounded: no window.
        try {
            watch_ = std::make_unique<DisplayWatch>(host_.display_stalled, host_.context);
        } catch (const std::exception&) {
            return PSK_WINDOW_NO_WINDOW;
        }
        bool started = false;
        bool created = false;
        {
            const DisplayWatch::Calls calls(*watch_);
            started = SDL_Init(SDL_INIT_VIDEO) == 0;
            probe.Release();
            created = started && CreateWindowAndRenderer(width, height);
        }
        if (created) return PSK_WINDOW_OPENED;
        Close();
        return started ? PSK_WINDOW_NO_WINDOW : PSK_WINDOW_NO_DISPLAY;
    }

    bool Show() {
        if (window_ == nullptr) return false;
        const DisplayWatch::Calls calls(*watch_);
        SetTitle();
        SDL_ShowWindow(window_);
        return Present();
    }

    // Ends on Enter in the window, a line on the terminal or the window
    // being closed. The end of the console input only stops the watch on
    // the terminal; from then on the window alone can end the wait, and
    // the event wait needs no timeout any more. Each round's display calls
    // are watched, but for a wait without a timeout, which only an event
    // ends.
    void Explore() {
        if (window_ == nullptr) return;
        bool watchTerminal = true;
        for (;;) {
            if (watchTerminal) {
                const int input = host_.watch_terminal(host_.context);
                if (input == PSK_TERMINAL_LINE) return;
                if (input == PSK_TERMINAL_ENDED) watchTerminal = false;
            }
            SDL_Event event;
            int got = 0;
            if (watchTerminal) {
                const DisplayWatch::Calls calls(*watch_);
                got = SDL_WaitEventTimeout(&event, EventWaitMs);
            } else {
                got = SDL_WaitEvent(&event);
            }
            const DisplayWatch::Calls calls(*watch_);
            if (got == 0) {
                // Without a timeout, nothing but a failed event wait comes
                // back empty, and with the terminal gone nothing else could
                // end the run: end it rather than spin.
                if (!watchTerminal) return;
                continue;
            }
            bool redraw = false;
            bool changed = false;
            do {
                if (IsEnterKey(event) || IsWindowClosed(event)) return;
                redraw = redraw || NeedsRedraw(event);
                psk_window_key key{};
                int x = -1;
                int y = -1;
                if (ExploreKeyOf(event, key)) {
                    const DisplayWatch::Pause hostsWork(*watch_);
                    changed = host_.apply_key(host_.context, key) != 0 || changed;
                } else if (PointerOf(event, width_, height_, x, y)) {
                    const DisplayWatch::Pause hostsWork(*watch_);
                    changed = host_.point(host_.context, x, y) != 0 || changed;
                }
            } while (SDL_PollEvent(&event) != 0);
            // Every key waiting is taken before the frame is drawn, so that
            // a held key never falls behind.
            if (redraw || changed) Present();
            // The title follows the frame it names.
            if (changed) SetTitle();
        }
    }

    void Close() {
        if (watch_) {
            const DisplayWatch::Calls calls(*watch_);
            if (texture_ != nullptr) SDL_DestroyTexture(texture_);
            if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
            if (window_ != nullptr) SDL_DestroyWindow(window_);
            // SDL is not shut down. Its event wait wakes itself with a
            // message to its own window over a second connection, and one
            // sent just before the window went can reach the server after
            // it: the server answers BadWindow, and SDL_Quit, closing that
            // connection, would read the answer and let Xlib's default
            // handler end a clean run with exit code 1. The window is gone
            // already; the server frees the rest when the process ends,
            // which it does soon after the window closes.
        }
        texture_ = nullptr;
        renderer_ = nullptr;
        window_ = nullptr;
        watch_.reset();
    }

  private:
    void SetTitle() {
        const std::string title = std::string(WindowTitle) + " - " + host_.title(host_.context);
        SDL_SetWindowTitle(window_, title.c_str());
    }

    bool CreateWindowAndRenderer(int width, int height) {
        width_ = width;
        height_ = height;
        const int scale = LargestScale(width, height);
        window_ = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   width * scale, height * scale,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) return false;
        const int software = SoftwareRendererIndex();
        if (software < 0) return false;
        renderer_ = SDL_CreateRenderer(window_, software, SDL_RENDERER_SOFTWARE);
        if (renderer_ == nullptr) return false;
        // The logical size keeps the contents at a whole scale, centred,
        // whatever size the window is given later.
        if (SDL_RenderSetLogicalSize(renderer_, width, height) != 0) return false;
        if (SDL_RenderSetIntegerScale(renderer_, SDL_TRUE) != 0) return false;
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        if (texture_ == nullptr) return false;
        return SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest) == 0;
    }

    bool Present() {
        const psk_window_contents contents = host_.contents(host_.context);
        if (contents.width != width_ || contents.height != height_) return false;
        bool ok = SDL_UpdateTexture(texture_, nullptr, contents.pixels,
                                    contents.width * static_cast<int>(sizeof(std::uint32_t))) == 0;
        // Clearing covers the whole window, the margin around the scaled
        // contents included.
        ok = SDL_SetRenderDrawColor(renderer_, (contents.background >> 16) & 0xFF,
                                    (contents.background >> 8) & 0xFF, contents.background & 0xFF,
                                    SDL_ALPHA_OPAQUE) == 0 &&
             ok;
        ok = SDL_RenderClear(renderer_) == 0 && ok;
        ok = SDL_RenderCopy(renderer_, texture_, nullptr, nullptr) == 0 && ok;
        SDL_RenderPresent(renderer_);
        return ok;
    }

    const psk_window_host& host_;
    std::unique_ptr<DisplayWatch> watch_;  // from the display's start to the end of Close
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

SdlWindow& Of(void* window) {
    return *static_cast<SdlWindow*>(window);
}

int OpenWindow(void* window, int width, int height) {
    return Of(window).Open(width, height);
}

int ShowWindow(void* window) {
    return Of(window).Show() ? 1 : 0;
}

void ExploreWindow(void* window) {
    Of(window).Explore();
}

void CloseWindow(void* window) {
    delete &Of(window);
}

}  // namespace

}  // namespace psk::window

extern "C" __attribute__((visibility("default"))) int
psk_window_module_init(int version, const psk_window_host* host, struct psk_window_module* module) {
    if (version != PSK_WINDOW_INTERFACE_VERSION) return PSK_WINDOW_INTERFACE_VERSION;
    *module = {psk::window::OpenWindow, psk::window::ShowWindow, psk::window::ExploreWindow,
               psk::window::CloseWindow, new (std::nothrow) psk::window::SdlWindow(*host)};
    return PSK_WINDOW_INTERFACE_VERSION;
}
