// The Windows backend's input, as data: key messages to DirectInput scan codes, and the states
// Windows reports for a pad to the kit's pad state. Free of any window, so the tests check it.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <mmsystem.h>
#include <xinput.h>

#include "kit/core/input.h"
#include "kit/core/kit_keys.h"

namespace win32kit {

// The DirectInput scan code of a WM_KEYDOWN / WM_KEYUP (or the SYS forms): the scan code in
// bits 16-23 of lParam with the extended bit (24) as 0x80; 0 for a key with no scan code.
int KeyCodeFromMessage(WPARAM virtualKey, LPARAM lParam);

// A WM_KEYDOWN / WM_KEYUP (or the SYS forms) as the kit's key event: the place from the scan
// code, the label from the virtual key ('A' to 'Z' follow the layout), Alt from bit 29 and a
// held key's repeat from bit 30.
kit::KeyEvent KeyEventFromMessage(UINT message, WPARAM virtualKey, LPARAM lParam);

// An XInput controller: its buttons by name, numbered by the kit (kit::NamedButton); the left
// stick and the d-pad steer.
kit::PadState PadFromXInput(const XINPUT_GAMEPAD& pad);

// Any other pad through the joystick API: X and Y scaled from the pad's own range, the point of
// view hat as the d-pad, buttons in the order the pad reports them.
kit::PadState PadFromJoystick(const JOYINFOEX& state, const JOYCAPSW& caps);

}  // namespace win32kit
