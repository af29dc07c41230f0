// The desktops' pump and the wait for the window to come back to the front.
#include "kit/core/focus_wait.h"

#include "kit/core/backend.h"

namespace {

// Runs the waiting events, then, while the window is still open but not in front, sleeps 25 ms
// and runs them again.
void WaitForFocus() {
    desktop::Drain();
    while (desktop::InBackground()) {
        // The backend's own sleep, never the frame loop's paced one: it really sleeps.
        backend::Sleep(25);
        desktop::Drain();
    }
}

}  // namespace

namespace backend {

int Pump() {
    if (!desktop::Closed()) {
        WaitForFocus();
        desktop::ReadLevels();
    }
    return desktop::Closed() ? -1 : 0;
}

void WaitWhileInactive() {
    if (desktop::InBackground()) {
        WaitForFocus();
        desktop::ReadLevels();
    }
}

}  // namespace backend
