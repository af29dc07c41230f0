// The real game on the headless kit, driven by a plan of held keys.
#include "tests/reliability/game_run.h"

#include <algorithm>

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/kit.h"
#include "play/field.h"
#include "tests/support/fresh_run.h"

namespace reliability {

PlanScript::Plan CrashRounds(int roundFrames) {
    return [roundFrames](int frame) {
        return frame % roundFrames == 0 ? std::vector<int>{kStartKey} : std::vector<int>{kDownKey};
    };
}

int RunGame(CGame& game, headless::Script& script, std::uint32_t clockStartMs) {
    headless::Options options;
    options.script = &script;
    options.clockStartMs = clockStartMs;
    fixtures::PrepareFreshRun(options);
    const int result = game.Run();
    EndKit();
    return result;
}

}  // namespace reliability
