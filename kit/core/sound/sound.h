// Decoded sounds: what the kit reads from a sound file before the mixer keeps it.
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

// What a sound file holds, known before its samples are decoded.
struct SoundShape {
    int rate = 0;
    int channels = 0;
    std::size_t frames = 0;
};

// Decodes a RIFF WAVE file of 8- or 16-bit integer PCM, mono or stereo. False for anything
// else, for a damaged header, or for a data chunk that does not fit in the file.
bool DecodeWave(const std::uint8_t* bytes, std::size_t size, Pcm* out);

}  // namespace kit
