// What the window tests must do from inside the process: plug in a pad, close the window.
#include "kit/sdl/sdl_test_hooks.h"

#include <SDL.h>

namespace sdlhooks {
namespace {

SDL_Joystick* pad = nullptr;

int DeviceIndexOf(SDL_Joystick* joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool AttachPad(PadKind kind) {
    // The virtual controller's mapping lists the buttons in SDL's own order: a, b, x, y, back,
    // guide, start, the sticks, the shoulders, then the d-pad.
    const int index =
        kind == PadKind::kController
            ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, 0)
            : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 24, 1);
    if (index < 0) {
        return false;
    }
    pad = SDL_JoystickOpen(index);
    return pad != nullptr;
}

void DetachPad() {
    if (pad == nullptr) {
        return;
    }
    const int index = DeviceIndexOf(pad);
    SDL_JoystickClose(pad);
    pad = nullptr;
    if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
}

int ControllerButton(const char* name) {
    return SDL_GameControllerGetButtonFromString(name);
}

int ControllerAxis(const char* name) {
    return SDL_GameControllerGetAxisFromString(name);
}

void SetAxis(int axis, int value) {
    SDL_JoystickSetVirtualAxis(pad, axis, static_cast<Sint16>(value));
}

void SetButton(int button, bool down) {
    SDL_JoystickSetVirtualButton(pad, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void SetHat(bool up, bool down, bool left, bool right) {
    const int value = (up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) |
                      (left ? SDL_HAT_LEFT : 0) | (right ? SDL_HAT_RIGHT : 0);
    SDL_JoystickSetVirtualHat(pad, 0, static_cast<Uint8>(value));
}

void PushWindowClose() {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Window* window = SDL_GetKeyboardFocus();
    event.window.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&event);
}

}  // namespace sdlhooks
