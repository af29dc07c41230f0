// What the window tests must do from inside the process: plug in a pad, close the window.
#pragma once

// Built into the tests only, so they reach SDL without including it.

namespace sdlhooks {

enum class PadKind { kJoystick, kController };

// Plugs in a simulated pad (call after InitKit): a raw joystick of 2 axes, 24 buttons and one
// hat, or a recognised controller with the standard layout. False when SDL refuses.
bool AttachPad(PadKind kind);
// Pulls the simulated pad out again.
void DetachPad();
// Raw index of a controller button by its mapping name ("a", "start", "dpup", ...).
int ControllerButton(const char* name);
// Raw index of a controller axis by its mapping name ("leftx", "lefty", ...).
int ControllerAxis(const char* name);
void SetAxis(int axis, int value);
void SetButton(int button, bool down);
void SetHat(bool up, bool down, bool left, bool right);

// Queues what the window's close button sends.
void PushWindowClose();

}  // namespace sdlhooks
