// The window and screen operations: the mode recorded before InitKit, the cursor, the draw
// target and the present.
#include "kit/core/ops_video.h"

#include <algorithm>

#include "kit/core/ops_system.h"
#include "kit/core/screen.h"
#include "kit/kit.h"

namespace {

// Shared by the setters below and read by InitKit through RecordedWindow. Mode fields change only
// while the kit is stopped, so they keep matching the screens InitKit opened from them.
kit::WindowSettings settings;

}  // namespace

namespace kit {
const WindowSettings& RecordedWindow() {
    return settings;
}
}  // namespace kit

int SetWindowCaption(const char* text) {
    // A std::string cannot be assigned a null pointer, so null becomes an empty caption.
    settings.caption = text != nullptr ? text : "";
    if (kit::KitStarted()) {
        backend::SetCaption(settings.caption.c_str());
    }
    return 0;
}

int SetWindowIconResource(int id) {
    settings.iconResource = id;
    return 0;
}

int SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    if (width <= 0 || height <= 0 || (colourBits != 8 && colourBits != 16 && colourBits != 32)) {
        return -1;
    }
    // Once started, a valid mode is ignored yet still returns 0; a bad one returns -1 either way.
    if (!kit::KitStarted()) {
        settings.width = width;
        settings.height = height;
        settings.colourBits = colourBits;
        settings.refreshRate = refreshRate;
    }
    return 0;
}

int ChangeWindowMode(int windowed) {
    if (!kit::KitStarted()) {
        settings.windowed = windowed != 0;
    }
    return 0;
}

int SetCursorVisible(int visible) {
    // Before the start the request is dropped, not recorded, and 0 is still returned.
    if (kit::KitStarted()) {
        backend::ShowCursor(visible != 0);
    }
    return 0;
}

int SetCursorPosition(int x, int y) {
    if (kit::KitStarted()) {
        // With a width of 640, x = -5 becomes 0 and x = 700 becomes 640.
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
    // Without a target there are no pixels to clear.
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
    // The back screen is what gets presented, whichever screen SetDrawTarget chose.
    const kit::Screen& back = kit::BackScreen();
    return backend::Present(back.pixels.data(), back.width, back.height);
}
