// The wait for the window to come back to the front.
#include "kit/core/focus_wait.h"

#include "kit/core/backend.h"

namespace kit {

void WaitForFocus(void (*drain)(), bool (*inBackground)()) {
    drain();
    while (inBackground()) {
        backend::Sleep(25);
        drain();
    }
}

}  // namespace kit
