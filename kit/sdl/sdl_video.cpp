// Video of the SDL backend: the window, its icon and cursor, and the back screen shown in it
// either through a vsync renderer or straight into the window's software surface.
#include "kit/sdl/sdl_video.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vector>

#include "kit/core/backend.h"
#include "kit/core/changed_rows.h"
#include "kit/core/image.h"
#include "kit/core/scale.h"
#include "kit/kit.h"
#include "kit/sdl/sdl_window_closed.h"

namespace {

SDL_Window* window = nullptr;
SDL_Renderer* renderer = nullptr;  // only on the vsync path
SDL_Texture* texture = nullptr;
SDL_Surface* windowSurface = nullptr;  // only on the surface path
bool surfaceStale = false;
// The client at the whole-number scale in the back screen's format, and a surface over it, where
// the window surface has another format (a 16-bit X server, say); SDL's blit converts it.
std::vector<std::uint32_t> scaledFrame;
SDL_Surface* scaledSurface = nullptr;
// Whether the surface holds the last picture presented, whole, at its placement; false when it
// needs a whole redraw (new, resized or uncovered). Rows that did not change are neither scaled
// nor sent again: most of a frame is still sky. At the scale of 1 the surface itself is the record
// of what the window shows, with no copy beside it; at larger scales shownFrame is the picture as
// last shown, whose rows compare faster than every scale-th pixel of the surface's.
bool surfaceWhole = false;
std::vector<std::uint32_t> shownFrame;
std::vector<SDL_Rect> changedBands;
// Where the window was, and how large, before it went full screen.
SDL_Rect windowedPlace{};
// The back screen's size, which the client shows at a whole-number scale.
int screenWidth = 640;
int screenHeight = 400;
// Where the back screen goes in the client on the vsync path, in the client's real pixels.
SDL_Rect shownAt{};

// Where the back screen goes in the client, in the client's real pixels.
kit::Placement PlaceInClient(int clientWidth, int clientHeight) {
    return kit::FitWholeScale(clientWidth, clientHeight, screenWidth, screenHeight);
}

// Frames go through an SDL_Renderer with vsync when the display reports its refresh rate, else
// (as under Xvfb, which reports 0 Hz) straight into the window's software surface, which loads
// no GPU stack. BRAKKA_PRESENT=surface or BRAKKA_PRESENT=vsync forces one path.
// Kept so for a display of 0 Hz: it is nearly always a machine without a GPU driver (a virtual
// X server, a remote desktop), where a vsync renderer is Mesa's software GL, whose presents are
// held back on no display's beat and which would make the first window slower and six times
// larger (about 100 MB at its peak against 16 MB under Xvfb); the 16 ms floor there gives 62.5
// frames a second. A real screen that reports 0 Hz gets the same (a frame in 25 never shown on a 60
// Hz one) unless BRAKKA_PRESENT=vsync.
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
    // Whole-number scales of sharp pixels: each game pixel an exact square.
    if (texture == nullptr || SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest) != 0) {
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

// Whether the picture's row differs from the surface's copy of it, at the scale of 1.
bool RowChanged(const SDL_Surface* s, const std::uint32_t* pixels, int width,
                const kit::Placement& placement, int row) {
    const std::uint32_t* shown =
        static_cast<const std::uint32_t*>(s->pixels) +
        static_cast<std::size_t>(placement.top + row) * (static_cast<std::size_t>(s->pitch) / 4) +
        placement.left;
    return std::memcmp(pixels + static_cast<std::size_t>(row) * width, shown,
                       static_cast<std::size_t>(width) * sizeof *pixels) != 0;
}

// Scales and sends only the bands of rows that changed since the frame the surface shows; false
// when the surface needs a whole redraw instead.
bool PresentChangedRows(SDL_Surface* s, const std::uint32_t* pixels, int width, int height,
                        const kit::Placement& placement) {
    if (!surfaceWhole || !kit::PictureInside(placement, width, height, s->w, s->h)) {
        return false;
    }
    changedBands.clear();
    const auto drawBand = [&](int firstRow, int rows) {
        kit::DrawScaledRows(pixels, width, placement, static_cast<std::uint32_t*>(s->pixels),
                            static_cast<std::size_t>(s->pitch) / 4, firstRow, rows);
        changedBands.push_back(SDL_Rect{placement.left, placement.top + firstRow * placement.scale,
                                        width * placement.scale, rows * placement.scale});
        return true;
    };
    if (placement.scale > 1) {
        return kit::DrawChangedBands(pixels, width, height, shownFrame, drawBand);
    }
    const auto changed = [&](int row) { return RowChanged(s, pixels, width, placement, row); };
    return kit::DrawChangedRows(height, changed, drawBand);
}

// A window surface of another format than the back screen's: the whole client scaled into
// scaledFrame, then converted into the surface by SDL's blit, every frame whole.
int PresentConverted(SDL_Surface* s, const std::uint32_t* pixels, int width, int height,
                     const kit::Placement& placement) {
    const std::size_t size = static_cast<std::size_t>(s->w) * static_cast<std::size_t>(s->h);
    if (scaledSurface == nullptr || scaledFrame.size() != size || scaledSurface->w != s->w ||
        scaledSurface->h != s->h) {
        SDL_FreeSurface(scaledSurface);
        scaledFrame.assign(size, 0);
        scaledSurface = SDL_CreateRGBSurfaceWithFormatFrom(scaledFrame.data(), s->w, s->h, 32,
                                                           s->w * 4, SDL_PIXELFORMAT_RGB888);
        if (scaledSurface == nullptr) {
            return -1;
        }
    }
    kit::DrawScaled(pixels, width, height, placement, scaledFrame.data(),
                    static_cast<std::size_t>(s->w), s->w, s->h);
    if (SDL_BlitSurface(scaledSurface, nullptr, s, nullptr) != 0) {
        return -1;
    }
    return SDL_UpdateWindowSurface(window) == 0 ? 0 : -1;
}

int PresentOnSurface(const std::uint32_t* pixels, int width, int height) {
    if (surfaceStale || windowSurface == nullptr) {
        windowSurface = SDL_GetWindowSurface(window);
        surfaceStale = false;
        surfaceWhole = false;
        if (windowSurface == nullptr) {
            return -1;
        }
    }
    SDL_Surface* s = windowSurface;
    // The surface is the client in real pixels: the picture goes in at its whole-number scale.
    const kit::Placement placement = PlaceInClient(s->w, s->h);
    if (s->format->format != SDL_PIXELFORMAT_RGB888) {
        return PresentConverted(s, pixels, width, height, placement);
    }
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) {
        return -1;
    }
    const bool whole = !PresentChangedRows(s, pixels, width, height, placement);
    if (whole) {
        kit::DrawScaled(pixels, width, height, placement, static_cast<std::uint32_t*>(s->pixels),
                        static_cast<std::size_t>(s->pitch) / 4, s->w, s->h);
        surfaceWhole = kit::PictureInside(placement, width, height, s->w, s->h);
        if (placement.scale > 1) {
            shownFrame.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
        } else {
            shownFrame = std::vector<std::uint32_t>();
        }
    }
    if (SDL_MUSTLOCK(s)) {
        SDL_UnlockSurface(s);
    }
    if (whole) {
        return SDL_UpdateWindowSurface(window) == 0 ? 0 : -1;
    }
    return SDL_UpdateWindowSurfaceRects(window, changedBands.data(),
                                        static_cast<int>(changedBands.size())) == 0
               ? 0
               : -1;
}

// The texture as it was last filled, on black, presented: the present waits for the vertical
// blank.
bool ShowTexture() {
    if (SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255) != 0 || SDL_RenderClear(renderer) != 0 ||
        SDL_RenderCopy(renderer, texture, nullptr, &shownAt) != 0) {
        return false;
    }
    SDL_RenderPresent(renderer);
    return true;
}

int PresentWithRenderer(const std::uint32_t* pixels, int width, int height) {
    int clientWidth = 0;
    int clientHeight = 0;
    if (SDL_UpdateTexture(texture, nullptr, pixels, width * 4) != 0 ||
        SDL_GetRendererOutputSize(renderer, &clientWidth, &clientHeight) != 0) {
        return -1;
    }
    const kit::Placement p = PlaceInClient(clientWidth, clientHeight);
    shownAt = SDL_Rect{p.left, p.top, width * p.scale, height * p.scale};
    return ShowTexture() ? 0 : -1;
}

// The paced present's clock: SDL's finest counter, in milliseconds.
double ClockMs() {
    static const double perMs = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    return static_cast<double>(SDL_GetPerformanceCounter()) / perMs;
}

}  // namespace

namespace sdlkit {

bool OpenWindow(const kit::WindowSettings& settings, std::string* why) {
    // The window can grow and go full screen; the game's screen mode stays what it asked for.
    // High-DPI: the client is measured in real pixels, so the scale keeps the pixels sharp.
    const Uint32 flags = (settings.windowed ? 0u : static_cast<Uint32>(SDL_WINDOW_FULLSCREEN)) |
                         SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    screenWidth = settings.width;
    screenHeight = settings.height;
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
    // Set last: making a renderer can give the window a new X window, without the hint.
    SDL_SetWindowMinimumSize(window, settings.width, settings.height);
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
    SDL_FreeSurface(scaledSurface);
    scaledSurface = nullptr;
    scaledFrame = std::vector<std::uint32_t>();
    surfaceWhole = false;
    shownFrame = std::vector<std::uint32_t>();
    windowedPlace = SDL_Rect{};
}

bool WindowActive() {
    const Uint32 flags = SDL_GetWindowFlags(window);
    return (flags & SDL_WINDOW_INPUT_FOCUS) != 0 && (flags & SDL_WINDOW_MINIMIZED) == 0;
}

void MarkSurfaceStale() {
    surfaceStale = true;
}

void ToggleFullScreen() {
    // The desktop's own resolution: no mode change. Back in the window, its size and place are
    // put back by hand too, as with no window manager SDL leaves it covering the screen.
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) == 0) {
        SDL_GetWindowPosition(window, &windowedPlace.x, &windowedPlace.y);
        SDL_GetWindowSize(window, &windowedPlace.w, &windowedPlace.h);
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if (windowedPlace.w > 0 && windowedPlace.h > 0) {
            SDL_SetWindowSize(window, windowedPlace.w, windowedPlace.h);
            SDL_SetWindowPosition(window, windowedPlace.x, windowedPlace.y);
        }
    }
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

// (x, y) on the back screen, wherever the scale and the bars put it in the client.
void MoveCursor(int x, int y) {
    int pixelWidth = 0;
    int pixelHeight = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    SDL_GetWindowSizeInPixels(window, &pixelWidth, &pixelHeight);
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    const kit::Placement p = PlaceInClient(pixelWidth, pixelHeight);
    const int pixelX = p.left + x * p.scale;
    const int pixelY = p.top + y * p.scale;
    // The window's own units differ from real pixels on a high-DPI display.
    SDL_WarpMouseInWindow(window, pixelWidth > 0 ? pixelX * windowWidth / pixelWidth : pixelX,
                          pixelHeight > 0 ? pixelY * windowHeight / pixelHeight : pixelY);
}

int Present(const std::uint32_t* pixels, int width, int height) {
    if (sdlkit::WindowClosed() || pixels == nullptr) {
        return -1;
    }
    return renderer != nullptr ? PresentWithRenderer(pixels, width, height)
                               : PresentOnSurface(pixels, width, height);
}

// The vsync renderer's present waits for the vertical blank; the surface's does not.
kit::RefreshSource Refreshes() {
    kit::RefreshSource source;
    source.window = true;
    source.presentWaits = renderer != nullptr;
    source.clockMs = ClockMs;
    source.showAgain = renderer != nullptr ? ShowTexture : nullptr;
    return source;
}

}  // namespace backend
