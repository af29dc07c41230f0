// Keyboard and pad input of the Windows backend: key messages and pad states into the core's
// input state.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace win32kit {

// Called by the window procedure for every message: true, with *result set, for the key
// messages it took (the game's keys, Alt+Enter and F11); Alt+F4 and the rest go on to Windows.
bool HandleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Called when the window gains or loses the focus: no key is held any more, as far as the game
// knows; a key still down sends its next press afresh.
void ForgetHeldKeys();
// Called once per pump pass, after the messages: the pad's state, looking for a pad now and then
// while none is plugged in.
void ReadPad();
// Called by Stop: forgets the pad, so the next start looks for one afresh.
void ClosePad();

}  // namespace win32kit
