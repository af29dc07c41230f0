// The real game on the headless kit, driven by a plan of held keys, for the reliability tests.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "app/game.h"
#include "kit/headless/headless.h"

namespace reliability {

constexpr int kStartKey = 0x1F;  // S
constexpr int kDownKey = 0xD0;
constexpr int kUpKey = 0xC8;
constexpr int kLeftKey = 0xCB;
constexpr int kBombKey = 0x2C;  // Z

// Holding Down from a round's first frame puts the craft on the ground in about 105 frames.
constexpr int kFramesToCrash = 105;

// Holds keys frame by frame from a plan, and lets the test look at the game after each frame.
class PlanScript : public headless::Script {
  public:
    using Plan = std::function<std::vector<int>(int frame)>;
    PlanScript(int frames, Plan plan) : frames_(frames), plan_(std::move(plan)) {}

    bool WindowOpen(int frame) override { return frame < frames_; }
    bool KeyHeld(int frame, int scanCode) override;
    int FrameCostMs(int frame) override { return frameCost ? frameCost(frame) : 16; }
    void Presented(int frame, const std::uint32_t* pixels, int width, int height) override;

    // Called after every presented frame, with the frame's number.
    std::function<void(int frame)> afterFrame;
    // The frame's work on the virtual clock; 16 ms when unset.
    std::function<int(int frame)> frameCost;
    int presented = 0;

  private:
    int frames_;
    Plan plan_;
    int planned_ = -1;
    std::vector<int> held_;
};

// S on frame 0 and on every roundFrames-th frame after it, Down held between: every round ends
// with the craft wrecked on the ground, and the next S starts the next one.
PlanScript::Plan CrashRounds(int roundFrames);

// A whole program life as the entry point runs it: the process-wide tables emptied and the
// terrain restarted as in a fresh process, then Run. Returns Run's result. The kit is shut down
// afterwards even when a load failure left it running, so the next run starts clean.
int RunGame(CGame& game, headless::Script& script, std::uint32_t clockStartMs = 1000000);

}  // namespace reliability
