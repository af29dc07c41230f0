// Whether the player has closed the SDL backend's window: the event pump sees it, the present
// and the pump itself stop at it.
#pragma once

namespace sdlkit {

// True once the player has closed the window, until the next Start or Stop.
bool WindowClosed();
// Called by the event pump as the player closes the window, and by Start and Stop with false.
void SetWindowClosed(bool closed);

}  // namespace sdlkit
