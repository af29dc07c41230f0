// The kit's own mixer: every loaded sound with its voices, mixed into the buffers a backend's
// sound device plays. Every backend shares it; a backend only opens a device and pulls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/core/sound/sound.h"

namespace kit {

// The output: the game's sounds are made at 22050 Hz, so they play as they are; stereo, so a
// stereo sound keeps its sides. A mono sound is heard the same on both channels.
constexpr int kMixRate = 22050;
constexpr int kMixChannels = 2;
constexpr int kMaxVoices = 10;

// Clamps a requested voice count to 1..kMaxVoices.
int ClampVoices(int requested);

// Converts a decoded sound to kMixRate in place, by linear interpolation, to its own length in
// time rounded down to a frame; a sound already at that rate is left as it is. False for a
// sound of neither one nor two channels, of no rate, or longer than ten minutes of stereo.
bool ToMixRate(Pcm* pcm);

class Mixer {
  public:
    // Keeps a decoded sound with `voices` voices (clamped) and returns its index, from 0 in
    // order; -1 where ToMixRate refuses it. Converting first, outside any lock, leaves Add
    // only a move. A sound of no frames is kept, and its starts take voices, but it is never
    // heard.
    int Add(Pcm pcm, int voices);
    // Keeps a sound whose samples come later, through Fill, and returns its index as Add does.
    // Until then its voices start and stop as any other, and Mix hears nothing of them. A sound
    // whose file is still on its way is held with no channels and no frames, its shape unknown:
    // its loops started until then are heard from their beginning once it is filled, and a
    // start to play once is not heard at all.
    int AddHeld(int channels, std::size_t frames, int voices);
    // The held sound's samples, at kMixRate; false, and silence of its length in their place,
    // where they are not the channels and frames it was held with. A sound held with its shape
    // unknown takes the samples' shape, at kMixRate; false, and it stays silent, where ToMixRate
    // refuses them.
    bool Fill(int sound, Pcm pcm);
    // Starts the sound's next voice in turn from its beginning, cutting it off if it still
    // plays; a looping voice plays until stopped. Returns the voice, or -1 for no such sound.
    int Start(int sound, bool loop);
    // Silences every voice of the sound from the next Mix on; false for no such sound.
    bool Stop(int sound);
    // Fills `frames` frames of kMixChannels interleaved samples: the sum of every voice that
    // plays, clamped to 16 bits. Voices advance by what was mixed. Allocates nothing.
    void Mix(std::int16_t* out, std::size_t frames);
    // Forgets every sound.
    void Clear();
    // While muted, Mix gives silence and every voice still advances, so unmuted the player
    // hears where the game is, not where it was.
    void SetMuted(bool muted) { muted_ = muted; }
    bool Muted() const { return muted_; }

    int Sounds() const { return static_cast<int>(sounds_.size()); }
    // The sound's length in frames at kMixRate; 0 for no such sound.
    std::size_t Frames(int sound) const;
    // The sound's samples at kMixRate, interleaved when stereo, and its channel count; nullptr
    // for no such sound.
    const std::int16_t* Samples(int sound, int* channels) const;

  private:
    struct Voice {
        std::size_t position = 0;  // next frame to mix
        bool playing = false;
        bool looping = false;
    };
    struct Sound {
        int channels = 1;
        std::vector<std::int16_t>
            samples;  // at kMixRate, interleaved when stereo; empty while held
        std::size_t frames = 0;
        int voices = 1;
        int nextVoice = 0;
        std::array<Voice, kMaxVoices> voice{};
    };

    static void AddVoice(const Sound& sound, Voice& voice, std::int64_t* sum, std::size_t frames);

    std::vector<Sound> sounds_;
    bool muted_ = false;
};

}  // namespace kit
