// The real game object on the headless kit: the scripted player and a whole program run.
#include "tests/support/game_harness.h"

#include <algorithm>

#include "kit/kit.h"

namespace harness {

bool PlanScript::KeyHeld(int frame, int scanCode) {
    // The plan is asked once a frame; the kit asks for every scan code.
    if (frame != planned_) {
        held_ = plan_(frame);
        planned_ = frame;
    }
    return std::find(held_.begin(), held_.end(), scanCode) != held_.end();
}

void PlanScript::Presented(int frame, const std::uint32_t* /*pixels*/, int /*width*/,
                           int /*height*/) {
    ++presented;
    if (afterFrame) {
        afterFrame(frame);
    }
}

PlanScript::Plan HoldKeys(std::vector<int> keys) {
    return [keys = std::move(keys)](int /*frame*/) { return keys; };
}

PlanScript::Plan CrashRounds(int roundFrames) {
    return [roundFrames](int frame) {
        return frame % roundFrames == 0 ? std::vector<int>{kStartKey} : std::vector<int>{kDownKey};
    };
}

int RunGame(CGame& game, headless::Script& script, std::uint32_t clockStartMs) {
    headless::Options options;
    options.script = &script;
    options.clockStartMs = clockStartMs;
    PrepareFreshRun(options);
    const int result = game.Run();
    EndKit();
    return result;
}

}  // namespace harness
