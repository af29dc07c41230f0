// Key messages and pad states into the kit's input numbering.
#include "kit/win32/win32_input_map.h"

#include <cstdint>

namespace win32kit {
namespace {

struct XInputButton {
    WORD mask;
    kit::NamedButton named;
};

constexpr XInputButton kXInputButtons[] = {
    {XINPUT_GAMEPAD_A, kit::NamedButton::kA},
    {XINPUT_GAMEPAD_B, kit::NamedButton::kB},
    {XINPUT_GAMEPAD_X, kit::NamedButton::kX},
    {XINPUT_GAMEPAD_Y, kit::NamedButton::kY},
    {XINPUT_GAMEPAD_LEFT_SHOULDER, kit::NamedButton::kLeftShoulder},
    {XINPUT_GAMEPAD_RIGHT_SHOULDER, kit::NamedButton::kRightShoulder},
    {XINPUT_GAMEPAD_BACK, kit::NamedButton::kBack},
    {XINPUT_GAMEPAD_START, kit::NamedButton::kStart},
    {XINPUT_GAMEPAD_LEFT_THUMB, kit::NamedButton::kLeftStick},
    {XINPUT_GAMEPAD_RIGHT_THUMB, kit::NamedButton::kRightStick},
};

constexpr DWORD kPovCentred = 0xFFFF;

// A joystick axis from the pad's own range to -32768..32767.
int ScaleAxis(DWORD value, UINT low, UINT high) {
    if (high <= low) {
        return 0;
    }
    if (value < low) {
        value = low;
    }
    if (value > high) {
        value = high;
    }
    const std::int64_t span = static_cast<std::int64_t>(high) - low;
    return static_cast<int>((static_cast<std::int64_t>(value) - low) * 65535 / span) - 32768;
}

}  // namespace

int KeyCodeFromMessage(WPARAM virtualKey, LPARAM lParam) {
    // NumLock and Pause share scan code 0x45, told apart by the extended bit the other way round
    // from every other key; their virtual keys say which is which.
    if (virtualKey == VK_NUMLOCK) {
        return 0x45;
    }
    if (virtualKey == VK_PAUSE) {
        return 0xC5;
    }
    const auto bits = static_cast<std::uint64_t>(lParam);
    const int scan = static_cast<int>((bits >> 16) & 0x7F);
    const bool extended = ((bits >> 24) & 1) != 0;
    if (scan == 0) {
        return 0;
    }
    return scan | (extended ? 0x80 : 0);
}

kit::KeyEvent KeyEventFromMessage(UINT message, WPARAM virtualKey, LPARAM lParam) {
    const auto bits = static_cast<std::uint64_t>(lParam);
    kit::KeyEvent event;
    event.down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
    event.repeat = event.down && ((bits >> 30) & 1) != 0;
    event.place = KeyCodeFromMessage(virtualKey, lParam);
    event.label =
        virtualKey >= 'A' && virtualKey <= 'Z' ? static_cast<std::uint32_t>(virtualKey) : 0;
    event.alt = ((bits >> 29) & 1) != 0;
    return event;
}

kit::PadState PadFromXInput(const XINPUT_GAMEPAD& pad) {
    kit::PadState state;
    state.connected = true;
    state.axisX = pad.sThumbLX;
    // XInput's stick reads positive upwards; the kit's, as the screen, downwards.
    state.axisY = pad.sThumbLY == -32768 ? 32767 : -pad.sThumbLY;
    state.hatUp = (pad.wButtons & XINPUT_GAMEPAD_DPAD_UP) != 0;
    state.hatDown = (pad.wButtons & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
    state.hatLeft = (pad.wButtons & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
    state.hatRight = (pad.wButtons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
    for (const XInputButton& b : kXInputButtons) {
        if ((pad.wButtons & b.mask) != 0) {
            kit::HoldNamedButton(&state, b.named);
        }
    }
    return state;
}

kit::PadState PadFromJoystick(const JOYINFOEX& joy, const JOYCAPSW& caps) {
    kit::PadState state;
    state.connected = true;
    if (caps.wNumAxes > 0) {
        state.axisX = ScaleAxis(joy.dwXpos, caps.wXmin, caps.wXmax);
    }
    if (caps.wNumAxes > 1) {
        state.axisY = ScaleAxis(joy.dwYpos, caps.wYmin, caps.wYmax);
    }
    // The hat in hundredths of a degree clockwise from up; a diagonal holds both directions.
    const DWORD pov = joy.dwPOV;
    if ((caps.wCaps & JOYCAPS_HASPOV) != 0 && pov != kPovCentred && pov < 36000) {
        state.hatUp = pov < 9000 || pov > 27000;
        state.hatRight = pov > 0 && pov < 18000;
        state.hatDown = pov > 9000 && pov < 27000;
        state.hatLeft = pov > 18000;
    }
    for (int i = 0; i < kit::kPadButtons; ++i) {
        if ((joy.dwButtons & (1u << i)) != 0) {
            kit::HoldButtonInOrder(&state, i);
        }
    }
    return state;
}

}  // namespace win32kit
