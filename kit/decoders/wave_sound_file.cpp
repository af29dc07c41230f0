// The sound file decoder of every kit but the page's: WAVE files alone.
#include "kit/core/backend.h"
#include "kit/core/sound.h"

namespace kit {

bool DecodeSoundFile(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    return DecodeWave(bytes, size, out);
}

}  // namespace kit
