// The kit's own state: whether it runs, the window Run recorded and how its presents are paced.
#include "kit/core/kit_state.h"

namespace kit {
namespace {

bool started = false;
WindowSettings settings;
PacedPresent pacing;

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

PacedPresent& WindowPacing() {
    return pacing;
}

}  // namespace kit
