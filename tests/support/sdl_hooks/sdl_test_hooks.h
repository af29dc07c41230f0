// What the window tests do from inside the process: pads, the close button, presents, the sound
// device. Linked into the test programs only, so that they reach SDL without including it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/sound/sound.h"

namespace sdlhooks {

enum class PadKind { kJoystick, kController };

// Plugs in a simulated pad: a raw joystick of 2 axes, 24 buttons and one hat, or a recognised
// controller with the standard layout. Before InitKit it starts SDL's pad support itself, so the
// pad is already there when the kit opens. False when SDL refuses.
bool AttachPad(PadKind kind);
// Pulls the simulated pad out again; after EndKit it only forgets it, as SDL has let it go.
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

// Whether the game's window is full screen, and its client size in real pixels.
bool WindowFullScreen();
void WindowPixelSize(int* width, int* height);
// Resizes the game's window as a player dragging its border would, and waits until it has
// that size; false when it does not get it.
bool ResizeWindow(int width, int height);
// Where the pointer is, in the window's client coordinates, as the X server reports it.
void PointerInWindow(int* x, int* y);

// The refresh rate the window's display reports, 0 when it has none (as under Xvfb).
int DisplayRefreshHz();
// How frames reach the window: "surface", or the name of the renderer on the vsync path.
std::string PresentPath();
// From now on, notes when each frame reaches the window (seconds on a monotonic clock), through
// either way the backend shows one. Clears what was noted before.
void StartPresentClock();
std::vector<double> PresentTimes();
// How many of those frames SDL failed to show, and why the last one failed.
int FailedPresents();
std::string LastPresentError();

// A sound as the kit's mixer plays it alone, started once: the output's rate and channels,
// interleaved. False while the sound device is closed.
bool MixerSamples(const kit::Pcm& pcm, std::vector<std::int16_t>* out);
// The output the sound device pulls from the mixer: frames a second and channels; false while
// the device is closed.
bool MixerFormat(int* rate, int* channels);

// The seconds of the clock the hooks note times by (monotonic).
double Seconds();
// From now on until the sound device closes, notes each buffer it pulls from the mixer: when
// it was mixed, and its first frame, counted from the first buffer noted.
struct MixedBuffer {
    double time;
    long firstFrame;
};
void StartMixClock();
// Read once the sound device has closed (EndKit).
std::vector<MixedBuffer> MixedBuffers();

}  // namespace sdlhooks
