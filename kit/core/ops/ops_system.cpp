// The kit's start and stop, its message pump, clock, sleep and message box.
#include <cstdint>
#include <cstdio>
#include <string>

#include "kit/core/backend.h"
#include "kit/core/input.h"
#include "kit/core/kit_keys.h"
#include "kit/core/kit_state.h"
#include "kit/core/ops/ops_image.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/core/pacing/paced_present.h"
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
    kit::RefreshSource refreshes = backend::Refreshes();
    refreshes.sleepMs = backend::Sleep;
    kit::StartPacing(&kit::WindowPacing(), refreshes);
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
    kit::StopPacing(&kit::WindowPacing());
    kit::WindowPacing() = kit::PacedPresent{};
    // The device closes first, so that what it played to the end is what the game left playing.
    const int result = backend::Stop();
    kit::ForgetKeyPresses();
    kit::ForgetSounds();
    kit::CloseScreens();
    return result;
}

int PumpMessages() {
    if (!kit::KitStarted()) {
        return -1;
    }
    const int result = backend::Pump();
    kit::InputPumped();
    return result;
}

int NowMilliseconds(int /*flag*/) {
    const std::uint32_t ms = kit::PacedMilliseconds(kit::WindowPacing(), backend::Milliseconds());
    return static_cast<int>(ms & 0x7fffffffu);
}

void ShowMessageBox(const char* text, const char* caption) {
    backend::MessageBox(text, caption);
}

// Where the present keeps the display's beat, the frame loop's floor would break it.
void SleepMilliseconds(int ms) {
    kit::PacedSleep(&kit::WindowPacing(), ms);
}
