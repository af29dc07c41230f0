// The window and screen operations: the mode recorded before InitKit, the cursor, the draw
// target and the present.
#include <algorithm>

#include "kit/core/backend.h"
#include "kit/core/kit_state.h"
#include "kit/core/pacing/paced_present.h"
#include "kit/core/screen.h"
#include "kit/kit.h"

int SetWindowCaption(const char* text) {
    kit::WindowSettings& settings = kit::RecordedWindow();
    settings.caption = text != nullptr ? text : "";
    if (kit::KitStarted()) {
        backend::SetCaption(settings.caption.c_str());
    }
    return 0;
}

int SetWindowIconResource(int id) {
    kit::RecordedWindow().iconResource = id;
    return 0;
}

int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    if (width <= 0 || height <= 0 || (colourBits != 8 && colourBits != 16 && colourBits != 32)) {
        return -1;
    }
    if (!kit::KitStarted()) {
        kit::WindowSettings& settings = kit::RecordedWindow();
        settings.width = width;
        settings.height = height;
        settings.colourBits = colourBits;
        settings.refreshRate = refreshRate;
    }
    return 0;
}

int ChangeWindowMode(int windowed) {
    if (!kit::KitStarted()) {
        kit::RecordedWindow().windowed = windowed != 0;
    }
    return 0;
}

int SetCursorVisible(int visible) {
    if (kit::KitStarted()) {
        backend::ShowCursor(visible != 0);
    }
    return 0;
}

int SetCursorPosition(int x, int y) {
    if (kit::KitStarted()) {
        const kit::WindowSettings& settings = kit::RecordedWindow();
        const int clampedX = x < 0 ? 0 : (x > settings.width ? settings.width : x);
        const int clampedY = y < 0 ? 0 : (y > settings.height ? settings.height : y);
        backend::MoveCursor(clampedX, clampedY);
    }
    return 0;
}

int SetDrawTarget(int screen) {
    if (!kit::KitStarted() || (screen != kBackScreen && screen != kFrontScreen)) {
        return -1;
    }
    kit::SelectDrawTarget(screen);
    return 0;
}

int ClearDrawTarget() {
    kit::Screen* target = kit::DrawTarget();
    if (target == nullptr) {
        return -1;
    }
    std::fill(target->pixels.begin(), target->pixels.end(), 0u);
    return 0;
}

int PresentFrame() {
    if (!kit::KitStarted()) {
        return -1;
    }
    const kit::Screen& back = kit::BackScreen();
    // Only a desktop window's frames are held. Asked of the backend, whose answer is fixed, so
    // that a program without a window (the page, headless) carries none of the holding.
    const bool held = backend::Refreshes().window;
    if (held) {
        kit::BeginPresent(&kit::WindowPacing());
    }
    const int result = backend::Present(back.pixels.data(), back.width, back.height);
    // The frame stays up until the refresh the pacer picks for the next one.
    if (result == 0 && held) {
        kit::HoldFrame(&kit::WindowPacing());
    }
    return result;
}
