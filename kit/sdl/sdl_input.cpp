// Keyboard and pad input of the SDL backend: SDL events and states into the core's input state.
#include "kit/sdl/sdl_input.h"

#include <cstddef>
#include <cstdint>

#include "kit/core/input.h"
#include "kit/core/kit_keys.h"

namespace sdlkit {
namespace {

// Feeds SDL key and pad activity into the kit's input functions by two routes. HandleInputEvent
// passes key edges to kit::TakeKey as they arrive and opens or replaces the pad as devices come
// and go. ReadInputLevels then submits the current level of each key in the table and a whole new
// pad state. Both routes share controller, joystick and padId, which describe at most one open
// pad; a null joystick means there is none.
struct KeyCode {
    SDL_Scancode scancode;
    int directInput;
};

// Every key that has a DirectInput scan code the game or its key map could name.
constexpr KeyCode kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

struct ControllerButton {
    SDL_GameControllerButton button;
    kit::NamedButton named;
};

// The four D-pad buttons have no row here, because ReadController reports them as hat directions
// instead.
constexpr ControllerButton kControllerButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, kit::NamedButton::kA},
    {SDL_CONTROLLER_BUTTON_B, kit::NamedButton::kB},
    {SDL_CONTROLLER_BUTTON_X, kit::NamedButton::kX},
    {SDL_CONTROLLER_BUTTON_Y, kit::NamedButton::kY},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kit::NamedButton::kLeftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kit::NamedButton::kRightShoulder},
    {SDL_CONTROLLER_BUTTON_BACK, kit::NamedButton::kBack},
    {SDL_CONTROLLER_BUTTON_START, kit::NamedButton::kStart},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, kit::NamedButton::kLeftStick},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kit::NamedButton::kRightStick},
    {SDL_CONTROLLER_BUTTON_GUIDE, kit::NamedButton::kGuide},
    {SDL_CONTROLLER_BUTTON_MISC1, kit::NamedButton::kMisc},
    {SDL_CONTROLLER_BUTTON_PADDLE1, kit::NamedButton::kPaddle1},
    {SDL_CONTROLLER_BUTTON_PADDLE2, kit::NamedButton::kPaddle2},
    {SDL_CONTROLLER_BUTTON_PADDLE3, kit::NamedButton::kPaddle3},
    {SDL_CONTROLLER_BUTTON_PADDLE4, kit::NamedButton::kPaddle4},
    {SDL_CONTROLLER_BUTTON_TOUCHPAD, kit::NamedButton::kTouchpad},
};

// What the key is labelled on the player's layout: SDL's key code is the character it types.
std::uint32_t KeyLabel(SDL_Keycode key) {
    // Keys that type no character carry SDLK_SCANCODE_MASK in their key code, so an arrow or F1
    // gives 0, while the A key on a US layout gives 97 ('a').
    return key < 0 || (key & SDLK_SCANCODE_MASK) != 0 ? 0u : static_cast<std::uint32_t>(key);
}

// True when the key asks for the window to switch full screen.
bool HandleKey(const SDL_KeyboardEvent& key) {
    kit::KeyEvent event;
    event.down = key.type == SDL_KEYDOWN;
    event.repeat = key.repeat != 0;
    // Place is the physical position and label is what the layout prints there. On a French AZERTY
    // keyboard the key right of Tab has place 0x10 (SDL_SCANCODE_Q) and label 97 ('a'). A key
    // missing from the table has place 0 but is still offered to TakeKey.
    event.place = DirectInputCode(key.keysym.scancode);
    event.label = KeyLabel(key.keysym.sym);
    event.alt = (key.keysym.mod & KMOD_ALT) != 0;
    return kit::TakeKey(event) == kit::KeyTaken::kSwitchFullScreen;
}

// The one pad the game reads: a recognised controller, or else a raw joystick.
SDL_GameController* controller = nullptr;
// Set for both kinds of pad. For a recognised controller it is the handle that the controller
// owns, so it must not be closed separately.
SDL_Joystick* joystick = nullptr;
// SDL's instance id, which stays with a device while it is plugged in; device indexes shift as
// others come and go.
SDL_JoystickID padId = -1;

// Takes a device index, not an instance id, and expects no pad to be open: a handle already held
// would be overwritten or mistaken for the new one.
bool OpenPad(int deviceIndex) {
    if (SDL_IsGameController(deviceIndex)) {
        controller = SDL_GameControllerOpen(deviceIndex);
        joystick = controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
    }
    // Reached with null for an unrecognised device and also for a controller that failed to open,
    // which gets a second chance as a raw joystick.
    if (joystick == nullptr) {
        joystick = SDL_JoystickOpen(deviceIndex);
    }
    if (joystick == nullptr) {
        ClosePad();
        return false;
    }
    padId = SDL_JoystickInstanceID(joystick);
    return true;
}

// Tries devices in index order until one opens, since a successful OpenPad sets joystick and ends
// the loop. The device with id gone is skipped, in case SDL still lists it while its removal is
// being handled.
void OpenFirstPadExcept(SDL_JoystickID gone) {
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count && joystick == nullptr; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) != gone) {
            OpenPad(i);
        }
    }
}

kit::PadState ReadController() {
    kit::PadState pad;
    pad.connected = true;
    pad.axisX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    pad.axisY = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    pad.hatUp = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP) != 0;
    pad.hatDown = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN) != 0;
    pad.hatLeft = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT) != 0;
    pad.hatRight = SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT) != 0;
    for (const ControllerButton& b : kControllerButtons) {
        if (SDL_GameControllerGetButton(controller, b.button) != 0) {
            kit::HoldNamedButton(&pad, b.named);
        }
    }
    return pad;
}

// A raw joystick has no known layout, so the first two axes, the first hat and the buttons by
// number stand in for named controls.
kit::PadState ReadJoystick() {
    kit::PadState pad;
    pad.connected = true;
    const int axes = SDL_JoystickNumAxes(joystick);
    // A missing axis reads as 0, the centre position.
    pad.axisX = axes > 0 ? SDL_JoystickGetAxis(joystick, 0) : 0;
    pad.axisY = axes > 1 ? SDL_JoystickGetAxis(joystick, 1) : 0;
    if (SDL_JoystickNumHats(joystick) > 0) {
        // The hat is a bit mask, so a diagonal sets two directions: up (1) and right (2) together
        // read as 3.
        const Uint8 hat = SDL_JoystickGetHat(joystick, 0);
        pad.hatUp = (hat & SDL_HAT_UP) != 0;
        pad.hatDown = (hat & SDL_HAT_DOWN) != 0;
        pad.hatLeft = (hat & SDL_HAT_LEFT) != 0;
        pad.hatRight = (hat & SDL_HAT_RIGHT) != 0;
    }
    const int buttons = SDL_JoystickNumButtons(joystick);
    // Buttons numbered kPadButtons or higher are ignored.
    for (int i = 0; i < buttons && i < kit::kPadButtons; ++i) {
        if (SDL_JoystickGetButton(joystick, i) != 0) {
            kit::HoldButtonInOrder(&pad, i);
        }
    }
    return pad;
}

}  // namespace

int DirectInputCode(SDL_Scancode scancode) {
    for (const KeyCode& k : kKeyCodes) {
        if (k.scancode == scancode) {
            return k.directInput;
        }
    }
    // No table row uses 0, so it cannot be confused with a real code.
    return 0;
}

void OpenFirstPad() {
    // No attached device has instance id -1, so nothing is skipped.
    OpenFirstPadExcept(-1);
}

void ClosePad() {
    // Closing the controller also releases its joystick, hence one branch or the other, never
    // both. With no pad open, neither runs and the call is harmless.
    if (controller != nullptr) {
        SDL_GameControllerClose(controller);
    } else if (joystick != nullptr) {
        SDL_JoystickClose(joystick);
    }
    controller = nullptr;
    joystick = nullptr;
    padId = -1;
}

bool HandleInputEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return HandleKey(event.key);
        case SDL_JOYDEVICEADDED:
            // A controller sends this too, before its SDL_CONTROLLERDEVICEADDED.
            if (joystick == nullptr) {
                // For an added device, which is a device index; for a removed one, below, it is an
                // instance id and can be compared with padId.
                OpenPad(event.jdevice.which);
            }
            break;
        case SDL_JOYDEVICEREMOVED:
            if (joystick != nullptr && event.jdevice.which == padId) {
                // Must come before the search for a replacement, which opens nothing while
                // joystick is still set.
                ClosePad();
                OpenFirstPadExcept(event.jdevice.which);
            }
            break;
        default:
            break;
    }
    return false;
}

void ReadInputLevels() {
    // The edges above come as they happen; the state read here also catches a key that went
    // down while the window was opening or coming back to the front.
    int count = 0;
    // SDL owns this array; it is indexed by scancode and holds count entries, hence the bounds
    // check below.
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (const KeyCode& k : kKeyCodes) {
        if (k.scancode < count) {
            // There is no event to take the label from here, so it is looked up from the current
            // layout. A key that is kept from the game is reported as up even while held.
            const bool kept =
                kit::KeptFromGame(k.directInput, KeyLabel(SDL_GetKeyFromScancode(k.scancode)));
            kit::SetKeyDown(k.directInput, keys[k.scancode] != 0 && !kept);
        }
    }
    if (joystick == nullptr) {
        // Submitting an empty state on each pass without a pad replaces the last reading of one
        // that was unplugged.
        kit::SetPad(kit::PadState{});
    } else if (controller != nullptr) {
        // Controller is tested only after joystick, as both are set for a recognised controller;
        // the raw reading is left for pads without one.
        kit::SetPad(ReadController());
    } else {
        kit::SetPad(ReadJoystick());
    }
}

}  // namespace sdlkit
