// Windows' key messages and pad states, read as the game's input: the scan codes its key map
// names and the bits a pad gives. No pad can be plugged in where these run, so the states are
// made here as Windows would report them.
#include "kit/win32/win32_input_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A key message's lParam: the scan code in bits 16-23, the extended flag in bit 24.
LPARAM KeyParam(int scan, bool extended) {
    return static_cast<LPARAM>((static_cast<unsigned>(scan) << 16) | (extended ? 1u << 24 : 0u) |
                               1u);
}

struct KeyCase {
    const char* key;
    WPARAM virtualKey;
    int scan;
    bool extended;
    int code;
};

TEST(Win32Keys, ScanCodeAndExtendedBitGiveTheGamesNumbering) {
    const std::vector<KeyCase> cases = {
        {"Down arrow", VK_DOWN, 0x50, true, 0xD0},
        {"Left arrow", VK_LEFT, 0x4B, true, 0xCB},
        {"Right arrow", VK_RIGHT, 0x4D, true, 0xCD},
        {"Up arrow", VK_UP, 0x48, true, 0xC8},
        {"keypad 2", VK_NUMPAD2, 0x50, false, 0x50},
        // With NumLock off, or as the key comes up after xdotool's NumLock dance: same key.
        {"keypad 2 as an arrow", VK_DOWN, 0x50, false, 0x50},
        {"keypad 8", VK_NUMPAD8, 0x48, false, 0x48},
        {"Z", 'Z', 0x2C, false, 0x2C},
        {"S", 'S', 0x1F, false, 0x1F},
        {"Escape", VK_ESCAPE, 0x01, false, 0x01},
        {"Return", VK_RETURN, 0x1C, false, 0x1C},
        {"keypad Enter", VK_RETURN, 0x1C, true, 0x9C},
        {"right Ctrl", VK_CONTROL, 0x1D, true, 0x9D},
        {"right Alt", VK_MENU, 0x38, true, 0xB8},
        {"NumLock", VK_NUMLOCK, 0x45, true, 0x45},
        {"Pause", VK_PAUSE, 0x45, false, 0xC5},
        {"a key with no scan code", 'Q', 0x00, false, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(win32kit::KeyCodeFromMessage(c.virtualKey, KeyParam(c.scan, c.extended)), c.code)
            << c.key;
    }
}

// Key messages as the kit's key events, through the kit's own keys: the sound switch is the
// virtual key 'M', which follows the layout, while a key's place is its scan code.
TEST(Win32Keys, MessagesGiveTheKitsKeysByLabelAndThePlayKeysByPlace) {
    constexpr LPARAM kAltHeld = static_cast<LPARAM>(1u << 29);
    constexpr LPARAM kRepeat = static_cast<LPARAM>(1u << 30);
    struct MessageCase {
        const char* what;
        UINT message;
        WPARAM virtualKey;
        int scan;
        LPARAM flags;
        kit::KeyAction action;
    };
    const MessageCase steps[] = {
        {"US M", WM_KEYDOWN, 'M', 0x32, 0, kit::KeyAction::kSwitchSound},
        {"US M repeats", WM_KEYDOWN, 'M', 0x32, kRepeat, kit::KeyAction::kKeep},
        {"US M up", WM_KEYUP, 'M', 0x32, kRepeat, kit::KeyAction::kKeep},
        {"French M, at the US semicolon", WM_KEYDOWN, 'M', 0x27, 0, kit::KeyAction::kSwitchSound},
        {"French M up", WM_KEYUP, 'M', 0x27, kRepeat, kit::KeyAction::kKeep},
        {"French comma, at the US M", WM_KEYDOWN, VK_OEM_COMMA, 0x32, 0, kit::KeyAction::kToGame},
        {"US semicolon", WM_KEYDOWN, VK_OEM_1, 0x27, 0, kit::KeyAction::kToGame},
        {"French W, at the US Z", WM_KEYDOWN, 'W', 0x2C, 0, kit::KeyAction::kToGame},
        {"Alt+Enter", WM_SYSKEYDOWN, VK_RETURN, 0x1C, kAltHeld, kit::KeyAction::kSwitchFullScreen},
        {"Alt+Enter repeats", WM_SYSKEYDOWN, VK_RETURN, 0x1C, kAltHeld | kRepeat,
         kit::KeyAction::kKeep},
        {"its Return up after Alt", WM_KEYUP, VK_RETURN, 0x1C, kRepeat, kit::KeyAction::kKeep},
        {"Return alone", WM_KEYDOWN, VK_RETURN, 0x1C, 0, kit::KeyAction::kToGame},
        {"F11", WM_KEYDOWN, VK_F11, 0x57, 0, kit::KeyAction::kSwitchFullScreen},
        {"F11 up", WM_KEYUP, VK_F11, 0x57, kRepeat, kit::KeyAction::kKeep},
    };
    kit::KeyPresses presses;
    for (const MessageCase& step : steps) {
        const kit::KeyEvent event = win32kit::KeyEventFromMessage(
            step.message, step.virtualKey, KeyParam(step.scan, false) | step.flags);
        EXPECT_EQ(static_cast<int>(kit::DecideKey(&presses, event)), static_cast<int>(step.action))
            << step.what;
        EXPECT_EQ(event.place, step.scan) << step.what;
    }
}

// A key held while the window was in the background comes back as repeats (bit 30 set): the game
// needs a fresh press, as on every backend.
TEST(Win32Keys, RepeatsNeverPressAKeyAgain) {
    constexpr LPARAM kRepeat = static_cast<LPARAM>(1u << 30);
    kit::KeyPresses presses;
    kit::ReleaseAllKeys();
    const auto take = [&presses](UINT message, LPARAM flags) {
        kit::TakeKey(&presses,
                     win32kit::KeyEventFromMessage(message, 'Z', KeyParam(0x2C, false) | flags));
        return kit::KeyDown(0x2C);
    };
    EXPECT_TRUE(take(WM_KEYDOWN, 0));
    EXPECT_TRUE(take(WM_KEYDOWN, kRepeat));
    kit::ReleaseAllKeys();  // the focus went away
    EXPECT_FALSE(take(WM_KEYDOWN, kRepeat)) << "a repeat pressed Z again";
    EXPECT_FALSE(take(WM_KEYUP, kRepeat));
    EXPECT_TRUE(take(WM_KEYDOWN, 0));
    kit::InputPumped();  // the frame that sees the press
    take(WM_KEYUP, kRepeat);
    kit::InputPumped();
    EXPECT_FALSE(kit::KeyDown(0x2C)) << "Z let go";
}

// The game's bits: down 0x1, left 0x2, right 0x4, up 0x8, button n at 1 << (n + 3).
constexpr std::uint32_t kDown = 0x1, kLeft = 0x2, kRight = 0x4, kUp = 0x8;
constexpr std::uint32_t Button(int n) {
    return 1u << (n + 3);
}

struct XInputCase {
    const char* state;
    WORD buttons;
    SHORT stickX;
    SHORT stickY;  // XInput: positive is up
    std::uint32_t bits;
};

TEST(Win32Pad, XInputControllerGivesTheGamesBits) {
    const std::vector<XInputCase> cases = {
        {"at rest", 0, 0, 0, 0},
        {"A bombs", XINPUT_GAMEPAD_A, 0, 0, Button(1)},
        {"Start starts", XINPUT_GAMEPAD_START, 0, 0, Button(5) | Button(8)},
        {"left shoulder starts", XINPUT_GAMEPAD_LEFT_SHOULDER, 0, 0, Button(5)},
        {"B, X, Y", XINPUT_GAMEPAD_B | XINPUT_GAMEPAD_X | XINPUT_GAMEPAD_Y, 0, 0,
         Button(2) | Button(3) | Button(4)},
        {"Back, right shoulder", XINPUT_GAMEPAD_BACK | XINPUT_GAMEPAD_RIGHT_SHOULDER, 0, 0,
         Button(7) | Button(6)},
        {"stick clicks", XINPUT_GAMEPAD_LEFT_THUMB | XINPUT_GAMEPAD_RIGHT_THUMB, 0, 0,
         Button(9) | Button(10)},
        {"stick up", 0, 0, 32767, kUp},
        {"stick fully down", 0, 0, -32768, kDown},
        {"stick left", 0, -32768, 0, kLeft},
        {"stick right", 0, 32767, 0, kRight},
        {"stick at half travel", 0, 16384, -16384, kRight | kDown},
        {"stick short of half travel", 0, 16383, 16383, 0},
        {"d-pad up-left", XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_LEFT, 0, 0, kUp | kLeft},
        {"d-pad down-right", XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_RIGHT, 0, 0,
         kDown | kRight},
    };
    for (const XInputCase& c : cases) {
        XINPUT_GAMEPAD pad{};
        pad.wButtons = c.buttons;
        pad.sThumbLX = c.stickX;
        pad.sThumbLY = c.stickY;
        EXPECT_EQ(kit::PadBits(win32kit::PadFromXInput(pad)), c.bits) << c.state;
    }
}

struct JoystickCase {
    const char* state;
    DWORD x;
    DWORD y;
    DWORD pov;
    DWORD buttons;
    std::uint32_t bits;
};

TEST(Win32Pad, JoystickGivesTheGamesBitsOverItsOwnRange) {
    // A pad reporting 0..65535 on both axes, with a hat and 12 buttons.
    JOYCAPSW caps{};
    caps.wXmin = 0;
    caps.wXmax = 65535;
    caps.wYmin = 0;
    caps.wYmax = 65535;
    caps.wNumAxes = 2;
    caps.wNumButtons = 12;
    caps.wCaps = JOYCAPS_HASPOV | JOYCAPS_POV4DIR;
    const DWORD centre = 32767;
    const DWORD none = 0xFFFF;
    const std::vector<JoystickCase> cases = {
        {"at rest", centre, centre, none, 0, 0},
        {"first button", centre, centre, none, 0x1, Button(1)},
        {"fifth and twelfth buttons", centre, centre, none, 0x810, Button(5) | Button(12)},
        {"stick left and up", 0, 0, none, 0, kLeft | kUp},
        {"stick right and down", 65535, 65535, none, 0, kRight | kDown},
        {"stick short of half travel", 32767 + 16000, 32767 - 16000, none, 0, 0},
        {"stick past half travel", 32767 + 17000, 32767 - 17000, none, 0, kRight | kUp},
        {"hat up", centre, centre, 0, 0, kUp},
        {"hat up-right", centre, centre, 4500, 0, kUp | kRight},
        {"hat right", centre, centre, 9000, 0, kRight},
        {"hat down", centre, centre, 18000, 0, kDown},
        {"hat down-left", centre, centre, 22500, 0, kDown | kLeft},
        {"hat left", centre, centre, 27000, 0, kLeft},
        {"hat up-left", centre, centre, 31500, 0, kUp | kLeft},
        {"hat out of range", centre, centre, 40000, 0, 0},
    };
    for (const JoystickCase& c : cases) {
        JOYINFOEX joy{};
        joy.dwSize = sizeof joy;
        joy.dwXpos = c.x;
        joy.dwYpos = c.y;
        joy.dwPOV = c.pov;
        joy.dwButtons = c.buttons;
        EXPECT_EQ(kit::PadBits(win32kit::PadFromJoystick(joy, caps)), c.bits) << c.state;
    }
}

TEST(Win32Pad, JoystickWithoutHatOrSecondAxisIgnoresThem) {
    // One axis over a narrow range, no hat: Y and the POV field mean nothing.
    JOYCAPSW caps{};
    caps.wXmin = 100;
    caps.wXmax = 200;
    caps.wNumAxes = 1;
    JOYINFOEX joy{};
    joy.dwXpos = 200;
    joy.dwYpos = 0;
    joy.dwPOV = 0;
    EXPECT_EQ(kit::PadBits(win32kit::PadFromJoystick(joy, caps)), kRight);
    joy.dwXpos = 50;  // below the reported range reads as fully left
    EXPECT_EQ(kit::PadBits(win32kit::PadFromJoystick(joy, caps)), kLeft);
    // A pad whose range is empty reads as centred rather than dividing by zero.
    caps.wXmax = caps.wXmin;
    EXPECT_EQ(kit::PadBits(win32kit::PadFromJoystick(joy, caps)), 0u);
}

}  // namespace
