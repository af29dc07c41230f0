// The player of the headless game tests: keys held frame by frame from a plan.
#include "tests/support/plan_script.h"

#include <algorithm>

namespace fixtures {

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

}  // namespace fixtures
