// The page side of the web backend (web_library.js), as the C++ files call it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Video: the caption, the icon (PNG bytes), the canvas; 0 when the page has no 2D canvas.
int brakka_page_open(const char* caption, const unsigned char* icon, std::size_t iconSize);
// The page's size in real pixels, into size[0] and size[1].
void brakka_page_measure(int* size);
// The canvas at scale, its top-left corner at (left, top), all in real pixels.
void brakka_page_place(int scale, int left, int top);
// RGBA bytes, alpha 255; 0, or -1 for a size the canvas does not have.
int brakka_page_present(const std::uint8_t* rgba, int width, int height);
void brakka_page_set_title(const char* caption);
void brakka_page_show_cursor(int visible);
void brakka_page_toggle_full_screen();
void brakka_page_ended();
void brakka_page_message(const char* text, const char* caption);
// The address's fragment when it holds "replay=", as a string the caller frees; else nullptr.
char* brakka_page_replay_link();
// What the game gives the page's own controls (SetPageControls), the Watch key by its
// KeyboardEvent.code.
void brakka_page_controls(const char* glyphSheet, int glyphWidth, int glyphHeight, int glyphsPerRow,
                          int firstLetter, int panelRows, const char* watchCode,
                          const char* keptRecord);

// System: whether the page is shown and focused, the refresh's time in ms, the frame running.
int brakka_page_active();
double brakka_page_refresh_time();
// step(context) at each display refresh from the next one on, until brakka_page_stop_refreshes.
void brakka_page_run_each_refresh(void (*step)(void* context), void* context);
void brakka_page_stop_refreshes();
void brakka_page_note_frame(int frame);
// The input bits the frame's keys, pad and touch controls give the game, for the test hooks.
void brakka_page_note_input(unsigned bits);

// Sound: the graph, the sounds as buffers, their voices. 0 from brakka_sound_open, with a word
// on the console, without Web Audio. The page makes a sound its buffer as it first starts (or,
// started before the sound graph is made, when the graph is made), asking for its samples
// through brakka_sound_define_started, which answers with brakka_sound_define.
int brakka_sound_open();
void brakka_sound_close();
void brakka_sound_define(int sound, const std::int16_t* samples, std::size_t frames, int channels,
                         int rate);
void brakka_sound_start(int sound, int voice, int loop);
void brakka_sound_stop(int sound);
void brakka_sound_note_levels();
// A sound file the page brings after the start (the site's, once the title shows): 1 when it
// has set off, answering with brakka_sound_brought(number, whole); 0 where it brings none.
int brakka_sound_bring(const char* path, int number);
// The sound whose file came after it was started: its buffer now, and its loops play.
void brakka_sound_arrived(int sound);
// Called after the player's sound switch (M, and the page's Sound button) with the kit's state:
// everything muted or unmuted at once, the voices playing on, and the Sound button showing it.
void brakka_sound_show_muted(int muted);

// Files: a replaced file into the page's storage (0, or -1 when it cannot keep it), and every
// kept file back over the packed ones.
int brakka_store_put(const char* path, const void* bytes, std::size_t size);
void brakka_store_restore();
}
