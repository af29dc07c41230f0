// Keyboard and pad input of the SDL backend: SDL events and states into the core's input state.
#pragma once

#include <SDL.h>

namespace sdlkit {

// The DirectInput scan code of an SDL scancode, or 0 for a key the game cannot name.
int DirectInputCode(SDL_Scancode scancode);

// Called by Start once the joystick subsystem runs: takes the first pad already plugged in.
void OpenFirstPad();
// Called by Stop.
void ClosePad();
// Called for every event the backend polls: key edges and pads coming and going. True when the
// player asked for the window to switch full screen (Alt+Enter or F11), which the caller does.
bool HandleInputEvent(const SDL_Event& event);
// Called once per pump pass, after the events: keys as levels and the pad's state.
void ReadInputLevels();

}  // namespace sdlkit
