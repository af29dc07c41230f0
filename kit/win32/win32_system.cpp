// System side of the Windows backend: start and stop, what the desktop pump drains, the clock,
// sleep and the message box. The window procedure lives here too, as its messages go to
// every subsystem.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// windows.h names its A and W forms through macros; the kit's operation is its own.
#undef MessageBox

#include <mmsystem.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/focus_wait.h"
#include "kit/win32/win32_input.h"
#include "kit/win32/win32_sound.h"
#include "kit/win32/win32_video.h"

namespace {

bool closed = false;
// WM_ACTIVATEAPP: the game's window belongs to the application in front.
bool active = false;

LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The loop ends at the top of the next frame, as on Escape; Stop destroys the window.
            closed = true;
            return 0;
        case WM_ACTIVATEAPP:
            active = wParam != FALSE;
            if (!active) {
                win32kit::ForgetHeldKeys();
            }
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            win32kit::ForgetHeldKeys();
            break;
        default:
            break;
    }
    LRESULT result = 0;
    if (win32kit::HandleInputMessage(message, wParam, lParam, &result) ||
        win32kit::HandleVideoMessage(window, message, wParam, lParam, &result)) {
        return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace desktop {

void Drain() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
        if (message.message == WM_QUIT) {
            closed = true;
        }
        DispatchMessageA(&message);
    }
}

// The game stands still while another application is in front.
bool InBackground() {
    return !closed && !(active && win32kit::WindowShown());
}

bool Closed() {
    return closed;
}

void ReadLevels() {
    win32kit::ReadPad();
}

}  // namespace desktop

namespace backend {

bool Start(const kit::WindowSettings& settings, std::string* why) {
    closed = false;
    active = false;
    // Sleep to the millisecond, for the frame loop's 16 ms floor.
    timeBeginPeriod(1);
    if (!win32kit::OpenWindow(settings, WindowProcedure, why)) {
        timeEndPeriod(1);
        return false;
    }
    win32kit::StartMixer();
    return true;
}

int Stop() {
    win32kit::StopMixer();
    win32kit::ClosePad();
    win32kit::CloseWindow();
    desktop::Drain();
    timeEndPeriod(1);
    closed = false;
    active = false;
    return 0;
}

std::uint32_t Milliseconds() {
    return timeGetTime();
}

void Sleep(int ms) {
    ::Sleep(ms > 0 ? static_cast<DWORD>(ms) : 0);
}

void MessageBox(const char* text, const char* caption) {
    if (MessageBoxA(nullptr, text, caption, MB_OK) == 0) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
    }
}

}  // namespace backend
