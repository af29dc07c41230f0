// Decoded sounds and their voices: the part of sound playback every backend shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kit {

// 16-bit signed PCM, interleaved when stereo.
struct Pcm {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

// Decodes a RIFF WAVE file of 8- or 16-bit integer PCM, mono or stereo. False for anything
// else, for a damaged header, or for a data chunk that does not fit in the file.
bool DecodeWave(const std::uint8_t* bytes, std::size_t size, Pcm* out);

constexpr int kMaxVoices = 10;

// Which voice the next start of a sound takes: each start takes the next one in turn.
struct VoiceRing {
    int voices = 1;
    int next = 0;
};

// Clamps a requested voice count to 1..kMaxVoices.
int ClampVoices(int requested);
// Returns the voice to start and advances the ring.
int TakeVoice(VoiceRing& ring);

}  // namespace kit
