// Fuzz target: the input as a sound file, decoded by the kit and loaded, started, looped and
// stopped through the kit operations the game calls. fuzz_sound has the desktop's decoder (WAVE
// alone), fuzz_page_sound the page's (its compressed sounds, or WAVE).
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "kit/core/backend.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/mixer.h"
#include "kit/core/sound/sound.h"
#include "kit/decoders/vorbis_decode.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"

namespace {

// Each successful load keeps a handle; the kit is restarted now and then so they do not pile up.
constexpr int kLoadsPerKit = 4096;
#ifdef FUZZ_PAGE_SOUNDS
// A few bytes of Vorbis stand for many samples; the decoder's own limit holds them.
constexpr std::size_t kMaxSamplesFor(std::size_t) {
    return kit::kMaxVorbisSamples;
}
#else
constexpr std::size_t kMaxSamplesFor(std::size_t size) {
    return size;
}
#endif

bool StartKit() {
    headless::Configure(headless::Options{});
    return InitKit() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CInScratchDir scratch;
    static int loads = 0;
    if (loads++ % kLoadsPerKit == 0) {
        EndKit();
        fuzz::Require(StartKit(), "the headless kit does not start");
    }

    kit::Pcm pcm;
    const bool decodes = kit::DecodeSoundFile(data, size, &pcm);
    if (decodes) {
        fuzz::Require(pcm.channels == 1 || pcm.channels == 2, "a sound with odd channels");
        fuzz::Require(pcm.rate >= 1000 && pcm.rate <= 192000, "a sound with an odd rate");
        fuzz::Require(!pcm.samples.empty(), "a sound without samples");
        fuzz::Require(pcm.samples.size() % static_cast<std::size_t>(pcm.channels) == 0,
                      "a stereo sound with half a frame");
        fuzz::Require(pcm.samples.size() <= kMaxSamplesFor(size),
                      "more samples than the file holds");
    }

    // A file the kit decodes later loads on its checks alone, and is decoded then.
    kit::SoundShape shape;
    const bool held = kit::HoldSoundFile(data, size, &shape) && shape.rate == kit::kMixRate;
    fuzz::WriteFile("vorn13.wav", data, size);
    const int sound = LoadSoundFile("vorn13.wav", 3, -1);
    fuzz::Require((sound != -1) == (decodes || held), "the sound loads unlike it decodes");
    kit::DecodeHeldSounds();
    if (sound != -1) {
        for (int start = 0; start < 4; ++start) {
            PlaySoundHandle(sound, 1, 1);
        }
        PlaySoundHandle(sound, 3, 1);
        StopSoundHandle(sound);
    }
    return 0;
}
