// The present clock: preloaded by bench/run.sh into the game and the floor program, it notes when
// each frame reaches the window, so start-up and pacing are measured without touching either
// program. The tests' present interposer wraps the two SDL calls through which the kit's SDL
// backend shows a frame and reports each one here; nothing here includes SDL.
//
// BRAKKA_PRESENT_LOG=PATH: at the first frame PATH.first gets "REALTIME_US REFRESH_HZ" (the
// wall clock when the frame was shown, and the refresh rate SDL reports for the window's
// display); at exit PATH gets the wall clock of every frame in microseconds, one a line. The
// wall clock, so that the script can set the frames beside its own readings of it.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/sdl_hooks/next_definition.h"
#include "tests/support/sdl_hooks/present_interposer.h"

namespace {

// What SDL 2 calls SDL_DisplayMode.
struct DisplayMode {
    unsigned format;
    int w;
    int h;
    int refreshRate;
    void* driverData;
};

using GetWindowDisplayModeFn = int (*)(void*, DisplayMode*);

long long NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1000000LL + now.tv_nsec / 1000;
}

// Twenty minutes of frames at 62.5 a second; only the pages written count towards memory.
constexpr int kMaxFrames = 75000;
long long frameTimes[kMaxFrames];
int frames = 0;

const char* LogPath() {
    return std::getenv("BRAKKA_PRESENT_LOG");
}

void NoteFirstFrame(void* window, long long shown) {
    const char* path = LogPath();
    if (path == nullptr) {
        return;
    }
    DisplayMode mode{};
    static const auto getMode =
        presentwatch::NextDefinition<GetWindowDisplayModeFn>("SDL_GetWindowDisplayMode");
    const int refresh = window != nullptr && getMode != nullptr && getMode(window, &mode) == 0
                            ? mode.refreshRate
                            : 0;
    char first[4096];
    if (std::snprintf(first, sizeof first, "%s.first", path) >= static_cast<int>(sizeof first)) {
        return;
    }
    std::FILE* file = std::fopen(first, "w");
    if (file != nullptr) {
        std::fprintf(file, "%lld %d\n", shown, refresh);
        std::fclose(file);
    }
}

void NoteFrame(void* window) {
    const long long shown = NowMicroseconds();
    if (frames < kMaxFrames) {
        frameTimes[frames] = shown;
    }
    if (frames == 0) {
        NoteFirstFrame(window, shown);
    }
    ++frames;
}

struct WriteAtExit {
    ~WriteAtExit() {
        const char* path = LogPath();
        std::FILE* file = path != nullptr ? std::fopen(path, "w") : nullptr;
        if (file == nullptr) {
            return;
        }
        for (int i = 0; i < frames && i < kMaxFrames; ++i) {
            std::fprintf(file, "%lld\n", frameTimes[i]);
        }
        std::fclose(file);
    }
} writeAtExit;

}  // namespace

// Every frame the game or the floor shows, through either present path.
void presentwatch::FramePresented(void* window, bool /*shown*/) {
    NoteFrame(window);
}
