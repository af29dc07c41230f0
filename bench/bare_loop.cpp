// brakka_bare_loop: what any SDL2 game of this size needs and no more, with none of the game's
// kit: a 640x400 picture of its own, a window that shows it as the game's window does (a vsync
// renderer where the display has a refresh rate, the window's software surface where it has
// none), the pads' subsystem and a sound device at the game's rate and format that plays
// silence. It changes its picture on every key. bench/run.sh sets the game's peak memory beside
// it. Ends on Escape or when the window closes.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;

void PlaySilence(void* /*unused*/, Uint8* stream, int bytes) {
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("Brakka bare loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth,
                         kHeight, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        return 1;
    }
    SDL_DisplayMode mode;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    if (SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        texture = renderer == nullptr
                      ? nullptr
                      : SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888,
                                          SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
    }
    if (texture == nullptr) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_AudioDeviceID device = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want;
        SDL_zero(want);
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = PlaySilence;
        device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
        SDL_PauseAudioDevice(device, 0);
    }
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(kWidth) * kHeight, 0);
    std::uint32_t colour = 0x000000u;
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            if (event.type == SDL_QUIT ||
                (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE)) {
                SDL_CloseAudioDevice(device);
                SDL_Quit();
                return 0;
            }
            if (event.type == SDL_KEYDOWN) {
                colour ^= 0xffffffu;
            }
        }
        std::fill(picture.begin(), picture.end(), colour);
        if (texture != nullptr) {
            SDL_UpdateTexture(texture, nullptr, picture.data(), kWidth * 4);
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            continue;
        }
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface != nullptr && surface->format->format == SDL_PIXELFORMAT_RGB888) {
            SDL_LockSurface(surface);
            for (int y = 0; y < kHeight && y < surface->h; ++y) {
                std::memcpy(static_cast<std::uint8_t*>(surface->pixels) + y * surface->pitch,
                            picture.data() + static_cast<std::size_t>(y) * kWidth,
                            static_cast<std::size_t>(std::min(kWidth, surface->w)) * 4);
            }
            SDL_UnlockSurface(surface);
            SDL_UpdateWindowSurface(window);
        }
        SDL_Delay(16);
    }
}
