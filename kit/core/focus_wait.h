// The game stands still while its window is in the background, the same on every desktop.
#pragma once

namespace kit {

// Called by a desktop backend's pump: runs the platform's waiting events (drain), then, while
// inBackground says the window is still open but not in front, sleeps 25 ms and runs them again.
void WaitForFocus(void (*drain)(), bool (*inBackground)());

}  // namespace kit
