// The kit's start and stop, its message pump, clock, sleep and message box.
#include <cstdio>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/input.h"
#include "kit/core/kit_state.h"
#include "kit/core/ops_image.h"
#include "kit/core/ops_sound.h"
#include "kit/core/random.h"
#include "kit/core/screen.h"
#include "kit/kit.h"

int InitKit() {
    if (kit::KitStarted()) {
        return 0;
    }
    const kit::WindowSettings& settings = kit::RecordedWindow();
    kit::OpenScreens(settings.width, settings.height);
    std::string why;
    if (!backend::Start(settings, &why)) {
        kit::CloseScreens();
        std::fprintf(stderr, "%s\n", why.c_str());
        return -1;
    }
    kit::MarkKitStarted(true);
    kit::ReleaseAllKeys();
    kit::SetPad(kit::PadState{});
    kit::Generator().Seed(backend::Milliseconds());
    return 0;
}

int EndKit() {
    if (!kit::KitStarted()) {
        return 0;
    }
    kit::MarkKitStarted(false);
    kit::ForgetImages();
    // The device closes first, so that what it played to the end is what the game left playing.
    const int result = backend::Stop();
    kit::ForgetSounds();
    kit::CloseScreens();
    return result;
}

int PumpMessages() {
    return kit::KitStarted() ? backend::Pump() : -1;
}

int NowMilliseconds(int /*flag*/) {
    return static_cast<int>(backend::Milliseconds() & 0x7fffffffu);
}

void ShowMessageBox(const char* text, const char* caption) {
    backend::MessageBox(text, caption);
}

void SleepMilliseconds(int ms) {
    if (ms > 0) {
        backend::Sleep(ms);
    }
}
