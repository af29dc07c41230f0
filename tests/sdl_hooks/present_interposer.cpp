// SDL_UpdateWindowSurface and SDL_RenderPresent, passed on to SDL's own definitions and noted.
#include "tests/sdl_hooks/present_interposer.h"

#include <dlfcn.h>

#include <cstring>

namespace {

using UpdateWindowSurfaceFn = int (*)(void*);
using RenderPresentFn = void (*)(void*);
using RenderGetWindowFn = void* (*)(void*);

// SDL's own definition of a function this file stands in for.
template <typename Fn>
Fn SdlDefinition(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

}  // namespace

// The surface path: the software surface copied to the window.
extern "C" int SDL_UpdateWindowSurface(void* window) {
    static const auto next = SdlDefinition<UpdateWindowSurfaceFn>("SDL_UpdateWindowSurface");
    const int result = next(window);
    presentwatch::FramePresented(window, result == 0);
    return result;
}

// The vsync path: the renderer's present, which returns once the frame is on its way.
extern "C" void SDL_RenderPresent(void* renderer) {
    static const auto next = SdlDefinition<RenderPresentFn>("SDL_RenderPresent");
    static const auto windowOf = SdlDefinition<RenderGetWindowFn>("SDL_RenderGetWindow");
    next(renderer);
    presentwatch::FramePresented(windowOf != nullptr ? windowOf(renderer) : nullptr, true);
}
