// The platform seam: every kit and operating-system operation the game calls, and nothing else.
//
// All operations take and return int; -1 means failure. Image and sound handles are ints the
// kit issues; the game never frees one. Everything runs on the program's one thread.
#pragma once

#include <cstddef>

// ---- Window and screen -------------------------------------------------------------------

constexpr int kBackScreen = -2;   // hidden 640x400 screen that PresentFrame shows
constexpr int kFrontScreen = -4;  // the visible screen

// Called by Run before InitKit. The kit keeps a copy; an open window changes its caption at once.
int SetWindowCaption(const char* text);
// Called by Run before InitKit. The window takes its icon from the program resource with this id.
int SetWindowIconResource(int id);
// Called by Run before InitKit: records the mode. 0 width or height, or colour bits other than
// 8, 16 or 32, give -1.
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// Called by Run before InitKit: 1 a window, 0 full screen.
int ChangeWindowMode(int windowed);
// Opens the window and starts graphics, sound and input; 0 or -1 (having released what it
// started). Leaves the draw target on the front screen and seeds the random generator from the
// clock. A second call returns 0 at once.
int InitKit();
// Stops sound, graphics and input and closes the window; 0 when the kit never started.
int EndKit();
// 0 hides the mouse pointer over the window, 1 shows it.
int SetCursorVisible(int visible);
// Moves the pointer to client (x, y), clamped to the screen mode's width and height.
int SetCursorPosition(int x, int y);
// Later drawing goes to kBackScreen or kFrontScreen; -1 before InitKit or for another value.
int SetDrawTarget(int screen);
// Called by Run at the top of every frame. Dispatches waiting window messages; 0 while the game
// may go on, -1 once the window has been closed and on every later call. While the window is
// not the active one it does not return, pumping with about 25 ms sleeps until it is again.
int PumpMessages();
// 1 while the key with this scan code (DirectInput numbering) is held, else 0. Waits like
// PumpMessages while the window is in the background.
int IsKeyDown(int keyCode);
// Fills the current draw target with black.
int ClearDrawTarget();
// Shows the back screen in the window, at most once per display refresh. -1 once the window has
// been closed or when presenting fails.
int PresentFrame();
// Milliseconds since the system started, reduced to the low 31 bits. The flag has no effect.
int NowMilliseconds(int flag);

// ---- Input -------------------------------------------------------------------------------

// Keyboard and pad as one bit set, read as levels. The selector's low bits name the pad from 1,
// bit 0x1000 adds the keyboard through the default key map. Pad: stick left 0x2, right 0x4,
// up 0x8, down 0x1 (dead zone of half the travel), button n sets 1 << (n + 3) for n in 1..24.
// Waits like PumpMessages while the window is in the background.
int ReadPadInput(int selector);

// ---- Random generator --------------------------------------------------------------------

// Seeds MT19937 as its 1998 reference implementation does. Returns 0.
int SeedRandom(int seed);
// The next MT19937 output r mapped to 0..n: the upper 32 bits of r * (n + 1).
int RandomUpTo(int n);

// ---- Images ------------------------------------------------------------------------------

// Loads an image file (recognised by content; PNG) at its own size, keeping its alpha channel
// when it has one (alpha, or a tRNS chunk). -1 when missing, undecodable or before InitKit.
int LoadImageFile(const char* path, int mode);
// A new handle for a rectangle of source that shares the source's pixels. A rectangle past the
// right or bottom edge is cut short there; -1 for an invalid source, negative x or y, or (x, y)
// at or beyond the source's size.
int CutImage(int x, int y, int width, int height, int source);
// Draws the whole image unscaled at (x, y) on the current draw target, clipped to it. With
// transparent set, an image of a sheet with alpha is blended by alpha; one without leaves out
// pure black. -1 for an invalid handle.
int DrawImage(int x, int y, int handle, int transparent);

// ---- Sound -------------------------------------------------------------------------------

// Loads a WAVE file into memory with `voices` playback buffers (at most 10). -1 when missing,
// undecodable, or the sound system is not running.
int LoadSoundFile(const char* path, int voices, int reserved);
// playMode 1 plays once, 3 loops until stopped. Every start takes the sound's next voice in
// turn; a voice still playing is cut off and started again from the beginning.
int PlaySoundHandle(int handle, int playMode, int restart);
// Stops every voice of the sound.
int StopSoundHandle(int handle);

// ---- Operating system --------------------------------------------------------------------

// A modal message box with no owner window and a single OK button; returns when it is closed.
void ShowMessageBox(const char* text, const char* caption);
// Blocks the thread for about ms milliseconds.
void SleepMilliseconds(int ms);

// ---- Provided by the program -------------------------------------------------------------

// The program's own resources, compiled into it: the bytes of the resource with this id (a PNG
// for an icon) or nullptr. Called by the kit when it opens the window.
const unsigned char* FindProgramResource(int id, std::size_t* size);
