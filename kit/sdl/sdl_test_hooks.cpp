// What the window tests do from inside the process: pads, the close button, presents, the mixer.
#include "kit/sdl/sdl_test_hooks.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>

#include "kit/core/mixer.h"
#include "kit/sdl/sdl_sound.h"

namespace sdlhooks {
namespace {

SDL_Joystick* pad = nullptr;

std::vector<MixedBuffer> mixedBuffers;
long framesMixed = 0;

bool presentClockOn = false;
std::vector<double> presentTimes;
int failedPresents = 0;
std::string lastPresentError;

double MonotonicSeconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Called on the sound device's thread after every buffer it pulled from the mixer; the test
// reads the list only once the device has closed and that thread has ended.
void NoteMixedBuffer(std::size_t frames) {
    mixedBuffers.push_back(MixedBuffer{MonotonicSeconds(), framesMixed});
    framesMixed += static_cast<long>(frames);
}

void NotePresent(bool shown) {
    if (!presentClockOn) {
        return;
    }
    presentTimes.push_back(MonotonicSeconds());
    if (!shown) {
        ++failedPresents;
        lastPresentError = SDL_GetError();
    }
}

// SDL's own definition of a function this file stands in for.
template <typename Fn>
Fn SdlDefinition(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    Fn fn = nullptr;
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

int DeviceIndexOf(SDL_Joystick* joystick) {
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            return i;
        }
    }
    return -1;
}

}  // namespace

bool AttachPad(PadKind kind) {
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        return false;
    }
    // The virtual controller's mapping lists the buttons in SDL's own order: a, b, x, y, back,
    // guide, start, the sticks, the shoulders, then the d-pad.
    const int index =
        kind == PadKind::kController
            ? SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                        SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1, 0)
            : SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 24, 1);
    if (index < 0) {
        return false;
    }
    pad = SDL_JoystickOpen(index);
    return pad != nullptr;
}

void DetachPad() {
    if (pad == nullptr) {
        return;
    }
    // EndKit shuts SDL down, which closes every pad.
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) {
        pad = nullptr;
        return;
    }
    const int index = DeviceIndexOf(pad);
    SDL_JoystickClose(pad);
    pad = nullptr;
    if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
}

int ControllerButton(const char* name) {
    return SDL_GameControllerGetButtonFromString(name);
}

int ControllerAxis(const char* name) {
    return SDL_GameControllerGetAxisFromString(name);
}

void SetAxis(int axis, int value) {
    SDL_JoystickSetVirtualAxis(pad, axis, static_cast<Sint16>(value));
}

void SetButton(int button, bool down) {
    SDL_JoystickSetVirtualButton(pad, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void SetHat(bool up, bool down, bool left, bool right) {
    const int value = (up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) |
                      (left ? SDL_HAT_LEFT : 0) | (right ? SDL_HAT_RIGHT : 0);
    SDL_JoystickSetVirtualHat(pad, 0, static_cast<Uint8>(value));
}

void PushWindowClose() {
    SDL_Event event;
    SDL_zero(event);
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_Window* window = SDL_GetKeyboardFocus();
    event.window.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
    SDL_PushEvent(&event);
}

int DisplayRefreshHz() {
    SDL_DisplayMode mode;
    SDL_Window* window = SDL_GetKeyboardFocus();
    const int display = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
    return SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 ? mode.refresh_rate : 0;
}

std::string PresentPath() {
    SDL_Window* window = SDL_GetKeyboardFocus();
    SDL_Renderer* renderer = window != nullptr ? SDL_GetRenderer(window) : nullptr;
    SDL_RendererInfo info;
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &info) != 0) {
        return "surface";
    }
    return info.name;
}

void StartPresentClock() {
    presentTimes.clear();
    failedPresents = 0;
    lastPresentError.clear();
    presentTimes.reserve(1 << 14);
    presentClockOn = true;
}

std::vector<double> PresentTimes() {
    return presentTimes;
}

int FailedPresents() {
    return failedPresents;
}

std::string LastPresentError() {
    return lastPresentError;
}

bool MixerFormat(int* rate, int* channels) {
    if (!sdlkit::MixerOpen()) {
        return false;
    }
    *rate = kit::kMixRate;
    *channels = kit::kMixChannels;
    return true;
}

bool MixerSamples(const kit::Pcm& pcm, std::vector<std::int16_t>* out) {
    if (!sdlkit::MixerOpen()) {
        return false;
    }
    // A mixer of its own with only this sound, started once and mixed to its end.
    kit::Mixer mixer;
    const int sound = mixer.Add(pcm, 1);
    if (sound == -1) {
        return false;
    }
    mixer.Start(sound, false);
    out->resize(mixer.Frames(sound) * kit::kMixChannels);
    mixer.Mix(out->data(), mixer.Frames(sound));
    return true;
}

double Seconds() {
    return MonotonicSeconds();
}

void StartMixClock() {
    if (!sdlkit::MixerOpen()) {
        return;
    }
    sdlkit::WatchBuffers(nullptr);
    mixedBuffers.clear();
    mixedBuffers.reserve(1 << 12);
    framesMixed = 0;
    sdlkit::WatchBuffers(NoteMixedBuffer);
}

std::vector<MixedBuffer> MixedBuffers() {
    return mixedBuffers;
}

}  // namespace sdlhooks

// The backend shows a frame through one of these two; standing in for SDL's own definitions in
// the test programs lets the present clock see every frame without the backend knowing.
extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    using Fn = int (*)(SDL_Window*);
    static const Fn next = sdlhooks::SdlDefinition<Fn>("SDL_UpdateWindowSurface");
    const int result = next(window);
    sdlhooks::NotePresent(result == 0);
    return result;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    using Fn = void (*)(SDL_Renderer*);
    static const Fn next = sdlhooks::SdlDefinition<Fn>("SDL_RenderPresent");
    next(renderer);
    sdlhooks::NotePresent(true);
}
