// Video of the Windows backend: a resizable window that shows the back screen at the largest
// whole-number scale that fits, centred on black, through GDI.
#include "kit/win32/win32_video.h"

#include <dwmapi.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/changed_rows.h"
#include "kit/core/scale.h"
#include "kit/win32/win32_dpi.h"

namespace win32kit {
namespace {

constexpr char kClassName[] = "BrakkaVornathrixWindow";
constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;

HINSTANCE instance = nullptr;
HWND window = nullptr;
bool classRegistered = false;
bool fullScreen = false;
WINDOWPLACEMENT windowedPlace{};
bool cursorVisible = true;
// The outer size of a window whose client area is the back screen's: the smallest it may get.
SIZE smallestWindow{};
int screenWidth = 640;
int screenHeight = 400;
// The back screen as the window last showed it; empty when the client needs a whole redraw
// (new, resized, uncovered). Rows that did not change are not sent again: most of a frame is sky.
std::vector<std::uint32_t> shownFrame;
// The last frame presented, redrawn when Windows asks for a repaint between frames.
const std::uint32_t* lastFrame = nullptr;
// A repaint can be lost while the window is being resized (seen under Wine on a busy machine:
// the window covered the screen and kept half of an old picture for good, since a still title
// changes no row). The whole frame is drawn again once a second, so such a loss heals itself.
constexpr int kWholeRedrawFrames = 60;
int framesSinceWhole = 0;

// A window manager can answer the request to cover the monitor with the window's old size
// while it is still redecorating it: the request is made again, a few frames at most.
constexpr int kFullScreenRetries = 30;
RECT fullScreenRect{};
int fullScreenRetries = 0;

void CoverMonitor() {
    const RECT& r = fullScreenRect;
    SetWindowPos(window, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
}

void CheckFullScreen() {
    if (!fullScreen || fullScreenRetries == 0) {
        return;
    }
    RECT now{};
    GetWindowRect(window, &now);
    if (EqualRect(&now, &fullScreenRect)) {
        fullScreenRetries = 0;
        return;
    }
    --fullScreenRetries;
    CoverMonitor();
}

kit::Placement PlaceInClient() {
    RECT client{};
    GetClientRect(window, &client);
    return kit::FitWholeScale(client.right - client.left, client.bottom - client.top, screenWidth,
                              screenHeight);
}

// Rows firstRow..firstRow + rows - 1 of the picture, scaled into place.
bool DrawRows(HDC dc, const std::uint32_t* pixels, const kit::Placement& p, int firstRow,
              int rows) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = screenWidth;
    info.bmiHeader.biHeight = -rows;  // top-down, from the band's first row
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const std::uint32_t* band = pixels + static_cast<std::ptrdiff_t>(firstRow) * screenWidth;
    return StretchDIBits(dc, p.left, p.top + firstRow * p.scale, screenWidth * p.scale,
                         rows * p.scale, 0, 0, screenWidth, rows, band, &info, DIB_RGB_COLORS,
                         SRCCOPY) != 0;
}

// The black bars around the picture.
void DrawBars(HDC dc, const kit::Placement& p) {
    RECT client{};
    GetClientRect(window, &client);
    const int right = p.left + screenWidth * p.scale;
    const int bottom = p.top + screenHeight * p.scale;
    const RECT bars[] = {
        {client.left, client.top, client.right, p.top},
        {client.left, bottom, client.right, client.bottom},
        {client.left, p.top, p.left, bottom},
        {right, p.top, client.right, bottom},
    };
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) {
            FillRect(dc, &bar, black);
        }
    }
}

bool DrawWhole(HDC dc, const std::uint32_t* pixels) {
    const kit::Placement p = PlaceInClient();
    DrawBars(dc, p);
    SetStretchBltMode(dc, COLORONCOLOR);  // whole-number scales: each pixel an exact square
    if (!DrawRows(dc, pixels, p, 0, screenHeight)) {
        return false;
    }
    shownFrame.assign(pixels, pixels + static_cast<std::size_t>(screenWidth) * screenHeight);
    framesSinceWhole = 0;
    return true;
}

// Sends only the bands of rows that changed since the frame the window shows.
bool DrawChanged(HDC dc, const std::uint32_t* pixels) {
    const kit::Placement p = PlaceInClient();
    SetStretchBltMode(dc, COLORONCOLOR);
    return kit::DrawChangedBands(
        pixels, screenWidth, screenHeight, shownFrame,
        [&](int firstRow, int rows) { return DrawRows(dc, pixels, p, firstRow, rows); });
}

bool Composed() {
    BOOL composed = FALSE;
    return SUCCEEDED(DwmIsCompositionEnabled(&composed)) && composed;
}

// In step with the compositor's refresh where there is one: DwmFlush returns at its next frame,
// the refresh the pacer is given. The rate the compositor reports is not taken on trust (Wine
// gives a fixed 60 Hz whatever the display). The frame loop's own floor keeps the pace
// everywhere else.
bool WaitForCompositor() {
    return Composed() && SUCCEEDED(DwmFlush());
}

// The paced present's clock: the performance counter, in milliseconds.
double ClockMs() {
    static const double perMs = [] {
        LARGE_INTEGER frequency{};
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1000.0;
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / perMs;
}

// The scale Windows has for the window's monitor, in dots per inch (96 is 100 %), where
// Windows can say it per window (Windows 10 1607 on); the plain scale elsewhere.
constexpr UINT kPlainDpi = 96;
UINT DpiOf(HWND hwnd) {
    using GetDpi = UINT(WINAPI*)(HWND);
    const auto get = reinterpret_cast<GetDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    const UINT dpi = get != nullptr ? get(hwnd) : 0;
    return dpi != 0 ? dpi : kPlainDpi;
}

bool PointerOverClient() {
    POINT at{};
    return GetCursorPos(&at) && WindowFromPoint(at) == window;
}

void SetIcons(int resource) {
    const auto big = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(resource), IMAGE_ICON,
                                                   GetSystemMetrics(SM_CXICON),
                                                   GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    const auto small = static_cast<HICON>(
        LoadImageA(instance, MAKEINTRESOURCEA(resource), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (big != nullptr) {
        SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    }
    if (small != nullptr) {
        SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
}

std::string ErrorLine(const char* what) {
    return std::string("brakka: ") + what + " (Windows error " + std::to_string(GetLastError()) +
           ")";
}

}  // namespace

bool OpenWindow(const kit::WindowSettings& settings, WNDPROC procedure, std::string* why) {
    instance = GetModuleHandleA(nullptr);
    screenWidth = settings.width;
    screenHeight = settings.height;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(settings.iconResource));
    windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // the arrow
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (RegisterClassExA(&windowClass) == 0) {
        *why = ErrorLine("cannot register the window class");
        return false;
    }
    classRegistered = true;

    smallestWindow = OuterSizeAt(settings.width, settings.height, kWindowStyle, kPlainDpi);
    // Centred in the desktop's work area, as the other backends open it.
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - smallestWindow.cx) / 2;
    const int y = work.top + (work.bottom - work.top - smallestWindow.cy) / 2;
    window =
        CreateWindowExA(0, kClassName, settings.caption.c_str(), kWindowStyle,
                        x > work.left ? x : work.left, y > work.top ? y : work.top,
                        smallestWindow.cx, smallestWindow.cy, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        *why = ErrorLine("cannot open a window on the display");
        CloseWindow();
        return false;
    }
    // The frame at the scale of the monitor the window opened on, which may be thicker.
    const SIZE opened = smallestWindow;
    smallestWindow = OuterSizeAt(settings.width, settings.height, kWindowStyle, DpiOf(window));
    if (smallestWindow.cx != opened.cx || smallestWindow.cy != opened.cy) {
        SetWindowPos(window, nullptr, 0, 0, smallestWindow.cx, smallestWindow.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetIcons(settings.iconResource);
    ShowWindow(window, SW_SHOW);
    if (!settings.windowed) {
        ToggleFullScreen();
    }
    SetForegroundWindow(window);
    UpdateWindow(window);
    return true;
}

void CloseWindow() {
    if (window != nullptr) {
        DestroyWindow(window);
    }
    if (classRegistered) {
        UnregisterClassA(kClassName, instance);
    }
    window = nullptr;
    classRegistered = false;
    fullScreen = false;
    cursorVisible = true;
    lastFrame = nullptr;
    shownFrame = std::vector<std::uint32_t>();
}

bool HandleVideoMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(hwnd, &paint);
            shownFrame.clear();
            if (lastFrame != nullptr && hwnd == window) {
                DrawWhole(dc, lastFrame);
            }
            EndPaint(hwnd, &paint);
            *result = 0;
            return true;
        }
        case WM_ERASEBKGND:
            *result = 1;  // the picture and its bars cover the whole client
            return true;
        case WM_SIZE:
            shownFrame.clear();
            InvalidateRect(hwnd, nullptr, FALSE);
            return false;
        case WM_DPICHANGED: {
            // Another monitor's scale: the client is still measured in real pixels, so only the
            // frame changes; the picture keeps its whole-number scale in whatever client results.
            smallestWindow = OuterSizeAt(screenWidth, screenHeight, kWindowStyle, HIWORD(wParam));
            if (!fullScreen) {
                const RECT r =
                    WindowForNewScale(*reinterpret_cast<const RECT*>(lParam), smallestWindow);
                SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             SWP_NOZORDER | SWP_NOACTIVATE);
            }
            shownFrame.clear();
            InvalidateRect(hwnd, nullptr, FALSE);
            *result = 0;
            return true;
        }
        case WM_GETMINMAXINFO:
            if (!fullScreen) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMinTrackSize.x = smallestWindow.cx;
                info->ptMinTrackSize.y = smallestWindow.cy;
            }
            *result = 0;
            return true;
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT && !cursorVisible) {
                SetCursor(nullptr);
                *result = TRUE;
                return true;
            }
            return false;
        default:
            return false;
    }
}

void ToggleFullScreen() {
    // No mode change: the window itself covers the monitor it is on.
    if (!fullScreen) {
        windowedPlace.length = sizeof windowedPlace;
        GetWindowPlacement(window, &windowedPlace);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
        fullScreen = true;
        fullScreenRect = monitor.rcMonitor;
        fullScreenRetries = kFullScreenRetries;
        SetWindowLongPtrA(window, GWL_STYLE, WS_POPUP | WS_VISIBLE);
        CoverMonitor();
    } else {
        fullScreen = false;
        SetWindowLongPtrA(window, GWL_STYLE, kWindowStyle | WS_VISIBLE);
        SetWindowPlacement(window, &windowedPlace);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    shownFrame.clear();
    InvalidateRect(window, nullptr, FALSE);
}

bool WindowShown() {
    return window != nullptr && IsIconic(window) == 0;
}

}  // namespace win32kit

namespace backend {

void SetCaption(const char* text) {
    SetWindowTextA(win32kit::window, text);
}

void ShowCursor(bool visible) {
    win32kit::cursorVisible = visible;
    if (win32kit::PointerOverClient()) {
        SetCursor(visible ? LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)) : nullptr);
    }
}

// (x, y) on the back screen, wherever the scale and the bars put it in the client.
void MoveCursor(int x, int y) {
    const kit::Placement p = win32kit::PlaceInClient();
    POINT at{p.left + x * p.scale, p.top + y * p.scale};
    ClientToScreen(win32kit::window, &at);
    SetCursorPos(at.x, at.y);
}

int Present(const std::uint32_t* pixels, int width, int height) {
    using namespace win32kit;
    if (window == nullptr || pixels == nullptr || width != screenWidth || height != screenHeight) {
        return -1;
    }
    lastFrame = pixels;
    CheckFullScreen();
    const HDC dc = GetDC(window);
    const bool whole = shownFrame.size() != static_cast<std::size_t>(width) * height ||
                       ++framesSinceWhole >= kWholeRedrawFrames;
    const bool drawn = whole ? DrawWhole(dc, pixels) : DrawChanged(dc, pixels);
    ReleaseDC(window, dc);
    // The present that waits: the compositor's next frame, where there is one.
    WaitForCompositor();
    return drawn ? 0 : -1;
}

// The compositor's frames, where composition is on; with it off (as under Wine) the frames go
// by the frame loop's floor, and each frame asks again, so that pacing starts again once
// composition comes back.
kit::RefreshSource Refreshes() {
    kit::RefreshSource source;
    source.window = true;
    source.presentWaits = true;
    source.clockMs = win32kit::ClockMs;
    source.showAgain = win32kit::WaitForCompositor;
    return source;
}

}  // namespace backend
