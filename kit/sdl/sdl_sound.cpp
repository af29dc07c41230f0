// Sound output of the SDL backend: one SDL audio device that plays what the kit's mixer mixes.
#include "kit/sdl/sdl_sound.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "kit/core/backend.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/mixer.h"
#include "kit/sdl/sdl_linux.h"

namespace sdlkit {
namespace {

// 46 ms at 22050 Hz: a start is heard within two buffers, and a busy frame does not starve
// the device.
constexpr int kBufferFrames = 1024;

SDL_AudioDeviceID device = 0;

// Called by SDL on the device's thread for every buffer, holding the device's lock.
void PullFromMixer(void* /*unused*/, Uint8* stream, int bytes) {
    const auto frames = static_cast<std::size_t>(bytes) /
                        (sizeof(std::int16_t) * static_cast<std::size_t>(kit::kMixChannels));
    kit::MixOutput(reinterpret_cast<std::int16_t*>(stream), frames);
}

bool OpenDevice() {
    // alsa-lib would write its own lines for every card it cannot find; the missing device is
    // reported once, below, instead.
    QuietAlsaLib();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = kit::kMixRate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kit::kMixChannels);
    want.samples = kBufferFrames;
    want.callback = PullFromMixer;
    // No changes allowed: where the card takes another rate or format, SDL converts the
    // mixer's buffers itself.
    device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    return true;
}

}  // namespace

void StartMixer() {
    if (!OpenDevice()) {
        // No sound card, or the driver named in SDL_AUDIODRIVER would not open: the kit's mixer
        // keeps every sound and voice all the same, and nothing plays them.
        std::fprintf(stderr, "brakka: no sound device (%s); the game runs without sound\n",
                     SDL_GetError());
    }
}

void StopMixer() {
    if (device != 0) {
        // Returns once the device's thread has ended.
        SDL_CloseAudioDevice(device);
        device = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace sdlkit

namespace backend {

void LockSound() {
    if (sdlkit::device != 0) {
        SDL_LockAudioDevice(sdlkit::device);
    }
}

void UnlockSound() {
    if (sdlkit::device != 0) {
        SDL_UnlockAudioDevice(sdlkit::device);
    }
}

// The device pulls every change with its next buffer; there is nothing more to do.
void SoundStarted(int /*id*/, int /*voice*/, int /*playMode*/) {}
void SoundStopped(int /*id*/) {}

}  // namespace backend
