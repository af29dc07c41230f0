// The key clock: preloaded by bench/latency.sh into the game, it notes when the game's event
// pump takes each key press from SDL, on the kit's own clock (SDL's performance counter in ms),
// so that a key's way to the display is measured without touching the game.
//
// BRAKKA_KEY_LOG=PATH: at exit PATH gets the time of every key press the game read, in ms, one
// a line.
#include <SDL2/SDL_events.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/sdl_hooks/next_definition.h"

namespace {

using PollEventFn = int (*)(SDL_Event*);
using CounterFn = Uint64 (*)();

constexpr int kMaxKeys = 100000;
double keyTimes[kMaxKeys];
int keys = 0;

double KitClockMs() {
    static const auto counter =
        presentwatch::NextDefinition<CounterFn>("SDL_GetPerformanceCounter");
    static const auto frequency =
        presentwatch::NextDefinition<CounterFn>("SDL_GetPerformanceFrequency");
    return static_cast<double>(counter()) * 1000.0 / static_cast<double>(frequency());
}

struct WriteAtExit {
    ~WriteAtExit() {
        const char* path = std::getenv("BRAKKA_KEY_LOG");
        std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) {
            return;
        }
        for (int i = 0; i < keys && i < kMaxKeys; ++i) {
            std::fprintf(file, "%.3f\n", keyTimes[i]);
        }
        std::fclose(file);
    }
} writeAtExit;

}  // namespace

extern "C" int SDL_PollEvent(SDL_Event* event) {
    static const auto next = presentwatch::NextDefinition<PollEventFn>("SDL_PollEvent");
    const int got = next(event);
    if (got != 0 && event != nullptr && event->type == SDL_KEYDOWN && event->key.repeat == 0 &&
        keys < kMaxKeys) {
        keyTimes[keys++] = KitClockMs();
    }
    return got;
}
