// Sound output of the web backend. The kit's mixer decodes every sound and picks the voice of
// every start; the page plays each voice as a buffer source of its own, so the browser mixes.
#include "kit/web/web_sound.h"

#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/mixer.h"
#include "kit/kit.h"
#include "kit/web/web_page.h"

namespace webkit {
namespace {

bool soundOpen = false;

// The sound files asked of the page after the start, by the number the page answers with.
std::vector<std::string> brought;

struct LateFailure {
    void (*failed)(void* context) = nullptr;
    void* context = nullptr;
};
LateFailure lateFailure;

bool BringSoundFile(const char* path) {
    if (brakka_sound_bring(path, static_cast<int>(brought.size())) == 0) {
        return false;
    }
    brought.emplace_back(path);
    return true;
}

}  // namespace

// Called by the page once a sound file it brings is whole in the file system (whole), or did
// not arrive. One that fails stops the game where it is, as a load failure at start would have.
extern "C" EMSCRIPTEN_KEEPALIVE void brakka_sound_brought(int number, int whole) {
    if (number < 0 || number >= static_cast<int>(brought.size())) {
        return;
    }
    int sound = -1;
    if (!kit::SoundFileArrived(brought[static_cast<std::size_t>(number)].c_str(), whole != 0,
                               &sound)) {
        brakka_page_stop_refreshes();
        const LateFailure told = lateFailure;
        lateFailure = LateFailure{};
        if (told.failed != nullptr) {
            told.failed(told.context);
        }
    } else if (sound != -1 && soundOpen) {
        brakka_sound_arrived(sound);
    }
}

// Called by the page when it makes a sound its buffer (web_library.js decides when): the kit's
// own decoded copy of the sound, at the mixer's rate.
extern "C" EMSCRIPTEN_KEEPALIVE void brakka_sound_define_started(int id) {
    const std::int16_t* samples = nullptr;
    std::size_t frames = 0;
    int channels = 0;
    if (soundOpen && kit::SoundSamples(id, &samples, &frames, &channels)) {
        brakka_sound_define(id, samples, frames, channels, kit::kMixRate);
    }
}

// Called by the page once the sound graph is made: the sounds not started yet are decoded now,
// while the title shows, so that none waits for its decoding as it starts.
extern "C" EMSCRIPTEN_KEEPALIVE void brakka_sound_decode_held() {
    kit::DecodeHeldSounds();
}

void StartSound() {
    soundOpen = brakka_sound_open() != 0;
    // Brought whether or not the browser can play them: a sound that fails is a load failure.
    kit::AwaitSoundFiles(BringSoundFile);
}

void StopSound() {
    if (soundOpen) {
        brakka_sound_close();
        soundOpen = false;
    }
}

void NoteSoundLevels() {
    if (soundOpen) {
        brakka_sound_note_levels();
    }
}

}  // namespace webkit

void OnLateLoadFailure(void (*failed)(void* context), void* context) {
    webkit::lateFailure = webkit::LateFailure{failed, context};
}

namespace backend {

// The page's sound graph lives on the game's own thread: nothing to lock.
void LockSound() {}
void UnlockSound() {}

void SoundStarted(int id, int voice, int playMode) {
    brakka_sound_start(id, voice, playMode == 3 ? 1 : 0);
}

void SoundStopped(int id) {
    brakka_sound_stop(id);
}

}  // namespace backend
