// Window output: the finished picture in a window of 640 x 480 logical
// pixels and the status strip below it, scaled by a whole number with
// nearest-neighbour sampling, so that every picture pixel is a solid square
// of screen pixels in exactly its palette colour. When the window is larger
// than a whole multiple of its contents, the margin shows the background
// colour.
//
// While the window waits for ENTER the user explores the run behind the
// picture with keys (see ExplorablePicture): each key that changes it is
// shown in the next frame, with the window title naming the selected
// parameter and its value.
//
// Everything that can fail (reaching the display, the window, the renderer,
// the texture) happens when the output opens, so that a failure is a failed
// initialise reported on the console before anything is drawn. The window
// stays hidden until the picture is complete.
//
// This file is the window module (see window_module.h): it is built into
// psk1207m-window.so with SDL2, never into the program.
#include <algorithm>
#include <cstdint>
#include <new>

#include <SDL.h>

#include "display/console.h"
#include "display/display_probe.h"
#include "display/picture_output.h"
#include "display/status_strip.h"
#include "display/window_module.h"

namespace psk {

namespace {

constexpr const char* WindowTitle = "psk1207m";

// The window's contents: the picture with the strip below it.
constexpr int ContentHeight = ScreenHeight + StripHeight;

// How long one wait for window events lasts while the terminal is watched
// too: short enough that a line typed there ends the run without a
// noticeable delay, long enough that the waiting costs no CPU.
constexpr int EventWaitMs = 100;

std::uint32_t Argb(const Rgb& colour) {
    return 0xFF000000u | std::uint32_t{colour.r} << 16 | std::uint32_t{colour.g} << 8 |
           std::uint32_t{colour.b};
}

// The largest whole scale at which the picture fits the usable area of the
// first display (the desktop less panels and docks); 1 when even the
// unscaled picture does not fit, so that the window is never smaller.
int LargestScale() {
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return std::max(1, std::min(usable.w / ScreenWidth, usable.h / ContentHeight));
}

bool IsEnterKey(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN &&
           (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER);
}

// The keys that explore, and what each one means. SDL names a key by its
// unshifted symbol, so S and W count with or without Shift.
struct ExploreKeyBinding {
    SDL_Keycode Symbol;
    ExplorablePicture::Key Meaning;
};
constexpr ExploreKeyBinding ExploreKeys[] = {
    {SDLK_UP, ExplorablePicture::Key::PreviousField},
    {SDLK_DOWN, ExplorablePicture::Key::NextField},
    {SDLK_LEFT, ExplorablePicture::Key::PreviousValue},
    {SDLK_RIGHT, ExplorablePicture::Key::NextValue},
    {SDLK_PAGEUP, ExplorablePicture::Key::TenValuesBack},
    {SDLK_PAGEDOWN, ExplorablePicture::Key::TenValuesOn},
    {SDLK_SPACE, ExplorablePicture::Key::NewSeed},
    {SDLK_s, ExplorablePicture::Key::SavePicture},
    {SDLK_w, ExplorablePicture::Key::WriteParameters},
};

// The key's meaning while exploring, or false for a key that has none.
bool ExploreKeyOf(const SDL_Event& event, ExplorablePicture::Key& key) {
    if (event.type != SDL_KEYDOWN) return false;
    for (const ExploreKeyBinding& binding : ExploreKeys) {
        if (binding.Symbol == event.key.keysym.sym) {
            key = binding.Meaning;
            return true;
        }
    }
    return false;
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

class SdlWindowOutput final : public PictureOutput {
  public:
    ~SdlWindowOutput() override { Close(); }

    int Open(const std::string&) override {
        Close();
        // Ctrl-C and kill keep their usual meaning instead of becoming a
        // quiet, successful end of the run; nothing here needs restoring.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // Only drivers that put the window on the announced display: when
        // that display cannot be reached, SDL would otherwise carry on with
        // an off-screen driver, and the run would wait for an ENTER in a
        // window nobody can see. An SDL_VIDEODRIVER of the user's own still
        // takes precedence.
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
        if (!DisplayAnswers()) return OutputNoDisplay;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            SDL_Quit();
            return OutputNoDisplay;
        }
        if (!CreateWindowAndRenderer()) {
            Close();
            return OutputNoWindow;
        }
        return OutputOpened;
    }

    bool TakesKeys() const override { return true; }

    // The picture alone, with an empty strip and no keys.
    bool PresentAndWait(const Framebuffer& picture, std::span<const PictureText>) override {
        if (Window == nullptr) return false;
        Convert(picture, nullptr);
        if (!ShowFirst()) return false;
        WaitForEnter(nullptr);
        return true;
    }

    bool PresentAndExplore(ExplorablePicture& picture) override {
        if (Window == nullptr) return false;
        Convert(picture.Picture(), &picture.Strip());
        SetTitle(picture);
        if (!ShowFirst()) return false;
        WaitForEnter(&picture);
        return true;
    }

    void Close() override {
        if (Texture != nullptr) SDL_DestroyTexture(Texture);
        if (Renderer != nullptr) SDL_DestroyRenderer(Renderer);
        if (Window != nullptr) SDL_DestroyWindow(Window);
        Texture = nullptr;
        Renderer = nullptr;
        Window = nullptr;
        if (SdlStarted) SDL_Quit();
        SdlStarted = false;
    }

  private:
    bool ShowFirst() {
        SDL_ShowWindow(Window);
        if (!Present()) {
            WriteLine("cannot show the picture in the window");
            return false;
        }
        WriteLine("picture shown in the window, press ENTER to end");
        return true;
    }

    void SetTitle(const ExplorablePicture& picture) {
        const std::string title = std::string(WindowTitle) + " - " + picture.Title();
        SDL_SetWindowTitle(Window, title.c_str());
    }

    bool CreateWindowAndRenderer() {
        SdlStarted = true;
        const int scale = LargestScale();
        Window = SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  ScreenWidth * scale, ContentHeight * scale,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (Window == nullptr) return false;
        Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_ACCELERATED);
        if (Renderer == nullptr) Renderer = SDL_CreateRenderer(Window, -1, SDL_RENDERER_SOFTWARE);
        if (Renderer == nullptr) return false;
        // The logical size keeps the picture at a whole scale, centred,
        // whatever size the window is given later.
        if (SDL_RenderSetLogicalSize(Renderer, ScreenWidth, ContentHeight) != 0) return false;
        if (SDL_RenderSetIntegerScale(Renderer, SDL_TRUE) != 0) return false;
        Texture = SDL_CreateTexture(Renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    ScreenWidth, ContentHeight);
        if (Texture == nullptr) return false;
        return SDL_SetTextureScaleMode(Texture, SDL_ScaleModeNearest) == 0;
    }

    // The picture, and below it the strip's top rows (the background
    // colour without a strip).
    void Convert(const Framebuffer& picture, const Framebuffer* strip) {
        std::uint32_t palette[ColourCount];
        for (int i = 0; i < ColourCount; ++i)
            palette[i] = Argb(PaletteColour(picture, i));
        for (int y = 0; y < ScreenHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x)
                Pixels[y][x] = palette[picture.Pixels[y][x]];
        }
        for (int y = 0; y < StripHeight; ++y) {
            for (int x = 0; x < ScreenWidth; ++x)
                Pixels[ScreenHeight + y][x] =
                    strip == nullptr ? palette[0]
                                     : Argb(PaletteColour(*strip, strip->Pixels[y][x]));
        }
        Background = PaletteColour(picture, 0);
    }

    bool Present() {
        bool ok = SDL_UpdateTexture(Texture, nullptr, Pixels, sizeof Pixels[0]) == 0;
        // Clearing covers the whole window, the margin around the scaled
        // picture included.
        ok = SDL_SetRenderDrawColor(Renderer, Background.r, Background.g, Background.b,
                                    SDL_ALPHA_OPAQUE) == 0 &&
             ok;
        ok = SDL_RenderClear(Renderer) == 0 && ok;
        ok = SDL_RenderCopy(Renderer, Texture, nullptr, nullptr) == 0 && ok;
        SDL_RenderPresent(Renderer);
        return ok;
    }

    // Ends on Enter in the window, a line on the terminal or the window
    // being closed. The end of the console input only stops the watch on
    // the terminal; from then on the window alone can end the wait, and
    // the event wait needs no timeout any more. With a picture to explore,
    // its keys change it and the window shows each change at once.
    void WaitForEnter(ExplorablePicture* picture) {
        LineWatch terminal;
        bool watchTerminal = true;
        for (;;) {
            if (watchTerminal) {
                const LineInput input = terminal.Take();
                if (input == LineInput::Line) return;
                if (input == LineInput::Ended) watchTerminal = false;
            }
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, watchTerminal ? EventWaitMs : -1) == 0) {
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
                ExplorablePicture::Key key{};
                if (picture != nullptr && ExploreKeyOf(event, key) && picture->Apply(key))
                    changed = true;
            } while (SDL_PollEvent(&event) != 0);
            // Every key waiting is taken before the frame is drawn, so that
            // a held key never falls behind.
            if (changed) Convert(picture->Picture(), &picture->Strip());
            if (redraw || changed) Present();
            // The title follows the frame it names.
            if (changed) SetTitle(*picture);
        }
    }

    SDL_Window* Window = nullptr;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    bool SdlStarted = false;
    Rgb Background{};
    std::uint32_t Pixels[ContentHeight][ScreenWidth]{};  // the contents in the texture's format
};

}  // namespace

}  // namespace psk

extern "C" psk::PictureOutput* psk_make_window_output(int version) noexcept {
    if (version != psk::WindowModuleVersion) return nullptr;
    return new (std::nothrow) psk::SdlWindowOutput();
}
