// Every duty of a backend, in one place. The core implements every kit.h operation and calls
// the backend:: functions below, which exactly one backend (kit/sdl, kit/win32, kit/web or
// kit/headless) defines. Beside them each platform brings:
// - input: its event pump feeds the core's input state (kit/core/input.h: SetKeyDown,
//   ReleaseAllKeys, SetPad), which IsKeyDown and ReadPadInput read. Every key event goes, as
//   the platform saw it, to kit::TakeKey (kit/core/kit_keys.h), which keeps Alt+Enter, F11 and
//   the key labelled M for the player, switches the sound, gives the other keys to the game by
//   their place, and leaves the backend only the full-screen switch. A pad's buttons are
//   reported by name (kit::HoldNamedButton) or, for a pad the platform does not recognise, in
//   its own order, and numbered by the core. A desktop's Pump and WaitWhileInactive are the
//   core's (kit/core/focus_wait.h), given what the platform drains and reads; they stand still
//   in the background with backend::Sleep's own 25 ms sleeps, so that a window in the
//   background sleeps;
// - pacing: the core's paced present (kit/core/pacing/paced_present.h, the pace in
// kit/core/pacing/pacer.h)
//   holds each frame; the backend gives it its clock, its sleep (Sleep below), a present that waits
//   for a refresh (Present below) and one that shows the frame again, and says where its refreshes
//   come from (Refreshes below);
// - sound: its device pulls the kit's mixer through kit::MixOutput, or, where the platform
//   plays each voice itself, takes each sound's samples through kit::SoundSamples
//   (kit/core/ops/ops_sound.h);
// - the PNG pixel decoder, kit::DecodePngPixels below (libpng's and stb_image's are in
//   kit/decoders, WIC's in kit/win32);
// - the sound file decoder, kit::DecodeSoundFile below (both forms are in kit/decoders);
// - the file replacement, ReplaceFileContents of kit.h (the POSIX form is in kit/posix,
//   Windows' in kit/win32, the page's storage in kit/web);
// - only a host that cannot block: RunOnEachRefresh of kit.h (kit/web).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/pacing/paced_present.h"
#include "kit/core/sound/sound.h"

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

// A decoded image: straight (non-premultiplied) 8-bit red, green, blue and alpha per pixel, rows
// top to bottom, 4 * width * height bytes.
struct DecodedPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Called only by DecodePng, once it has found every chunk whole with its checksum right, the
// header valid and the size within kMaxSheetSide; whether the sheet has alpha is decided there
// too. Expands every colour type and bit depth to 8-bit RGBA: palette entries looked up, gray
// copied to red, green and blue, 16-bit samples reduced to 8 bits, a tRNS chunk turned
// into alpha, no gamma or colour profile applied. False when the pixel data cannot be decoded.
// Every decoder must pass the fixture table of tests/kit/image_decoder_test.cpp byte for byte.
bool DecodePngPixels(const std::uint8_t* bytes, std::size_t size, DecodedPixels* out);

// Called by LoadSoundFile with a sound file's bytes. WAVE files alone everywhere
// (wave_sound_file.cpp), by the rules of DecodeWave in kit/core/sound/sound.h; the page also takes
// the Ogg Vorbis sounds of its data package (page_sound_file.cpp). False for anything else.
bool DecodeSoundFile(const std::uint8_t* bytes, std::size_t size, Pcm* out);

// Called by LoadSoundFile first: true for a file whose decoding the backend puts off, having
// passed every check a damaged or cut file fails; *shape is what DecodeSoundFile will give.
// The kit keeps its bytes and decodes it at kit::DecodeHeldSounds or its first SoundSamples.
// False (every WAVE file): LoadSoundFile decodes it at once.
bool HoldSoundFile(const std::uint8_t* bytes, std::size_t size, SoundShape* shape);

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
// Called by PresentFrame with the back screen: width x height pixels of 0x00RRGGBB. Where the
// window's present can wait for the display's refresh, it returns at that refresh; the core then
// holds the frame (kit/core/pacing/paced_present.h).
int Present(const std::uint32_t* pixels, int width, int height);
// Called by InitKit once Start has opened the window: where the backend's refreshes come from,
// its fine clock and the present that shows the frame again (the core fills in the sleep).
kit::RefreshSource Refreshes();

// Any millisecond counter; the core keeps its low 31 bits, and a made-up display's virtual
// clock stands in for it.
std::uint32_t Milliseconds();
// Blocks for ms milliseconds (0 or less: at once); the page's returns at once.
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
