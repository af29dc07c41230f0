// The system side of the SDL backend: start and stop, the event pump, the clock and the box.
#pragma once

namespace sdlkit {

// Called by Present: true once the player has closed the window.
bool WindowClosed();

}  // namespace sdlkit
