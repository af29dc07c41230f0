// The window's size when it moves to a monitor of another scale, as a rule of its own.
#pragma once

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace win32kit {

// Called on WM_DPICHANGED: the window rect Windows suggests for the new scale, grown where it
// falls short of smallest (the outer size of a client as large as the back screen, at the new
// scale's frame), its top-left corner kept. The present then fits the picture into the client at
// the largest whole-number scale, so each game pixel stays a sharp square on either monitor.
RECT WindowForNewScale(const RECT& suggested, SIZE smallest);

// The outer size of a window of that style around a client of width x height at dpi: the new
// frame's own thickness where Windows can say it (Windows 10 1607 on), else the current one's.
SIZE OuterSizeAt(int width, int height, DWORD style, UINT dpi);

}  // namespace win32kit
