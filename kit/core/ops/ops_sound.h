// The sound operations on the kit's one mixer, and the two ways a backend's sound reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

// Called by the backend's sound device for every buffer it plays, on the device's own thread,
// while the backend holds its sound lock (backend::LockSound): fills `frames` frames of
// kMixChannels interleaved samples from the kit's one mixer, which the sound operations change
// under that same lock.
void MixOutput(std::int16_t* out, std::size_t frames);

// Called by a backend when the player presses the sound switch (M): mutes the kit's mixer, or
// unmutes it when muted. Returns true when it is muted now. Takes the sound lock.
bool SwitchSound();
// True while the sound switch has the kit's mixer muted.
bool SoundMuted();

// Called by a backend whose platform plays the voices itself (the browser's sound graph), when
// a sound first starts: the kit's decoded copy of it at kMixRate. False for no such sound.
bool SoundSamples(int sound, const std::int16_t** samples, std::size_t* frames, int* channels);

// Called by a backend that has the kit decode the sounds it put off (backend::HoldSoundFile)
// once the game's first frame shows: decodes every one still held, but those still on their way.
// SoundSamples decodes a held sound at once where it comes first.
void DecodeHeldSounds();

// Called by a backend whose sound files may come after the game's start (the site's page, which
// brings its sounds once the title shows): a sound file that LoadSoundFile cannot read and that
// bring(path) sets off to bring gets its handle at once. Its starts take voices as any other's,
// and it is heard once the backend has the kit decode it with SoundFileArrived.
void AwaitSoundFiles(bool (*bring)(const char* path));
// Called by that backend once the file at path is whole in the file system (whole), or did not
// arrive: decodes it; *sound is its handle, from now on with its samples, or -1 when no sound
// waited for it (the kit has ended since). False for a sound that did not arrive or does not
// decode: a load failure, said on stderr, which the backend then tells the player; the sound
// stays silent.
bool SoundFileArrived(const char* path, bool whole, int* sound);

// Called by EndKit once the backend's device has closed: forgets every sound and turns the
// sound switch back on, so the next start plays with sound; under the lock.
void ForgetSounds();

}  // namespace kit
