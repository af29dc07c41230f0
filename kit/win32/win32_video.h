// The window of the Windows backend and the back screen drawn into it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "kit/core/backend.h"

namespace win32kit {

// Called by Start: the window class and the window with a client area of the game's size, its
// icon from the program's resources, shown and in front. False, with *why set to the line for
// stderr, when it cannot open; nothing is left open then.
bool OpenWindow(const kit::WindowSettings& settings, WNDPROC procedure, std::string* why);
// Called by Stop: the window and its class.
void CloseWindow();
// Called by the window procedure for every message: true, with *result set, for the ones the
// window answers itself (painting, sizing, the pointer).
bool HandleVideoMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Called by the input on Alt+Enter and F11: a borderless window covering the monitor, or back to
// the size and place the window had.
void ToggleFullScreen();
// True while the window is there and not minimised.
bool WindowShown();

}  // namespace win32kit
