// Ogg Vorbis decoding to 16-bit PCM, for the page's compressed sounds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/core/sound/sound.h"

namespace kit {

// A minute of 48 kHz stereo, far above any sound of the game. A few bytes of Vorbis can stand
// for a long silence, so the decoded length is held to it, whatever the stream claims.
constexpr std::size_t kMaxVorbisSamples = 48000u * 2u * 60u;

// True when the bytes start as an Ogg stream does.
bool LooksLikeOgg(const std::uint8_t* bytes, std::size_t size);

// Decodes an Ogg Vorbis stream of one or two channels. Every page must be whole, with its
// checksum right, and the last must end the stream. With the comments LEADIN=N and FRAMES=M
// the sound is frames N to N+M-1 of the decoded stream, and the stream must hold them all;
// without them it is the whole stream. False for anything else.
bool DecodeVorbis(const std::uint8_t* bytes, std::size_t size, Pcm* out);

// The checks of a stream marked with LEADIN and FRAMES that need no decoding: every page whole
// with its checksum right, the last ending the stream, the identification and comment headers
// read, and the last page's position past the marked frames. The checksums cover every byte, so
// a damaged or cut file fails here and the stream can be decoded later; *shape gets its rate,
// channels and FRAMES. Only a stream made wrong from the start can pass this and fail DecodeVorbis.
bool CheckVorbis(const std::uint8_t* bytes, std::size_t size, SoundShape* shape);

}  // namespace kit
