// The player of the headless game tests: keys held frame by frame from a plan.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/headless/headless.h"

namespace fixtures {

// Holds keys frame by frame from a plan, and lets the test look at the game after each frame.
class PlanScript : public headless::Script {
  public:
    // The scan codes held during a frame.
    using Plan = std::function<std::vector<int>(int frame)>;
    // The window closes at the top of frame `frames`.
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

}  // namespace fixtures
