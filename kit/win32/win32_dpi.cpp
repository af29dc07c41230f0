// The window's size when it moves to a monitor of another scale.
#include "kit/win32/win32_dpi.h"

namespace win32kit {

RECT WindowForNewScale(const RECT& suggested, SIZE smallest) {
    RECT r = suggested;
    // Only the right and bottom edges move: a suggestion from 100 to 700 with smallest.cx 656 ends
    // at 756.
    if (r.right - r.left < smallest.cx) {
        r.right = r.left + smallest.cx;
    }
    if (r.bottom - r.top < smallest.cy) {
        r.bottom = r.top + smallest.cy;
    }
    return r;
}

SIZE OuterSizeAt(int width, int height, DWORD style, UINT dpi) {
    RECT outer{0, 0, width, height};
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const HMODULE user32 = GetModuleHandleA("user32.dll");
    // Looked up at run time, because a direct import would keep the program from starting on a
    // Windows without it.
    const auto adjust = reinterpret_cast<AdjustForDpi>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    if (adjust == nullptr || adjust(&outer, style, FALSE, 0, dpi) == 0) {
        AdjustWindowRectEx(&outer, style, FALSE, 0);
    }
    // The frame pushes left and top below zero, so edges at -8 and 648 give 656.
    return SIZE{outer.right - outer.left, outer.bottom - outer.top};
}

}  // namespace win32kit
