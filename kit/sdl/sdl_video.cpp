// Video of the SDL backend: the window, its icon and cursor, and the back screen shown in it
// either through a vsync renderer or straight into the window's software surface.
#include "kit/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/image.h"
#include "kit/kit.h"
#include "kit/sdl/sdl_system.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;  // only on the vsync path
SDL_Texture* texture = nullptr;
SDL_Surface* windowSurface = nullptr;  // only on the surface path
bool surfaceStale = false;

// Frames go through an SDL_Renderer with vsync when the display reports its refresh rate, else
// (as under Xvfb, which reports 0 Hz) straight into the window's software surface, which loads
// no GPU stack. BRAKKA_PRESENT=surface or BRAKKA_PRESENT=vsync forces one path.
bool WantVsyncPath() {
    const char* forced = std::getenv("BRAKKA_PRESENT");
    if (forced != nullptr && std::strcmp(forced, "surface") == 0) {
        return false;
    }
    if (forced != nullptr && std::strcmp(forced, "vsync") == 0) {
        return true;
    }
    SDL_DisplayMode mode;
    return SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0;
}

bool OpenVsyncPath(int width, int height) {
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer == nullptr) {
        return false;
    }
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    if (texture == nullptr) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return false;
    }
    return true;
}

bool OpenSurfacePath() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    windowSurface = SDL_GetWindowSurface(window);
    surfaceStale = false;
    return windowSurface != nullptr;
}

void SetIcon(int resource) {
    std::size_t size = 0;
    const unsigned char* png = FindProgramResource(resource, &size);
    kit::Sheet icon;
    if (png == nullptr || !kit::DecodePng(png, size, &icon)) {
        return;
    }
    if (!icon.hasAlpha) {
        for (std::uint32_t& p : icon.pixels) {
            p |= 0xff000000u;
        }
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        icon.pixels.data(), icon.width, icon.height, 32, icon.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface != nullptr) {
        SDL_SetWindowIcon(window, surface);
        SDL_FreeSurface(surface);
    }
}

// Writes one back-screen pixel (0x00RRGGBB) in a surface's format.
void StorePixel(const SDL_PixelFormat& f, std::uint32_t rgb, Uint8* at) {
    const auto r = static_cast<Uint8>(rgb >> 16);
    const auto g = static_cast<Uint8>(rgb >> 8);
    const auto b = static_cast<Uint8>(rgb);
    if (f.BytesPerPixel == 1) {
        *at = static_cast<Uint8>(SDL_MapRGB(&f, r, g, b));
        return;
    }
    const Uint32 value = static_cast<Uint32>(r >> f.Rloss) << f.Rshift |
                         static_cast<Uint32>(g >> f.Gloss) << f.Gshift |
                         static_cast<Uint32>(b >> f.Bloss) << f.Bshift | f.Amask;
    if (f.BytesPerPixel == 2) {
        const auto v16 = static_cast<Uint16>(value);
        std::memcpy(at, &v16, sizeof v16);
    } else if (f.BytesPerPixel == 3) {
        for (int i = 0; i < 3; ++i) {
            const int shift = SDL_BYTEORDER == SDL_LIL_ENDIAN ? 8 * i : 8 * (2 - i);
            at[i] = static_cast<Uint8>(value >> shift);
        }
    } else {
        std::memcpy(at, &value, sizeof value);
    }
}

int PresentOnSurface(const std::uint32_t* pixels, int width, int height) {
    if (surfaceStale || windowSurface == nullptr) {
        windowSurface = SDL_GetWindowSurface(window);
        surfaceStale = false;
        if (windowSurface == nullptr) {
            return -1;
        }
    }
    SDL_Surface* s = windowSurface;
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) {
        return -1;
    }
    // A full-screen mode may be larger than the back screen: the picture keeps its top left.
    const int rows = height < s->h ? height : s->h;
    const int columns = width < s->w ? width : s->w;
    const SDL_PixelFormat& f = *s->format;
    const bool sameFormat = f.format == SDL_PIXELFORMAT_RGB888;
    for (int y = 0; y < rows; ++y) {
        const std::uint32_t* from = pixels + static_cast<std::ptrdiff_t>(y) * width;
        Uint8* to = static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
        if (sameFormat) {
            std::memcpy(to, from, static_cast<std::size_t>(columns) * 4);
        } else {
            for (int x = 0; x < columns; ++x) {
                StorePixel(f, from[x], to + x * f.BytesPerPixel);
            }
        }
    }
    if (SDL_MUSTLOCK(s)) {
        SDL_UnlockSurface(s);
    }
    return SDL_UpdateWindowSurface(window) == 0 ? 0 : -1;
}

int PresentWithRenderer(const std::uint32_t* pixels, int width) {
    if (SDL_UpdateTexture(texture, nullptr, pixels, width * 4) != 0 ||
        SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) {
        return -1;
    }
    SDL_RenderPresent(renderer);
    return 0;
}

}  // namespace

namespace sdlkit {

bool OpenWindow(const kit::WindowSettings& settings, std::string* why) {
    const Uint32 flags = settings.windowed ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN);
    window = SDL_CreateWindow(settings.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                              SDL_WINDOWPOS_CENTERED, settings.width, settings.height, flags);
    if (window == nullptr) {
        *why = std::string("brakka: cannot open a window: ") + SDL_GetError();
        return false;
    }
    SetIcon(settings.iconResource);
    // A renderer that cannot start leaves the software surface, which every driver has.
    if (!(WantVsyncPath() && OpenVsyncPath(settings.width, settings.height)) &&
        !OpenSurfacePath()) {
        *why = std::string("brakka: cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    return true;
}

void CloseWindow() {
    if (texture != nullptr) {
        SDL_DestroyTexture(texture);
    }
    if (renderer != nullptr) {
        SDL_DestroyRenderer(renderer);
    }
    if (window != nullptr) {
        SDL_DestroyWindow(window);
    }
    texture = nullptr;
    renderer = nullptr;
    windowSurface = nullptr;
    window = nullptr;
}

bool WindowActive() {
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_INPUT_FOCUS) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0;
}

void MarkSurfaceStale() {
    surfaceStale = true;
}

}  // namespace sdlkit

namespace backend {

void SetCaption(const char* text) {
    SDL_SetWindowTitle(window, text);
}

void ShowCursor(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void MoveCursor(int x, int y) {
    SDL_WarpMouseInWindow(window, x, y);
}

int Present(const std::uint32_t* pixels, int width, int height) {
    if (sdlkit::WindowClosed() || pixels == nullptr) {
        return -1;
    }
    if (renderer != nullptr) {
        return PresentWithRenderer(pixels, width);
    }
    return PresentOnSurface(pixels, width, height);
}

}  // namespace backend
