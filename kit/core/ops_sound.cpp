// The sound operations. The sound system is the kit's own mixer, which runs while the kit is
// started, device or not.
#include "kit/core/ops_sound.h"

#include <utility>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/kit_state.h"
#include "kit/core/mixer.h"
#include "kit/core/sound.h"
#include "kit/core/whole_file.h"
#include "kit/kit.h"

namespace {

kit::Mixer mixer;  // sound handle = the mixer's index; changed only under the sound lock

// Holds the backend's sound lock for a change to the mixer.
class SoundLock {
  public:
    SoundLock() { backend::LockSound(); }
    ~SoundLock() { backend::UnlockSound(); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;
};

}  // namespace

namespace kit {
void MixOutput(std::int16_t* out, std::size_t frames) {
    mixer.Mix(out, frames);
}
bool SwitchSound() {
    const SoundLock lock;
    mixer.SetMuted(!mixer.Muted());
    return mixer.Muted();
}
bool SoundMuted() {
    const SoundLock lock;
    return mixer.Muted();
}
bool SoundSamples(int sound, const std::int16_t** samples, std::size_t* frames, int* channels) {
    *samples = mixer.Samples(sound, channels);
    *frames = mixer.Frames(sound);
    return *samples != nullptr;
}
void ForgetSounds() {
    const SoundLock lock;
    mixer.Clear();
    mixer.SetMuted(false);
}
}  // namespace kit

int LoadSoundFile(const char* path, int voices, int /*reserved*/) {
    std::vector<std::uint8_t> bytes;
    kit::Pcm pcm;
    int id = -1;
    if (kit::KitStarted() && path != nullptr && kit::ReadWholeFile(path, &bytes) &&
        kit::DecodeSoundFile(bytes.data(), bytes.size(), &pcm) && kit::ToMixRate(&pcm)) {
        bytes = std::vector<std::uint8_t>();
        const SoundLock lock;
        id = mixer.Add(std::move(pcm), voices);
    }
    if (id == -1) {
        kit::ReportLoadFailure("sound", path != nullptr ? path : "");
    }
    return id;
}

int PlaySoundHandle(int handle, int playMode, int /*restart*/) {
    if (playMode != 1 && playMode != 3) {
        return -1;
    }
    int voice = -1;
    {
        const SoundLock lock;
        voice = mixer.Start(handle, playMode == 3);
    }
    if (voice == -1) {
        return -1;
    }
    backend::SoundStarted(handle, voice, playMode);
    return 0;
}

int StopSoundHandle(int handle) {
    bool stopped = false;
    {
        const SoundLock lock;
        stopped = mixer.Stop(handle);
    }
    if (!stopped) {
        return -1;
    }
    backend::SoundStopped(handle);
    return 0;
}
