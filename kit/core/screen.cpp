// The back and front screens, and which of them drawing goes to.
#include "kit/core/screen.h"

#include "kit/kit.h"

namespace kit {
namespace {

Screen backScreen;
Screen frontScreen;
Screen* drawTarget = nullptr;

void Open(Screen& screen, int width, int height) {
    screen.width = width;
    screen.height = height;
    screen.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

}  // namespace

Screen& BackScreen() {
    return backScreen;
}
Screen* DrawTarget() {
    return drawTarget;
}

void OpenScreens(int width, int height) {
    Open(backScreen, width, height);
    Open(frontScreen, width, height);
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
