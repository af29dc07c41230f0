// What the window tests do from inside the process: pads, the close button, presents, the sound
// device.
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

#include <SDL.h>

#include "kit/core/sound/mixer.h"
#include "tests/support/sdl_hooks/next_definition.h"
#include "tests/support/sdl_hooks/present_interposer.h"

namespace sdlhooks {
namespace {

SDL_Joystick* pad = nullptr;

// The sound device the backend opened, and the callback it gave SDL.
SDL_AudioDeviceID openDevice = 0;
SDL_AudioCallback backendCallback = nullptr;
// Changed and read under the device's lock: SDL holds it around every callback.
bool watchingBuffers = false;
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

// Stands between SDL and the backend's callback: the buffer is mixed, then noted, on the
// device's thread. The test reads the list only once the device has closed.
void NoteMixedBuffer(void* userdata, Uint8* stream, int bytes) {
    backendCallback(userdata, stream, bytes);
    if (!watchingBuffers) {
        return;
    }
    mixedBuffers.push_back(MixedBuffer{MonotonicSeconds(), framesMixed});
    framesMixed += bytes / static_cast<int>(sizeof(std::int16_t) * kit::kMixChannels);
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

bool WindowFullScreen() {
    SDL_Window* window = SDL_GetKeyboardFocus();
    return window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowPixelSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    if (SDL_Window* window = SDL_GetKeyboardFocus()) {
        SDL_GetWindowSizeInPixels(window, width, height);
    }
}

bool ResizeWindow(int width, int height) {
    SDL_Window* window = SDL_GetKeyboardFocus();
    if (window == nullptr) {
        return false;
    }
    SDL_SetWindowSize(window, width, height);
    for (int tries = 0; tries < 100; ++tries) {
        int w = 0;
        int h = 0;
        SDL_PumpEvents();
        SDL_GetWindowSize(window, &w, &h);
        if (w == width && h == height) {
            return true;
        }
        SDL_Delay(20);
    }
    return false;
}

void PointerInWindow(int* x, int* y) {
    int windowX = 0;
    int windowY = 0;
    if (SDL_Window* window = SDL_GetKeyboardFocus()) {
        SDL_GetWindowPosition(window, &windowX, &windowY);
    }
    SDL_GetGlobalMouseState(x, y);
    *x -= windowX;
    *y -= windowY;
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
    if (openDevice == 0) {
        return false;
    }
    *rate = kit::kMixRate;
    *channels = kit::kMixChannels;
    return true;
}

bool MixerSamples(const kit::Pcm& pcm, std::vector<std::int16_t>* out) {
    if (openDevice == 0) {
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
    if (openDevice == 0) {
        return;
    }
    SDL_LockAudioDevice(openDevice);
    mixedBuffers.clear();
    mixedBuffers.reserve(1 << 12);
    framesMixed = 0;
    watchingBuffers = true;
    SDL_UnlockAudioDevice(openDevice);
}

std::vector<MixedBuffer> MixedBuffers() {
    return mixedBuffers;
}

}  // namespace sdlhooks

// Every frame the backend shows, through either present path.
void presentwatch::FramePresented(void* /*window*/, bool shown) {
    if (!sdlhooks::presentClockOn) {
        return;
    }
    sdlhooks::presentTimes.push_back(sdlhooks::MonotonicSeconds());
    if (!shown) {
        ++sdlhooks::failedPresents;
        sdlhooks::lastPresentError = SDL_GetError();
    }
}

// The backend's one sound device, opened with the hooks' callback in place of the backend's,
// so that the hooks see each buffer the device pulls from the mixer.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* name, int capture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowedChanges) {
    using Fn = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Fn next = presentwatch::NextDefinition<Fn>("SDL_OpenAudioDevice");
    if (desired == nullptr || desired->callback == nullptr || sdlhooks::openDevice != 0) {
        return next(name, capture, desired, obtained, allowedChanges);
    }
    SDL_AudioSpec watched = *desired;
    sdlhooks::backendCallback = desired->callback;
    sdlhooks::watchingBuffers = false;
    watched.callback = sdlhooks::NoteMixedBuffer;
    sdlhooks::openDevice = next(name, capture, &watched, obtained, allowedChanges);
    return sdlhooks::openDevice;
}

// Returns once the device's thread has ended, so the list of buffers can be read after it.
extern "C" void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
    using Fn = void (*)(SDL_AudioDeviceID);
    static const Fn next = presentwatch::NextDefinition<Fn>("SDL_CloseAudioDevice");
    next(device);
    if (device == sdlhooks::openDevice) {
        sdlhooks::openDevice = 0;
        sdlhooks::watchingBuffers = false;
    }
}
