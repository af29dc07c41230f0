// The sound file decoder of every kit but the page's: WAVE files alone.
#include "kit/core/backend.h"
#include "kit/core/sound/sound.h"

namespace kit {

bool DecodeSoundFile(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    return DecodeWave(bytes, size, out);
}

// A WAVE file is decoded as it loads: it is only a copy.
bool HoldSoundFile(const std::uint8_t* /*bytes*/, std::size_t /*size*/, SoundShape* /*shape*/) {
    return false;
}

}  // namespace kit
