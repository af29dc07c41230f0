// brakka_floor: the least a frame in the game's window can cost. It clears the back screen, draws
// 300 8x8 sprites and presents through the game's own kit, paced to the same 16 ms floor, so
// bench/run.sh can set the game's figures beside it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "kit/kit.h"

namespace {

constexpr int kShortestFrameMs = 16;
constexpr int kEscapeKey = 0x01;
constexpr int kSprites = 300;

}  // namespace

// The floor has no icon.
const unsigned char* FindProgramResource(int /*id*/, std::size_t* size) {
    *size = 0;
    return nullptr;
}

// Run in a folder holding the game's sprite sheet; ends when the window closes or on Escape.
int main() {
    SetWindowCaption("Brakka floor");
    SetScreenMode(640, 400, 32, 60);
    ChangeWindowMode(1);
    if (InitKit() == -1) {
        return 1;
    }
    SetDrawTarget(kBackScreen);
    const int sheet = LoadImageFile("vorn01.png", 0);
    const int tile = sheet == -1 ? -1 : CutImage(0, 64, 8, 8, sheet);
    if (tile == -1) {
        std::fprintf(stderr, "brakka_floor: no vorn01.png here\n");
        EndKit();
        return 1;
    }
    std::int32_t lastFrameTime = 0;
    for (int frame = 0; PumpMessages() == 0 && IsKeyDown(kEscapeKey) == 0; ++frame) {
        ClearDrawTarget();
        // A grid of 20 x 15 tiles drifting one pixel a frame, as the field does.
        for (int i = 0; i < kSprites; ++i) {
            DrawImage((i % 20) * 32 + frame % 32, 48 + (i / 20) * 20, tile, 1);
        }
        PresentFrame();
        const std::uint32_t elapsed = (static_cast<std::uint32_t>(NowMilliseconds(0)) -
                                       static_cast<std::uint32_t>(lastFrameTime)) &
                                      0x7fffffffu;
        if (elapsed < kShortestFrameMs) {
            SleepMilliseconds(kShortestFrameMs - static_cast<int>(elapsed));
        }
        lastFrameTime = NowMilliseconds(0);
    }
    return EndKit();
}
