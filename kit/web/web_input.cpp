// Keyboard and pad input of the web backend: page key events by KeyboardEvent.code, and the
// first pad through the Gamepad API, into the core's input state. A key or a pad pressed hides
// the touch controls until the next touch.
#include "kit/web/web_input.h"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kit/core/input.h"
#include "kit/core/kit_keys.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/kit.h"
#include "kit/web/touch_controls.h"
#include "kit/web/web_page.h"
#include "kit/web/web_video.h"

namespace webkit {
namespace {

struct KeyCode {
    const char* code;
    int directInput;
};

// Every key that has a DirectInput scan code the game or its key map could name, by the
// physical key (KeyboardEvent.code), so the keypad counts with Num Lock off as well.
constexpr KeyCode kKeyCodes[] = {
    {"Escape", 0x01},
    {"Digit1", 0x02},
    {"Digit2", 0x03},
    {"Digit3", 0x04},
    {"Digit4", 0x05},
    {"Digit5", 0x06},
    {"Digit6", 0x07},
    {"Digit7", 0x08},
    {"Digit8", 0x09},
    {"Digit9", 0x0A},
    {"Digit0", 0x0B},
    {"Minus", 0x0C},
    {"Equal", 0x0D},
    {"Backspace", 0x0E},
    {"Tab", 0x0F},
    {"KeyQ", 0x10},
    {"KeyW", 0x11},
    {"KeyE", 0x12},
    {"KeyR", 0x13},
    {"KeyT", 0x14},
    {"KeyY", 0x15},
    {"KeyU", 0x16},
    {"KeyI", 0x17},
    {"KeyO", 0x18},
    {"KeyP", 0x19},
    {"BracketLeft", 0x1A},
    {"BracketRight", 0x1B},
    {"Enter", 0x1C},
    {"ControlLeft", 0x1D},
    {"KeyA", 0x1E},
    {"KeyS", 0x1F},
    {"KeyD", 0x20},
    {"KeyF", 0x21},
    {"KeyG", 0x22},
    {"KeyH", 0x23},
    {"KeyJ", 0x24},
    {"KeyK", 0x25},
    {"KeyL", 0x26},
    {"Semicolon", 0x27},
    {"Quote", 0x28},
    {"Backquote", 0x29},
    {"ShiftLeft", 0x2A},
    {"Backslash", 0x2B},
    {"KeyZ", 0x2C},
    {"KeyX", 0x2D},
    {"KeyC", 0x2E},
    {"KeyV", 0x2F},
    {"KeyB", 0x30},
    {"KeyN", 0x31},
    {"KeyM", 0x32},
    {"Comma", 0x33},
    {"Period", 0x34},
    {"Slash", 0x35},
    {"ShiftRight", 0x36},
    {"NumpadMultiply", 0x37},
    {"AltLeft", 0x38},
    {"Space", 0x39},
    {"CapsLock", 0x3A},
    {"F1", 0x3B},
    {"F2", 0x3C},
    {"F3", 0x3D},
    {"F4", 0x3E},
    {"F5", 0x3F},
    {"F6", 0x40},
    {"F7", 0x41},
    {"F8", 0x42},
    {"F9", 0x43},
    {"F10", 0x44},
    {"NumLock", 0x45},
    {"ScrollLock", 0x46},
    {"Numpad7", 0x47},
    {"Numpad8", 0x48},
    {"Numpad9", 0x49},
    {"NumpadSubtract", 0x4A},
    {"Numpad4", 0x4B},
    {"Numpad5", 0x4C},
    {"Numpad6", 0x4D},
    {"NumpadAdd", 0x4E},
    {"Numpad1", 0x4F},
    {"Numpad2", 0x50},
    {"Numpad3", 0x51},
    {"Numpad0", 0x52},
    {"NumpadDecimal", 0x53},
    {"IntlBackslash", 0x56},
    {"F11", 0x57},
    {"F12", 0x58},
    {"NumpadEnter", 0x9C},
    {"ControlRight", 0x9D},
    {"NumpadDivide", 0xB5},
    {"PrintScreen", 0xB7},
    {"AltRight", 0xB8},
    {"Pause", 0xC5},
    {"Home", 0xC7},
    {"ArrowUp", 0xC8},
    {"PageUp", 0xC9},
    {"ArrowLeft", 0xCB},
    {"ArrowRight", 0xCD},
    {"End", 0xCF},
    {"ArrowDown", 0xD0},
    {"PageDown", 0xD1},
    {"Insert", 0xD2},
    {"Delete", 0xD3},
    {"MetaLeft", 0xDB},
    {"MetaRight", 0xDC},
    {"ContextMenu", 0xDD},
};

// Keys as the events left them, and the keys the touch controls hold, by the keys of their bits,
// beside them: a finger let go never lets go of a key the keyboard holds. The game sees either.
std::array<bool, kit::kScanCodes> held{};
std::array<bool, kit::kScanCodes> touchHeld{};
// True while the pad presses anything, so the page hears of it once a press.
bool padPressing = false;

// The bits the touch controls give: the four directions, bomb and start.
constexpr int kTouchBits[] = {0, 1, 2, 3, 4, 8};
constexpr std::uint32_t kTouchBomb = 0x10;
constexpr std::uint32_t kTouchStart = 0x100;

// The standard mapping's buttons by what they are. The d-pad (12 to 15) is read as the hat.
struct StandardButton {
    int index;
    kit::NamedButton named;
};
constexpr StandardButton kStandardButtons[] = {
    {0, kit::NamedButton::kA},
    {1, kit::NamedButton::kB},
    {2, kit::NamedButton::kX},
    {3, kit::NamedButton::kY},
    {4, kit::NamedButton::kLeftShoulder},
    {5, kit::NamedButton::kRightShoulder},
    {8, kit::NamedButton::kBack},
    {9, kit::NamedButton::kStart},
    {10, kit::NamedButton::kLeftStick},
    {11, kit::NamedButton::kRightStick},
    {16, kit::NamedButton::kGuide},
};
constexpr int kDpadUp = 12;
constexpr int kDpadDown = 13;
constexpr int kDpadLeft = 14;
constexpr int kDpadRight = 15;

// The pad the game reads, by its place in navigator.getGamepads(); -1 for none.
long padIndex = -1;

void ShowKey(std::size_t at) {
    kit::SetKeyDown(static_cast<int>(at), held[at] || touchHeld[at]);
}

void SetHeld(int code, bool down) {
    if (code <= 0 || code >= kit::kScanCodes) {
        return;
    }
    const auto at = static_cast<std::size_t>(code);
    held[at] = down;
    ShowKey(at);
}

// What the key is labelled on the player's layout: KeyboardEvent.key when it is one character
// (UTF-8), 0 for a named key ("Enter", "Dead", ...).
std::uint32_t KeyLabel(const char* key) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(key);
    const int length = bytes[0] < 0x80 ? 1 : bytes[0] >= 0xF0 ? 4 : bytes[0] >= 0xE0 ? 3 : 2;
    std::uint32_t label = length == 1 ? bytes[0] : bytes[0] & (0x3Fu >> (length - 1));
    for (int i = 1; i < length; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) {
            return 0;
        }
        label = label << 6 | (bytes[i] & 0x3Fu);
    }
    return bytes[0] != 0 && bytes[length] == 0 ? label : 0;
}

// The sound switch as the page shows it (the Sound button pressed or not, the page's own gain).
void ShowSound() {
    brakka_sound_show_muted(kit::SoundMuted() ? 1 : 0);
}

// The game's keys and the keys the kit keeps are kept from the page (no scrolling, no browser
// full screen of its own); every other key does what it does in the browser.
EM_BOOL OnKey(int eventType, const EmscriptenKeyboardEvent* key, void* /*userData*/) {
    kit::KeyEvent event;
    event.down = eventType == EMSCRIPTEN_EVENT_KEYDOWN;
    event.repeat = key->repeat;
    event.place = DirectInputCode(key->code);
    event.label = KeyLabel(key->key);
    event.alt = key->altKey;
    if (event.down) {
        brakka_touch_hide();
    }
    switch (kit::TakeKey(event, SetHeld)) {
        case kit::KeyTaken::kGameKey:
            return kit::MappedKey(event.place) ? EM_TRUE : EM_FALSE;
        case kit::KeyTaken::kSwitchFullScreen:
            ToggleFullScreen();
            break;
        case kit::KeyTaken::kSoundSwitched:
            ShowSound();
            break;
        case kit::KeyTaken::kKept:
            break;
    }
    return EM_TRUE;
}

// A key let go in another window never sends its key-up here.
void ReleaseEveryKey() {
    held.fill(false);
    touchHeld.fill(false);
    kit::ReleaseAllKeys();
}

EM_BOOL OnBlur(int /*eventType*/, const EmscriptenFocusEvent* /*event*/, void* /*userData*/) {
    ReleaseEveryKey();
    return EM_FALSE;
}

EM_BOOL OnVisibility(int /*eventType*/, const EmscriptenVisibilityChangeEvent* event,
                     void* /*userData*/) {
    if (event->hidden) {
        ReleaseEveryKey();
    }
    return EM_FALSE;
}

int AxisValue(double value) {
    const double scaled = std::round(value * 32767.0);
    return static_cast<int>(scaled < -32768.0 ? -32768.0 : (scaled > 32767.0 ? 32767.0 : scaled));
}

kit::PadState ReadPad(const EmscriptenGamepadEvent& g) {
    kit::PadState pad;
    pad.connected = true;
    pad.axisX = g.numAxes > 0 ? AxisValue(g.axis[0]) : 0;
    pad.axisY = g.numAxes > 1 ? AxisValue(g.axis[1]) : 0;
    const auto pressed = [&g](int index) { return index < g.numButtons && g.digitalButton[index]; };
    if (std::strcmp(g.mapping, "standard") == 0) {
        pad.hatUp = pressed(kDpadUp);
        pad.hatDown = pressed(kDpadDown);
        pad.hatLeft = pressed(kDpadLeft);
        pad.hatRight = pressed(kDpadRight);
        for (const StandardButton& b : kStandardButtons) {
            if (pressed(b.index)) {
                kit::HoldNamedButton(&pad, b.named);
            }
        }
    } else {
        // Any other pad: the buttons count from the first one the browser reports.
        for (int i = 0; i < g.numButtons && i < kit::kPadButtons; ++i) {
            if (g.digitalButton[i]) {
                kit::HoldButtonInOrder(&pad, i);
            }
        }
    }
    return pad;
}

// The first pad plugged in is kept while it stays; pulled out, the next frame takes the first
// one there is, which may be the same pad back again.
void ReadFirstPad() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) {
        kit::SetPad(kit::PadState{});
        return;
    }
    EmscriptenGamepadEvent state;
    if (padIndex >= 0 && (emscripten_get_gamepad_status(static_cast<int>(padIndex), &state) !=
                              EMSCRIPTEN_RESULT_SUCCESS ||
                          !state.connected)) {
        padIndex = -1;
    }
    const int count = emscripten_get_num_gamepads();
    for (int i = 0; i < count && padIndex < 0; ++i) {
        if (emscripten_get_gamepad_status(i, &state) == EMSCRIPTEN_RESULT_SUCCESS &&
            state.connected) {
            padIndex = i;
        }
    }
    const kit::PadState pad = padIndex >= 0 ? ReadPad(state) : kit::PadState{};
    kit::SetPad(pad);
    const bool pressing = kit::PadBits(pad) != 0;
    if (pressing && !padPressing) {
        brakka_touch_hide();
    }
    padPressing = pressing;
}

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void brakka_sound_button() {
    kit::SwitchSound();
    ShowSound();
}

extern "C" EMSCRIPTEN_KEEPALIVE void brakka_touch_set(int axisX, int axisY, int bomb, int start) {
    kit::PadState stick;
    stick.connected = true;
    stick.axisX = axisX;
    stick.axisY = axisY;
    const std::uint32_t bits =
        kit::PadBits(stick) | (bomb != 0 ? kTouchBomb : 0u) | (start != 0 ? kTouchStart : 0u);
    for (const int bit : kTouchBits) {
        const int code = kit::FirstKeyForBit(bit);
        if (code <= 0 || code >= kit::kScanCodes) {
            continue;
        }
        const auto at = static_cast<std::size_t>(code);
        const bool down = (bits >> bit & 1u) != 0;
        // Only a change is a press or a release: a finger that only moves presses nothing anew.
        if (down != touchHeld[at]) {
            touchHeld[at] = down;
            ShowKey(at);
        }
    }
}

int DirectInputCode(const char* code) {
    for (const KeyCode& k : kKeyCodes) {
        if (std::strcmp(k.code, code) == 0) {
            return k.directInput;
        }
    }
    return 0;
}

void StartInput() {
    held.fill(false);
    touchHeld.fill(false);
    padPressing = false;
    padIndex = -1;
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnBlur);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    brakka_touch_open();
}

void StopInput() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
    brakka_touch_close();
    ReleaseEveryKey();
    kit::SetPad(kit::PadState{});
}

void ReadInputLevels() {
    ReadFirstPad();
}

}  // namespace webkit

// The Watch key goes to the page by the KeyboardEvent.code it presses.
void SetPageControls(const PageControls& controls) {
    const char* watchCode = "";
    for (const webkit::KeyCode& k : webkit::kKeyCodes) {
        if (controls.watchKey != 0 && k.directInput == controls.watchKey) {
            watchCode = k.code;
        }
    }
    brakka_page_controls(controls.glyphSheet, controls.glyphWidth, controls.glyphHeight,
                         controls.glyphsPerRow, controls.firstLetter, controls.panelRows, watchCode,
                         controls.keptRecord);
}
