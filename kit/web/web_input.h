// Keyboard and pad input of the web backend: page events and the Gamepad API into the core's
// input state.
#pragma once

namespace webkit {

// Called by Start and Stop: the page's key and focus events.
void StartInput();
void StopInput();
// Called once per frame by Pump: held and latched keys as levels, and the first pad.
void ReadInputLevels();
// The DirectInput scan code of a KeyboardEvent.code, or 0 for a key the game cannot name.
int DirectInputCode(const char* code);

}  // namespace webkit
