// The contract between the kit core and a backend. The core implements every kit.h operation;
// it calls these functions, which exactly one backend (kit/sdl or kit/headless) defines, and the
// backend feeds input back through the core's input state (input.h).
#pragma once

#include <cstdint>
#include <string>

#include "kit/core/sound.h"

namespace kit {

// What Run recorded before InitKit.
struct WindowSettings {
    std::string caption;
    int iconResource = 0;
    int width = 640;
    int height = 400;
    int colourBits = 32;
    int refreshRate = 60;
    bool windowed = true;
};

}  // namespace kit

namespace backend {

// Called by InitKit once. Opens the window (or nothing, headless) and starts sound and input.
// On failure it releases what it started, sets *why to one line for stderr and returns false.
// Sound that cannot start is no failure: the backend runs silently and says so once on stderr.
bool Start(const kit::WindowSettings& settings, std::string* why);
// Called by EndKit after a successful Start. Returns the result of the shutdown, 0 normally.
int Stop();
// Called by SetWindowCaption once the window is open.
void SetCaption(const char* text);
// Called by SetCursorVisible and SetCursorPosition once the window is open; (x, y) are clamped.
void ShowCursor(bool visible);
void MoveCursor(int x, int y);

// Called by PumpMessages: dispatches events into the core's input state. Returns -1 once the
// window has been closed; blocks, pumping, while the window is in the background.
int Pump();
// Called by IsKeyDown and ReadPadInput before they read the input state.
void WaitWhileInactive();
// Called by PresentFrame with the back screen: width x height pixels of 0x00RRGGBB.
int Present(const std::uint32_t* pixels, int width, int height);

// Any millisecond counter; the core keeps its low 31 bits.
std::uint32_t Milliseconds();
void Sleep(int ms);
void MessageBox(const char* text, const char* caption);

// Sound. The core decodes WAVE files and picks the voice; the backend only plays.
// Called by LoadSoundFile after decoding; false when the sound system is not running.
bool SoundRunning();
// Registers decoded sound `id` with `voices` voices; false when the backend cannot keep it.
bool AddSound(int id, const kit::Pcm& pcm, int voices);
// Starts voice `voice` of sound `id` from its beginning, cutting it off if it still plays.
// playMode 1 plays once, 3 loops until stopped.
void PlayVoice(int id, int voice, int playMode);
// Stops every voice of sound `id`.
void StopSound(int id);

}  // namespace backend
