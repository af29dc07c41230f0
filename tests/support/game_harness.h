// The real game object on the headless kit, as the unit tests, the reliability tests and the
// benchmark drive it: the keys and the input selector they press and read, the records of one
// round, a fresh program run, and a player that holds keys frame by frame from a plan.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "app/game.h"
#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/headless/headless.h"
#include "play/field.h"
#include "play/round_records.h"

namespace harness {

// Scan codes of the default key map (DirectInput numbering).
constexpr int kEscapeKey = 0x01;
constexpr int kStartKey = 0x1F;  // S
constexpr int kBombKey = 0x2C;   // Z
constexpr int kUpKey = 0xC8;
constexpr int kLeftKey = 0xCB;
constexpr int kRightKey = 0xCD;
constexpr int kDownKey = 0xD0;

// The selector the game reads its input with: the first pad and the keyboard as one bit set.
constexpr int kPadAndKeyboard = 0x1001;

// Holding Down from a round's first frame puts the craft on the ground in about 105 frames.
constexpr int kFramesToCrash = 105;

// The records of one round, linked as the game links its own, for a test or the benchmark that
// needs a round it can set up and put back.
using Round = LinkedRound;

// Empties the process-wide tables and restarts the terrain, as a new process would find them.
// Inline, as the headless kit's reset below, so that the tests on the SDL kit take this alone.
inline void ResetProcessTables() {
    SpriteTable.clear();
    GlyphTable.clear();
    SoundTable.clear();
    soundEnabled = true;
    RestartTerrain();
}

// ResetProcessTables, and the headless kit reset with the run's options.
inline void PrepareFreshRun(const headless::Options& options) {
    ResetProcessTables();
    headless::Configure(options);
}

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

// The same keys held in every frame; none when empty.
PlanScript::Plan HoldKeys(std::vector<int> keys);
// S on frame 0 and on every roundFrames-th frame after it, Down held between: every round ends
// with the craft wrecked on the ground, and the next S starts the next one.
PlanScript::Plan CrashRounds(int roundFrames);

// A whole program life as the entry point runs it: a fresh run (PrepareFreshRun) with this
// script and clock start, then Run. Returns Run's result. The kit is shut down afterwards even
// when a load failure left it running, so the next run starts clean.
int RunGame(CGame& game, headless::Script& script, std::uint32_t clockStartMs = 1000000);

}  // namespace harness
