// What the SDL backend does differently on Linux: which video driver to ask for, which to refuse,
// and how to keep alsa-lib quiet. Another system gets a file of its own with these functions.
#pragma once

#include <string>

namespace sdlkit {

// Called by Start before SDL_Init: without a Wayland session, asks for X11 straight away.
void PreferX11WithoutWayland();
// Called by Start right after SDL_Init. False, with *why set to the line for stderr, when SDL fell
// back to a video driver that shows nothing.
bool VideoDriverShowsWindows(std::string* why);
// For the sound driver, before it opens the device: sends alsa-lib's own error messages nowhere,
// so a machine without a sound card hears from the game once, not from the library as well.
void QuietAlsaLib();

}  // namespace sdlkit
