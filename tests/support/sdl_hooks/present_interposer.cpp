// SDL_UpdateWindowSurface, SDL_UpdateWindowSurfaceRects and SDL_RenderPresent, passed on to SDL's
// own definitions and noted.
#include "tests/support/sdl_hooks/present_interposer.h"

#include "tests/support/sdl_hooks/next_definition.h"

namespace {

using UpdateWindowSurfaceFn = int (*)(void*);
using RenderPresentFn = void (*)(void*);
using RenderGetWindowFn = void* (*)(void*);

}  // namespace

// The surface path: the software surface copied to the window.
extern "C" int SDL_UpdateWindowSurface(void* window) {
    static const auto next =
        presentwatch::NextDefinition<UpdateWindowSurfaceFn>("SDL_UpdateWindowSurface");
    const int result = next(window);
    presentwatch::FramePresented(window, result == 0);
    return result;
}

// The surface path when only some rows changed.
extern "C" int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    using Fn = int (*)(void*, const void*, int);
    static const auto next = presentwatch::NextDefinition<Fn>("SDL_UpdateWindowSurfaceRects");
    const int result = next(window, rects, count);
    presentwatch::FramePresented(window, result == 0);
    return result;
}

// The vsync path: the renderer's present, which returns once the frame is on its way.
extern "C" void SDL_RenderPresent(void* renderer) {
    static const auto next = presentwatch::NextDefinition<RenderPresentFn>("SDL_RenderPresent");
    static const auto windowOf =
        presentwatch::NextDefinition<RenderGetWindowFn>("SDL_RenderGetWindow");
    next(renderer);
    presentwatch::FramePresented(windowOf != nullptr ? windowOf(renderer) : nullptr, true);
}
