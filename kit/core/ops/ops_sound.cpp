// The sound operations. The sound system is the kit's own mixer, which runs while the kit is
// started, device or not.
#include "kit/core/ops/ops_sound.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/backend.h"
#include "kit/core/kit_state.h"
#include "kit/core/sound/mixer.h"
#include "kit/core/sound/sound.h"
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

// A sound file whose decoding the backend put off (backend::HoldSoundFile): its bytes, by handle;
// or one still on its way (kit::AwaitSoundFiles), with no bytes yet.
struct HeldSound {
    int id = -1;
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool coming = false;
};
std::vector<HeldSound> heldSounds;

// Where the backend brings sound files after the start: sets off to bring the file, or false.
bool (*bringSoundFile)(const char* path) = nullptr;

std::vector<HeldSound>::iterator FindHeld(int id) {
    return std::find_if(heldSounds.begin(), heldSounds.end(),
                        [id](const HeldSound& h) { return h.id == id; });
}

// Decodes the held sound into the mixer, if it is still held. Its checks passed at load, so it
// decodes; should it not, it stays silent at its length and says so once on stderr.
void DecodeHeld(int id) {
    const auto held = FindHeld(id);
    if (held == heldSounds.end() || held->coming) {
        return;
    }
    const HeldSound sound = std::move(*held);
    heldSounds.erase(held);
    kit::Pcm pcm;
    const bool decoded =
        kit::DecodeSoundFile(sound.bytes.data(), sound.bytes.size(), &pcm) && kit::ToMixRate(&pcm);
    const SoundLock lock;
    if (!mixer.Fill(id, std::move(pcm)) || !decoded) {
        kit::ReportLoadFailure("sound", sound.path.c_str());
    }
}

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
    const auto held = FindHeld(sound);
    if (held != heldSounds.end() && held->coming) {
        return false;
    }
    DecodeHeld(sound);
    *samples = mixer.Samples(sound, channels);
    *frames = mixer.Frames(sound);
    return *samples != nullptr;
}
void DecodeHeldSounds() {
    for (;;) {
        const auto held = std::find_if(heldSounds.begin(), heldSounds.end(),
                                       [](const HeldSound& h) { return !h.coming; });
        if (held == heldSounds.end()) {
            return;
        }
        DecodeHeld(held->id);
    }
}
void AwaitSoundFiles(bool (*bring)(const char* path)) {
    bringSoundFile = bring;
}
bool SoundFileArrived(const char* path, bool whole, int* sound) {
    *sound = -1;
    const auto coming =
        std::find_if(heldSounds.begin(), heldSounds.end(),
                     [path](const HeldSound& h) { return h.coming && h.path == path; });
    if (coming == heldSounds.end()) {
        return true;
    }
    const int id = coming->id;
    heldSounds.erase(coming);
    std::vector<std::uint8_t> bytes;
    Pcm pcm;
    bool loaded =
        whole && ReadWholeFile(path, &bytes) && DecodeSoundFile(bytes.data(), bytes.size(), &pcm);
    {
        const SoundLock lock;
        loaded = loaded && mixer.Fill(id, std::move(pcm));
    }
    if (!loaded) {
        ReportLoadFailure("sound", path);
        return false;
    }
    *sound = id;
    return true;
}
void ForgetSounds() {
    heldSounds.clear();
    const SoundLock lock;
    mixer.Clear();
    mixer.SetMuted(false);
}
}  // namespace kit

int LoadSoundFile(const char* path, int voices, int /*reserved*/) {
    std::vector<std::uint8_t> bytes;
    kit::Pcm pcm;
    kit::SoundShape shape;
    int id = -1;
    const bool read = kit::KitStarted() && path != nullptr && kit::ReadWholeFile(path, &bytes);
    if (read && kit::HoldSoundFile(bytes.data(), bytes.size(), &shape) &&
        shape.rate == kit::kMixRate) {
        {
            const SoundLock lock;
            id = mixer.AddHeld(shape.channels, shape.frames, voices);
        }
        if (id != -1) {
            heldSounds.push_back(HeldSound{id, path, std::move(bytes)});
        }
    } else if (read && kit::DecodeSoundFile(bytes.data(), bytes.size(), &pcm) &&
               kit::ToMixRate(&pcm)) {
        bytes = std::vector<std::uint8_t>();
        const SoundLock lock;
        id = mixer.Add(std::move(pcm), voices);
    } else if (!read && kit::KitStarted() && path != nullptr && bringSoundFile != nullptr &&
               bringSoundFile(path)) {
        // Its handle now; its samples, or the load failure, once the file has come.
        {
            const SoundLock lock;
            id = mixer.AddHeld(0, 0, voices);
        }
        heldSounds.push_back(HeldSound{id, path, {}, true});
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
