// System side of the SDL backend: start and stop, the clock, sleep and the message box. What the
// desktop pump drains lives here too, as its events go to every subsystem, not only input.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/focus_wait.h"
#include "kit/core/input.h"
#include "kit/sdl/sdl_input.h"
#include "kit/sdl/sdl_linux.h"
#include "kit/sdl/sdl_sound.h"
#include "kit/sdl/sdl_video.h"
#include "kit/sdl/sdl_window_closed.h"

namespace {

// Pad first: it belongs to SDL's controller subsystem, which SDL_Quit ends.
void ReleaseAll() {
    sdlkit::ClosePad();
    sdlkit::CloseWindow();
    SDL_Quit();
}

void HandleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        sdlkit::SetWindowClosed(true);
    } else if (event.type == SDL_WINDOWEVENT) {
        switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                sdlkit::SetWindowClosed(true);
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
                kit::ReleaseAllKeys();
                break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_EXPOSED:
                sdlkit::MarkSurfaceStale();
                break;
            default:
                break;
        }
    }
    if (sdlkit::HandleInputEvent(event)) {
        sdlkit::ToggleFullScreen();
    }
}

}  // namespace

namespace desktop {

void Drain() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        HandleEvent(event);
    }
}

// The game stands still while another window has the focus.
bool InBackground() {
    return !sdlkit::WindowClosed() && !sdlkit::WindowActive();
}

bool Closed() {
    return sdlkit::WindowClosed();
}

void ReadLevels() {
    sdlkit::ReadInputLevels();
}

}  // namespace desktop

namespace backend {

bool Start(const kit::WindowSettings& settings, std::string* why) {
    sdlkit::SetWindowClosed(false);
    sdlkit::PreferX11WithoutWayland();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *why = std::string("brakka: cannot open a window on the display: ") + SDL_GetError();
        SDL_Quit();
        return false;
    }
    if (!sdlkit::VideoDriverShowsWindows(why)) {
        SDL_Quit();
        return false;
    }
    if (!sdlkit::OpenWindow(settings, why)) {
        ReleaseAll();
        return false;
    }
    // Pads that cannot start leave the keyboard, which is enough to play.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
        sdlkit::OpenFirstPad();
    }
    sdlkit::StartMixer();
    return true;
}

int Stop() {
    sdlkit::StopMixer();
    ReleaseAll();
    sdlkit::SetWindowClosed(false);
    return 0;
}

std::uint32_t Milliseconds() {
    return SDL_GetTicks();
}

void Sleep(int ms) {
    SDL_Delay(ms > 0 ? static_cast<Uint32>(ms) : 0u);
}

void MessageBox(const char* text, const char* caption) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text, nullptr) != 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
}

}  // namespace backend
