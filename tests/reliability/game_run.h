// The real game on the headless kit, driven by a plan of held keys, for the reliability tests.
#pragma once

#include <cstdint>
#include <vector>

#include "app/game.h"
#include "kit/headless/headless.h"
#include "tests/support/plan_script.h"

namespace reliability {

constexpr int kStartKey = 0x1F;  // S
constexpr int kDownKey = 0xD0;
constexpr int kUpKey = 0xC8;
constexpr int kLeftKey = 0xCB;
constexpr int kBombKey = 0x2C;  // Z

// Holding Down from a round's first frame puts the craft on the ground in about 105 frames.
constexpr int kFramesToCrash = 105;

using fixtures::PlanScript;

// S on frame 0 and on every roundFrames-th frame after it, Down held between: every round ends
// with the craft wrecked on the ground, and the next S starts the next one.
PlanScript::Plan CrashRounds(int roundFrames);

// A whole program life as the entry point runs it: the process-wide tables emptied and the
// terrain restarted as in a fresh process, then Run. Returns Run's result. The kit is shut down
// afterwards even when a load failure left it running, so the next run starts clean.
int RunGame(CGame& game, headless::Script& script, std::uint32_t clockStartMs = 1000000);

}  // namespace reliability
