// The window of the SDL backend and the two ways a frame reaches it.
#pragma once

#include <string>

#include "kit/core/backend.h"

namespace sdlkit {

// Called by Start once SDL's video runs: the window, its icon and a way to present. False, with
// *why set to the line for stderr, when one of them cannot start; Start then calls CloseWindow.
bool OpenWindow(const kit::WindowSettings& settings, std::string* why);
// Called by Stop, and by Start when it gives up: releases whatever OpenWindow made.
void CloseWindow();
// Called by the event pump: true while the window has the focus and is not minimised.
bool WindowActive();
// Called by the event pump when the window was resized or uncovered, which can replace its
// surface.
void MarkSurfaceStale();
// Called by the event pump when the player presses Alt+Enter or F11: the window to full screen at
// the desktop's resolution, or back to the size and place it had.
void ToggleFullScreen();

}  // namespace sdlkit
