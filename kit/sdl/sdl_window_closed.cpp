// Whether the player has closed the SDL backend's window.
#include "kit/sdl/sdl_window_closed.h"

namespace sdlkit {
namespace {

bool closed = false;

}  // namespace

bool WindowClosed() {
    return closed;
}

void SetWindowClosed(bool value) {
    closed = value;
}

}  // namespace sdlkit
