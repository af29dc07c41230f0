// The kit's own state: whether it runs, and the window Run recorded.
#include "kit/core/kit_state.h"

namespace kit {
namespace {

bool started = false;
WindowSettings settings;

}  // namespace

bool KitStarted() {
    return started;
}
void MarkKitStarted(bool value) {
    started = value;
}

WindowSettings& RecordedWindow() {
    return settings;
}

}  // namespace kit
