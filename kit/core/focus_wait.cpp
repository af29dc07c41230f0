// The wait for the window to come back to the front.
#include "kit/core/focus_wait.h"

#include "kit/core/backend.h"

namespace kit {

void WaitForFocus(void (*drain)(), bool (*inBackground)()) {
    drain();
    while (inBackground()) {
        // The backend's own sleep, never the frame loop's paced one: it really sleeps.
        backend::Sleep(25);
        drain();
    }
}

}  // namespace kit
