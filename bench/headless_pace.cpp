// brakka_headless_pace: the game's pace where no vertical blank paces it (the headless kit, as a
// window without one): the frame loop's 16 ms floor alone, whatever the display, counted on the
// headless kit's virtual clock. Run in a folder holding the game's data files; prints the frames
// a second.
#include <cstdint>
#include <cstdio>

#include "app/game.h"
#include "kit/headless/headless.h"

namespace {

constexpr int kFrames = 600;
// A frame's work on the virtual clock: well under the floor, as on any machine.
constexpr int kFrameCostMs = 3;

struct TenSeconds : headless::Script {
    bool WindowOpen(int frame) override { return frame <= kFrames; }
    int FrameCostMs(int /*frame*/) override { return kFrameCostMs; }
    void Presented(int frame, const std::uint32_t* /*pixels*/, int /*width*/,
                   int /*height*/) override {
        // The first frame has no frame before it to wait for.
        (frame == 1 ? firstMs : lastMs) = headless::ClockMs();
    }
    std::uint32_t firstMs = 0;
    std::uint32_t lastMs = 0;
};

}  // namespace

int main() {
    TenSeconds script;
    headless::Options options;
    options.script = &script;
    headless::Configure(options);
    CGame game;
    if (game.Run() != 0 || script.lastMs <= script.firstMs) {
        std::fprintf(stderr, "brakka_headless_pace: the game did not run here\n");
        return 1;
    }
    std::printf("%.2f\n", (kFrames - 1) * 1000.0 / (script.lastMs - script.firstMs));
    return 0;
}
