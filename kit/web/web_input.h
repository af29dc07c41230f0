// Keyboard and pad input of the web backend: page events and the Gamepad API into the core's
// input state.
#pragma once

namespace webkit {

// Called by Start and Stop: the page's key and focus events.
void StartInput();
void StopInput();
// Called once per frame by Pump: the first pad.
void ReadInputLevels();
// The DirectInput scan code of a KeyboardEvent.code, or 0 for a key the game cannot name.
int DirectInputCode(const char* code);

}  // namespace webkit

extern "C" {
// Called by the page's Sound button: the same sound switch as M.
void brakka_sound_button();
// Called by the page's touch controls whenever a finger changes them: the stick as a pad's
// axes (-32768..32767), read with a pad stick's dead zone, and whether bomb and start are held.
// Each bit holds the first key the key map gives it, latched as a key press is, so a tap
// shorter than a frame is still seen by one frame.
void brakka_touch_set(int axisX, int axisY, int bomb, int start);
}
