// The test's X display from outside the game: windows, focus, screenshots and real key events.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace player {

// Runs a shell command and returns what it printed on stdout.
std::string Capture(const std::string& command);

// The id of the mapped top-level window with exactly this name, and of this process when pid is
// given, or "" when there is none.
std::string FindWindow(const std::string& name, int pid = 0);
// The window that has the input focus.
std::string FocusedWindow();
// The window's content as the X server holds it, 0xRRGGBB per pixel, row by row.
std::vector<std::uint32_t> Screenshot(const std::string& window);

// A real key event through the X server, to whichever window has the focus.
void HoldKey(const std::string& keysym, bool down);

}  // namespace player
