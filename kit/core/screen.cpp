// The back and front screens, and which of them drawing goes to.
#include "kit/core/screen.h"

#include "kit/kit.h"

namespace kit {
namespace {

Screen backScreen;
Screen frontScreen;
Screen* drawTarget = nullptr;

void Fill(Screen& screen) {
    screen.pixels.assign(
        static_cast<std::size_t>(screen.width) * static_cast<std::size_t>(screen.height), 0);
}

void Open(Screen& screen, int width, int height) {
    screen.width = width;
    screen.height = height;
    Fill(screen);
}

}  // namespace

Screen& BackScreen() {
    return backScreen;
}
Screen* DrawTarget() {
    if (drawTarget != nullptr && drawTarget->pixels.empty()) {
        Fill(*drawTarget);
    }
    return drawTarget;
}

void OpenScreens(int width, int height) {
    Open(backScreen, width, height);
    // The front screen takes its memory once something draws on it: this game draws on the
    // back screen only, and on a page every fresh page of memory delays the first frame.
    frontScreen.width = width;
    frontScreen.height = height;
    frontScreen.pixels.clear();
    drawTarget = &frontScreen;
}

void CloseScreens() {
    backScreen = Screen{};
    frontScreen = Screen{};
    drawTarget = nullptr;
}

void SelectDrawTarget(int screen) {
    drawTarget = screen == kBackScreen ? &backScreen : &frontScreen;
}

}  // namespace kit
