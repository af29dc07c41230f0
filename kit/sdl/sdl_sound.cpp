// Sound output of the SDL backend through SDL_mixer: one mixer channel per voice of a sound.
#include "kit/sdl/sdl_sound.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "kit/core/backend.h"

namespace sdlkit {
namespace {

constexpr int kRate = 22050;  // the rate the game's sounds are made at: no resampling
constexpr int kChannels = 2;
constexpr int kBufferFrames = 1024;

// A sound in the device's own format, and the mixer channels of its voices.
struct LoadedSound {
    int id = -1;
    std::vector<Uint8> bytes;  // the chunk plays straight from here
    Mix_Chunk* chunk = nullptr;
    int firstChannel = 0;
    int voices = 0;
};

bool running = false;
int deviceRate = 0;
Uint16 deviceFormat = 0;
int deviceChannels = 0;
int channelsInUse = 0;
std::vector<LoadedSound> sounds;

// alsa-lib writes its own lines on stderr for every card it cannot find; the missing device is
// reported once, below, instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (alsa == nullptr) {
        return;
    }
    if (void* set = dlsym(alsa, "snd_lib_error_set_handler")) {
        reinterpret_cast<int (*)(Handler)>(set)(QuietAlsa);
    }
    dlclose(alsa);
}

bool OpenMixer() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SilenceAlsa();
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, kChannels, kBufferFrames) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    return true;
}

LoadedSound* FindSound(int id) {
    for (LoadedSound& s : sounds) {
        if (s.id == id) {
            return &s;
        }
    }
    return nullptr;
}

}  // namespace

void StartMixer() {
    running = OpenMixer();
    if (!running) {
        // No sound card, or the driver named in SDL_AUDIODRIVER would not open: the game goes
        // on through the silent driver, which keeps the mixer and its channels working.
        std::fprintf(stderr, "brakka: no sound device (%s); the game runs without sound\n",
                     SDL_GetError());
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        running = OpenMixer();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
    }
    if (running) {
        Mix_QuerySpec(&deviceRate, &deviceFormat, &deviceChannels);
    }
}

void StopMixer() {
    if (running) {
        Mix_HaltChannel(-1);
        for (LoadedSound& s : sounds) {
            Mix_FreeChunk(s.chunk);
        }
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    sounds.clear();
    channelsInUse = 0;
    running = false;
}

}  // namespace sdlkit

namespace backend {

bool SoundRunning() {
    return sdlkit::running;
}

bool AddSound(int id, const kit::Pcm& pcm, int voices) {
    using namespace sdlkit;
    if (!running || voices < 1 || pcm.channels < 1 || pcm.channels > 2 || pcm.rate <= 0 ||
        FindSound(id) != nullptr) {
        return false;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(pcm.channels), pcm.rate,
                          deviceFormat, static_cast<Uint8>(deviceChannels), deviceRate) < 0) {
        return false;
    }
    const std::size_t inBytes = pcm.samples.size() * sizeof(std::int16_t);
    if (inBytes >
        static_cast<std::size_t>(SDL_MAX_SINT32 / (cvt.len_mult > 0 ? cvt.len_mult : 1))) {
        return false;
    }
    LoadedSound sound;
    sound.id = id;
    // The conversion works in place in a buffer len_mult times the input; only what it
    // produced is kept, and the work buffer is never zero-filled.
    std::unique_ptr<Uint8[]> work(new Uint8[inBytes * static_cast<std::size_t>(cvt.len_mult) + 1]);
    if (inBytes > 0) {
        std::memcpy(work.get(), pcm.samples.data(), inBytes);
    }
    cvt.buf = work.get();
    cvt.len = static_cast<int>(inBytes);
    if (cvt.needed != 0 && inBytes > 0 && SDL_ConvertAudio(&cvt) != 0) {
        return false;
    }
    const int outBytes = cvt.needed != 0 ? cvt.len_cvt : cvt.len;
    sound.bytes.assign(work.get(), work.get() + outBytes);
    // A sound of no frames is kept but never started: the mixer would loop it forever.
    if (!sound.bytes.empty()) {
        sound.chunk = Mix_QuickLoad_RAW(sound.bytes.data(), static_cast<Uint32>(outBytes));
        if (sound.chunk == nullptr) {
            return false;
        }
    }
    sound.firstChannel = channelsInUse;
    sound.voices = voices;
    if (Mix_AllocateChannels(channelsInUse + voices) < channelsInUse + voices) {
        Mix_FreeChunk(sound.chunk);
        return false;
    }
    channelsInUse += voices;
    sounds.push_back(std::move(sound));
    return true;
}

void PlayVoice(int id, int voice, int playMode) {
    const sdlkit::LoadedSound* sound = sdlkit::FindSound(id);
    if (!sdlkit::running || sound == nullptr || sound->chunk == nullptr || voice < 0 ||
        voice >= sound->voices) {
        return;
    }
    // Starting a busy channel cuts it off and starts it again from the beginning.
    Mix_PlayChannel(sound->firstChannel + voice, sound->chunk, playMode == 3 ? -1 : 0);
}

void StopSound(int id) {
    const sdlkit::LoadedSound* sound = sdlkit::FindSound(id);
    if (!sdlkit::running || sound == nullptr) {
        return;
    }
    for (int v = 0; v < sound->voices; ++v) {
        Mix_HaltChannel(sound->firstChannel + v);
    }
}

}  // namespace backend
