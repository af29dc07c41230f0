// The Linux policy of the SDL backend: the X11 hint, the drivers that show nothing, alsa-lib.
#include "kit/sdl/sdl_linux.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

namespace sdlkit {
namespace {

// alsa-lib's error handler; it only ever formats, so one that ignores its arguments is enough.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err,
                                  const char* fmt, ...);

void IgnoreAlsaError(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                     const char* /*fmt*/, ...) {}

}  // namespace

void PreferX11WithoutWayland() {
    // Without a Wayland session SDL's probe of it only adds a complaint of its own on stderr.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    }
}

bool VideoDriverShowsWindows(std::string* why) {
    // With no display SDL falls back to drivers that show nothing, where the game would wait
    // for a focus that never comes.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
        std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
        *why = std::string("brakka: cannot open a window: no display (SDL video driver ") +
               (driver != nullptr ? driver : "none") + ")";
        return false;
    }
    return true;
}

void QuietAlsaLib() {
    // SDL loads alsa-lib itself when it opens the device; this load is the same library, kept
    // open so the handler stays set. Without alsa-lib there is nothing to quiet.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) {
        return;
    }
    using SetHandler = int (*)(AlsaErrorHandler);
    auto setHandler = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler != nullptr) {
        setHandler(IgnoreAlsaError);
    }
}

}  // namespace sdlkit
