// The page's sound file decoder: its data package holds each sound compressed under the name
// the game loads; a WAVE file still loads as it does everywhere else.
#include "kit/core/backend.h"
#include "kit/core/sound/sound.h"
#include "kit/decoders/vorbis_decode.h"

namespace kit {

bool DecodeSoundFile(const std::uint8_t* bytes, std::size_t size, Pcm* out) {
    if (LooksLikeOgg(bytes, size)) {
        return DecodeVorbis(bytes, size, out);
    }
    return DecodeWave(bytes, size, out);
}

// The compressed sounds are checked now and decoded once the game's first frame shows.
bool HoldSoundFile(const std::uint8_t* bytes, std::size_t size, SoundShape* shape) {
    return LooksLikeOgg(bytes, size) && CheckVorbis(bytes, size, shape);
}

}  // namespace kit
