// The voice ring every sound cycles through.
#include "kit/core/sound.h"

namespace kit {

int ClampVoices(int requested) {
    if (requested < 1) {
        return 1;
    }
    return requested > kMaxVoices ? kMaxVoices : requested;
}

int TakeVoice(VoiceRing& ring) {
    const int voice = ring.next;
    ring.next = (ring.next + 1) % ring.voices;
    return voice;
}

}  // namespace kit
