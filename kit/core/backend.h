// The contract between the kit core and a backend. The core implements every kit.h operation;
// it calls these functions, which exactly one backend (kit/sdl or kit/headless) defines, and the
// backend feeds input back through the core's input state (input.h). Each platform also brings
// the PNG pixel decoder (image_decoder.h; libpng's is in kit/decoders) and kit.h's
// ReplaceFileContents (the POSIX form is in kit/posix).
#pragma once

#include <cstdint>
#include <string>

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

// Sound. The core decodes, keeps and mixes every sound (mixer.h); the backend only opens a
// device in Start, closes it in Stop, and has the device pull its buffers from kit::MixOutput.
// Called by the sound operations around every change to the mixer, and by EndKit around its
// clearing: while the lock is held the device mixes nothing. Empty where no other thread mixes.
void LockSound();
void UnlockSound();
// Called by PlaySoundHandle after the mixer started `voice` of sound `id` (playMode 1 once,
// 3 looping), and by StopSoundHandle after it silenced every voice of the sound. The mixer has
// already done all there is to hear; a backend may note the call.
void SoundStarted(int id, int voice, int playMode);
void SoundStopped(int id);

}  // namespace backend
