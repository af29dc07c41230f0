// Keyboard and pad input of the Windows backend. Keys are tracked by scan code from their
// messages: a virtual key can change between a key's press and its release (the keypad with
// NumLock on), a scan code cannot.
#include "kit/win32/win32_input.h"

#include <mmsystem.h>
#include <xinput.h>

#include "kit/core/input.h"
#include "kit/core/kit_keys.h"
#include "kit/win32/win32_input_map.h"
#include "kit/win32/win32_video.h"

namespace win32kit {
namespace {

// With no pad plugged in, how often to look for one: asking XInput about empty slots is slow.
constexpr DWORD kPadSearchMs = 1000;

enum class PadKind { kNone, kXInput, kJoystick };
PadKind padKind = PadKind::kNone;
UINT padIndex = 0;
JOYCAPSW padCaps{};
bool searched = false;
DWORD lastSearch = 0;

bool ReadXInput(UINT slot, kit::PadState* state) {
    XINPUT_STATE s{};
    if (XInputGetState(slot, &s) != ERROR_SUCCESS) {
        return false;
    }
    *state = PadFromXInput(s.Gamepad);
    return true;
}

// joyGetPosEx answers anything but 0 for a missing pad, not always the documented code.
bool ReadJoystick(UINT id, const JOYCAPSW& caps, kit::PadState* state) {
    JOYINFOEX joy{};
    joy.dwSize = sizeof joy;
    joy.dwFlags = JOY_RETURNALL;
    if (joyGetPosEx(id, &joy) != JOYERR_NOERROR) {
        return false;
    }
    *state = PadFromJoystick(joy, caps);
    return true;
}

// The first pad plugged in: an XInput controller, else any joystick.
bool FindPad(kit::PadState* state) {
    for (UINT slot = 0; slot < XUSER_MAX_COUNT; ++slot) {
        if (ReadXInput(slot, state)) {
            padKind = PadKind::kXInput;
            padIndex = slot;
            return true;
        }
    }
    const UINT joysticks = joyGetNumDevs();
    for (UINT id = 0; id < joysticks; ++id) {
        JOYCAPSW caps{};
        if (joyGetDevCapsW(id, &caps, sizeof caps) == JOYERR_NOERROR &&
            ReadJoystick(id, caps, state)) {
            padKind = PadKind::kJoystick;
            padIndex = id;
            padCaps = caps;
            return true;
        }
    }
    return false;
}

}  // namespace

bool HandleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_SYSCHAR) {
        *result = 0;  // no beep for Alt+Enter
        return true;
    }
    if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYDOWN &&
        message != WM_SYSKEYUP) {
        return false;
    }
    const kit::KeyEvent event = KeyEventFromMessage(message, wParam, lParam);
    *result = 0;
    switch (kit::TakeKey(event)) {
        case kit::KeyTaken::kGameKey:
            break;
        case kit::KeyTaken::kSwitchFullScreen:
            ToggleFullScreen();
            return true;
        case kit::KeyTaken::kSoundSwitched:
        case kit::KeyTaken::kKept:
            return true;
    }
    // Alt+F4 closes the window as Windows does everywhere; every other Alt key is the game's,
    // and Alt alone does not open the window menu.
    return !(message == WM_SYSKEYDOWN && wParam == VK_F4);
}

void ReadPad() {
    kit::PadState state;
    bool read = false;
    if (padKind == PadKind::kXInput) {
        read = ReadXInput(padIndex, &state);
    } else if (padKind == PadKind::kJoystick) {
        read = ReadJoystick(padIndex, padCaps, &state);
    }
    if (!read) {
        // Pulled out, or none yet: the keyboard goes on, and a pad is looked for again.
        padKind = PadKind::kNone;
        const DWORD now = timeGetTime();
        if (!searched || now - lastSearch >= kPadSearchMs) {
            searched = true;
            lastSearch = now;
            read = FindPad(&state);
        }
    }
    kit::SetPad(read ? state : kit::PadState{});
}

void ForgetHeldKeys() {
    kit::ReleaseAllKeys();
}

void ClosePad() {
    padKind = PadKind::kNone;
    searched = false;
}

}  // namespace win32kit
