// The headless backend: no window, a virtual clock, input from a script, sound calls recorded
// and no sound device.
#include "kit/headless/headless.h"

#include <cstdio>

#include "kit/core/backend.h"
#include "kit/core/input.h"

namespace headless {
namespace {

Options options;
int pumps = 0;
bool closed = false;
std::uint32_t clockMs = 0;
std::vector<int> sleeps;
std::vector<SoundCall> soundCalls;
std::vector<std::string> messageBoxes;
int starts = 0;
int stops = 0;

// Feeds the frame's input into the core, as a real backend's event pump would.
void ApplyInput(int frame) {
    kit::ReleaseAllKeys();
    kit::PadState pad;
    if (options.script != nullptr) {
        for (int code = 1; code < kit::kScanCodes; ++code) {
            if (options.script->KeyHeld(frame, code)) {
                kit::SetKeyDown(code, true);
            }
        }
        pad.connected = options.script->PadConnected(frame);
        pad.buttons = options.script->PadButtons(frame);
        pad.axisX = options.script->PadAxisX(frame);
        pad.axisY = options.script->PadAxisY(frame);
    }
    kit::SetPad(pad);
}

}  // namespace

void Configure(const Options& newOptions) {
    options = newOptions;
    pumps = 0;
    closed = false;
    clockMs = options.clockStartMs;
    sleeps.clear();
    soundCalls.clear();
    messageBoxes.clear();
    starts = 0;
    stops = 0;
}

std::uint32_t ClockMs() {
    return clockMs;
}
const std::vector<int>& Sleeps() {
    return sleeps;
}
const std::vector<SoundCall>& SoundCalls() {
    return soundCalls;
}
const std::vector<std::string>& MessageBoxes() {
    return messageBoxes;
}
int StartCount() {
    return starts;
}
int StopCount() {
    return stops;
}

}  // namespace headless

namespace backend {

using namespace headless;

bool Start(const kit::WindowSettings& /*settings*/, std::string* why) {
    if (options.failStart) {
        *why = "brakka: cannot open a window: no display";
        return false;
    }
    ++starts;
    closed = false;
    return true;
}

int Stop() {
    ++stops;
    return 0;
}

void SetCaption(const char* /*text*/) {}
void ShowCursor(bool /*visible*/) {}
void MoveCursor(int /*x*/, int /*y*/) {}

int Pump() {
    const int frame = pumps++;
    if (!closed && (options.script == nullptr || !options.script->WindowOpen(frame))) {
        closed = true;
    }
    if (closed) {
        return -1;
    }
    ApplyInput(frame);
    return 0;
}

void WaitWhileInactive() {}

int Present(const std::uint32_t* pixels, int width, int height) {
    clockMs += options.script != nullptr
                   ? static_cast<std::uint32_t>(std::max(0, options.script->FrameCostMs(pumps - 1)))
                   : 16u;
    if (options.script != nullptr) {
        options.script->Presented(pumps - 1, pixels, width, height);
    }
    return closed ? -1 : 0;
}

std::uint32_t Milliseconds() {
    return clockMs;
}

void Sleep(int ms) {
    sleeps.push_back(ms);
    clockMs += static_cast<std::uint32_t>(ms);
}

// Nothing to keep step with: the frame loop's floor alone, on the kit's own clock.
kit::RefreshSource Refreshes() {
    return kit::RefreshSource{};
}

void MessageBox(const char* text, const char* caption) {
    messageBoxes.push_back(std::string(caption) + ": " + text);
    std::fprintf(stderr, "%s\n", text);
}

// Nothing mixes on another thread: tests pull the kit's output themselves (kit::MixOutput).
void LockSound() {}
void UnlockSound() {}

void SoundStarted(int id, int voice, int playMode) {
    soundCalls.push_back(SoundCall{SoundCall::Play, id, voice, playMode});
}

void SoundStopped(int id) {
    soundCalls.push_back(SoundCall{SoundCall::Stop, id, 0, 0});
}

}  // namespace backend
