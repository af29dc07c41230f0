// The platform seam: every kit and operating-system operation the game calls, and nothing else.
//
// The kit operations take and return int, -1 meaning failure; ShowMessageBox and
// SleepMilliseconds return nothing, ReplaceFileContents takes bytes, and FindProgramResource is
// the one function the program provides and the kit calls. Image and sound handles are ints the
// kit issues; the game never frees one. The game calls everything from its one thread.
#pragma once

#include <cstddef>

// ---- Window and screen -------------------------------------------------------------------

constexpr int kBackScreen = -2;   // hidden 640x400 screen that PresentFrame shows
constexpr int kFrontScreen = -4;  // the visible screen

// Called by Run at start-up, before InitKit. The kit keeps a copy; an open window changes its
// caption at once. Returns 0.
int SetWindowCaption(const char* text);
// Called by Run at start-up, before InitKit. The window takes its icon from the program
// resource with this id (FindProgramResource). Returns 0.
int SetWindowIconResource(int id);
// Called by Run at start-up, before InitKit: records the mode (a running kit keeps its own).
// 0, or -1 for a zero or negative width or height or colour bits other than 8, 16 or 32.
int SetScreenMode(int width, int height, int colourBits, int refreshRate);
// Called by Run at start-up, before InitKit: 1 a window, 0 full screen. Returns 0.
int ChangeWindowMode(int windowed);
// Called by Run at start-up, after the four above. Opens the window and starts graphics, sound
// and input; 0, or -1 having released what it started (Run then ends at once). Leaves the draw
// target on the front screen and seeds the random generator from the clock. A second call
// returns 0 at once.
int InitKit();
// Called by Run as the program ends, after the last frame. Stops sound, graphics and input and
// closes the window. Returns 0, also when the kit never started.
int EndKit();
// Called by Run after InitKit, with 0: 0 hides the mouse pointer over the window, 1 shows it.
// Returns 0.
int SetCursorVisible(int visible);
// Called by Run after InitKit, with (0, 0). Moves the pointer to client (x, y), clamped to the
// screen mode's width and height. Returns 0.
int SetCursorPosition(int x, int y);
// Called by Run after InitKit, with kBackScreen: later drawing goes to kBackScreen or
// kFrontScreen. 0, or -1 before InitKit or for another value.
int SetDrawTarget(int screen);
// Called by Run at the top of every frame. Dispatches waiting window messages; 0 while the game
// may go on, -1 once the window has been closed and on every later call. While the window is
// not the active one it does not return, pumping with about 25 ms sleeps until it is again.
int PumpMessages();
// Called by Run every frame, after PumpMessages, for Escape. 1 while the key with this scan
// code (DirectInput numbering) is held, else 0. Waits like PumpMessages while the window is in
// the background.
int IsKeyDown(int keyCode);
// Called by Run every frame before the screen's handler draws. Fills the current draw target
// with black; 0, or -1 before InitKit.
int ClearDrawTarget();
// Called by Run every frame after the screen's handler. Shows the back screen in the window.
// Where the present can keep step with the display's vertical blank, it holds the frame there,
// refresh after refresh, until the one the kit picks for the next frame (the pace:
// kit/core/pacing/pacer.h), and then as long as the next frame's work allows, so that the next
// PumpMessages reads the keys just in time for the refresh after (kit/core/pacing/frame_delay.h).
// Where there is no vertical blank it returns at once and the frame loop's
// 16 ms floor paces the game. 0, or -1 once the window has been closed or when presenting fails
// (the frame goes on either way).
int PresentFrame();
// Called by Run every frame after PresentFrame, twice: to work out the frame's wait and to
// stamp the frame's end. Milliseconds since the system started, reduced to the low 31 bits. The
// flag has no effect.
int NowMilliseconds(int flag);

// ---- Input -------------------------------------------------------------------------------

// Called once per frame by UpdateCraft while the craft flies, and by StartCheck on the title
// and game-over screens for the start button. Keyboard and pad as one bit set, read as levels.
// The selector's low bits name the pad from 1, bit 0x1000 adds the keyboard through the default
// key map. Pad: stick left 0x2, right 0x4, up 0x8, down 0x1 (dead zone of half the travel),
// button n sets 1 << (n + 3) for n in 1..24. Waits like PumpMessages while the window is in the
// background.
int ReadPadInput(int selector);

// ---- Random generator --------------------------------------------------------------------

// Called by Run after InitKit with a fixed seed, so that every run draws the same terrain.
// Seeds MT19937 as its 1998 reference implementation does. Returns 0.
int SeedRandom(int seed);
// Called by the field as the terrain scrolls in: by ChooseColumn and BuildColumn for each new
// column, and by TickField for each ground enemy that may launch. The next MT19937 output r
// mapped to 0..n: the upper 32 bits of r * (n + 1).
int RandomUpTo(int n);
// Called as a round begins, for its replay: the seed of the last SeedRandom and the count of
// outputs drawn since. Returns 0.
int TellRandom(unsigned* seed, unsigned long long* draws);
// Called by a replay as its round begins, and after a watch to put the live run back: seeds as
// SeedRandom does and passes `draws` outputs unseen, so the next draw is the one that followed
// them. Returns 0.
int SeekRandom(unsigned seed, unsigned long long draws);

// ---- Images ------------------------------------------------------------------------------

// Called by LoadData, through LoadSpriteSheet and LoadGlyphSheet, once for each sheet. Loads an
// image file (recognised by content; PNG) at its own size, keeping its alpha channel when it has
// one (alpha, or a tRNS chunk). A new handle, or -1 when missing, undecodable or before InitKit.
int LoadImageFile(const char* path, int mode);
// Called by LoadSpriteSheet and LoadGlyphSheet for every sprite and glyph tile. A new handle
// for a rectangle of source that shares the source's pixels. A rectangle past the right or
// bottom edge is cut short there; -1 for an invalid source, negative x or y, a width or height
// of 0 or less, or (x, y) at or beyond the source's size.
int CutImage(int x, int y, int width, int height, int source);
// Called every frame through DrawSprite and DrawGlyph, with transparent set, for each sprite
// and character tile of the picture. Draws the whole image unscaled at (x, y) on the current
// draw target, clipped to it. With transparent set, an image of a sheet with alpha is blended
// by alpha; one without leaves out pure black. 0, or -1 for an invalid handle or before InitKit.
int DrawImage(int x, int y, int handle, int transparent);

// ---- Sound -------------------------------------------------------------------------------

// Called by LoadData once for each of the four sounds. Loads a WAVE file into memory with
// `voices` playback buffers (at most 10). A new handle, or -1 when missing, undecodable, or the
// sound system is not running.
int LoadSoundFile(const char* path, int voices, int reserved);
// Called by Start for the theme and by Reset for the round's loop (playMode 3), and through
// PlaySoundEffect for a hit or a crash (playMode 1). playMode 1 plays once, 3 loops until
// stopped. Every start takes the sound's next voice in turn; a voice still playing is cut off
// and started again from the beginning. 0, or -1 for an invalid handle or play mode.
int PlaySoundHandle(int handle, int playMode, int restart);
// Called by the round when the craft is wrecked, for the round's loop. Stops every voice of the
// sound; 0, or -1 for an invalid handle.
int StopSoundHandle(int handle);

// ---- Operating system --------------------------------------------------------------------

// Called by Run when LoadData fails. A modal message box with no owner window and a single OK
// button; returns when it is closed.
void ShowMessageBox(const char* text, const char* caption);
// Called by Run every frame that took less than 16 ms, for the rest of them. Blocks the thread
// for about ms milliseconds; 0 or less returns at once. While PresentFrame keeps the display's
// beat it returns at once: the floor would break that beat (two refreshes of a 144 Hz display
// are 13.9 ms). The 25 ms sleeps of the wait in the background always sleep.
void SleepMilliseconds(int ms);
// Called by WriteHighScore at every round end. Replaces the contents of the file at path (made
// when missing) with size bytes, whole: after a crash or a power cut at any moment the file
// holds its old or its new contents, and a failure leaves the old ones and nothing beside them.
// A file the player made read-only keeps its contents. 0, or -1 when the file was not replaced.
int ReplaceFileContents(const char* path, const void* bytes, std::size_t size);

// ---- A host that hands out frames --------------------------------------------------------

// Called by the browser page's entry point once StartRun has succeeded, in place of Run's loop,
// which a page cannot block in. Returns at once; from then on the page calls frame(context) on
// the display refreshes the kit picks, as PresentFrame holds a frame (kit/core/pacing/pacer.h);
// none while the page is hidden or has lost the focus, and after such a pause the next at once;
// until frame returns false; then it calls done(context) once. Only the web backend has it.
void RunOnEachRefresh(bool (*frame)(void* context), void (*done)(void* context), void* context);
// Called by the browser page's entry point before StartRun: the page address's fragment when it
// names a replay ("#replay=..."), which the game then watches from the title, else nullptr.
// Only the web backend has it.
const char* PageReplayLink();
// Called by the browser page's entry point before StartRun. The site's page brings its sounds
// once the title shows: one that does not arrive whole or does not decode stops the frame loop
// where it is, as a load failure at start ends the game before its first frame, and then calls
// failed(context) once, to tell the player. Only the web backend has it.
void OnLateLoadFailure(void (*failed)(void* context), void* context);

// What the page's own controls take from the game, which the kit knows nothing of: labels drawn
// in the game's letters, kept clear of its score panel, a Watch button and a Share of the kept
// record.
struct PageControls {
    // The glyph sheet's file: tiles of glyphWidth x glyphHeight, glyphsPerRow a row, top row
    // first, the letters A to Z from tile firstLetter on.
    const char* glyphSheet = nullptr;
    int glyphWidth = 0;
    int glyphHeight = 0;
    int glyphsPerRow = 0;
    int firstLetter = 0;
    int panelRows = 0;                 // the picture's top rows, which the score panel takes
    int watchKey = 0;                  // the key Watch presses, by scan code (IsKeyDown's)
    const char* keptRecord = nullptr;  // the file Share makes its link from
};
// Called by the browser page's entry point before StartRun. Only the web backend has it.
void SetPageControls(const PageControls& controls);

// ---- Provided by the program -------------------------------------------------------------

// Called by the kit when it opens the window, for the icon SetWindowIconResource named. The
// program's own resources, compiled into it: the bytes of the resource with this id (a PNG for
// an icon) and their count in size, or nullptr when there is none.
const unsigned char* FindProgramResource(int id, std::size_t* size);
