// The kit's mixer: voices taken in turn, loops that wrap on the frame, one clamp per sample.
#include "kit/core/sound/mixer.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace kit {
namespace {

// Ten minutes of stereo at the mix rate: a sound longer than that, such as a slow one
// stretched at load, is refused rather than taking gigabytes.
constexpr std::size_t kMaxMixSamples = static_cast<std::size_t>(kMixRate) * 2u * 600u;
// The sum is built this many frames at a time on the stack, so Mix takes any length.
constexpr std::size_t kChunkFrames = 256;

std::int16_t Clamp16(std::int64_t sum) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(sum, -32768, 32767));
}

}  // namespace

int ClampVoices(int requested) {
    if (requested < 1) {
        return 1;
    }
    return requested > kMaxVoices ? kMaxVoices : requested;
}

// Linear interpolation in integer steps, so every platform hears the same samples. The length
// is the source's time at the mix rate rounded down, so a loop of it keeps its period.
bool ToMixRate(Pcm* pcm) {
    if ((pcm->channels != 1 && pcm->channels != 2) || pcm->rate <= 0) {
        return false;
    }
    const auto channels = static_cast<std::size_t>(pcm->channels);
    const std::size_t frames = pcm->samples.size() / channels;
    if (pcm->rate == kMixRate) {
        // Whole frames only: a stray half frame of a stereo sound is dropped.
        pcm->samples.resize(frames * channels);
        return pcm->samples.size() <= kMaxMixSamples;
    }
    const auto from = static_cast<std::uint64_t>(pcm->rate);
    const auto to = static_cast<std::uint64_t>(kMixRate);
    const std::uint64_t count = static_cast<std::uint64_t>(frames) * to / from;
    if (count * channels > kMaxMixSamples) {
        return false;
    }
    std::vector<std::int16_t> out(static_cast<std::size_t>(count) * channels);
    const auto whole = static_cast<std::int64_t>(to);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t at = i * from;
        const auto left = static_cast<std::size_t>(at / to);
        const auto part = static_cast<std::int64_t>(at % to);
        const std::size_t right = left + 1 < frames ? left + 1 : left;
        for (std::size_t c = 0; c < channels; ++c) {
            const std::int64_t a = pcm->samples[left * channels + c];
            const std::int64_t b = pcm->samples[right * channels + c];
            // Rounded to the nearest step, halves away from zero.
            const std::int64_t scaled = a * (whole - part) + b * part;
            const std::int64_t value =
                (scaled >= 0 ? scaled + whole / 2 : scaled - whole / 2) / whole;
            out[static_cast<std::size_t>(i) * channels + c] = static_cast<std::int16_t>(value);
        }
    }
    pcm->samples = std::move(out);
    pcm->rate = kMixRate;
    return true;
}

int Mixer::Add(Pcm pcm, int voices) {
    if (!ToMixRate(&pcm)) {
        return -1;
    }
    Sound sound;
    sound.channels = pcm.channels;
    sound.frames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
    sound.samples = std::move(pcm.samples);
    sound.voices = ClampVoices(voices);
    sounds_.push_back(std::move(sound));
    return static_cast<int>(sounds_.size() - 1);
}

int Mixer::AddHeld(int channels, std::size_t frames, int voices) {
    const bool unknown = channels == 0 && frames == 0;
    if (!unknown && ((channels != 1 && channels != 2) ||
                     frames * static_cast<std::size_t>(channels) > kMaxMixSamples)) {
        return -1;
    }
    Sound sound;
    sound.channels = channels;
    sound.frames = frames;
    sound.voices = ClampVoices(voices);
    sounds_.push_back(std::move(sound));
    return static_cast<int>(sounds_.size() - 1);
}

bool Mixer::Fill(int sound, Pcm pcm) {
    if (sound < 0 || sound >= Sounds()) {
        return false;
    }
    Sound& s = sounds_[static_cast<std::size_t>(sound)];
    if (s.channels == 0) {
        if (!ToMixRate(&pcm)) {
            return false;
        }
        s.channels = pcm.channels;
        s.frames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
        s.samples = std::move(pcm.samples);
        return true;
    }
    const std::size_t count = s.frames * static_cast<std::size_t>(s.channels);
    const bool fits =
        pcm.rate == kMixRate && pcm.channels == s.channels && pcm.samples.size() == count;
    if (fits) {
        s.samples = std::move(pcm.samples);
    } else {
        s.samples.assign(count, 0);
    }
    return fits;
}

int Mixer::Start(int sound, bool loop) {
    if (sound < 0 || sound >= Sounds()) {
        return -1;
    }
    Sound& s = sounds_[static_cast<std::size_t>(sound)];
    const int taken = s.nextVoice;
    s.nextVoice = (s.nextVoice + 1) % s.voices;
    // A sound of no frames has nothing to play, and a loop of it would never end a buffer. Of a
    // sound still on its way only a loop waits for it: a short sound heard late would be wrong.
    const bool coming = s.channels == 0;
    s.voice[static_cast<std::size_t>(taken)] = Voice{0, s.frames > 0 || (coming && loop), loop};
    return taken;
}

bool Mixer::Stop(int sound) {
    if (sound < 0 || sound >= Sounds()) {
        return false;
    }
    for (Voice& v : sounds_[static_cast<std::size_t>(sound)].voice) {
        v.playing = false;
    }
    return true;
}

void Mixer::Clear() {
    sounds_.clear();
}

std::size_t Mixer::Frames(int sound) const {
    return sound >= 0 && sound < Sounds() ? sounds_[static_cast<std::size_t>(sound)].frames : 0;
}

const std::int16_t* Mixer::Samples(int sound, int* channels) const {
    if (sound < 0 || sound >= Sounds()) {
        return nullptr;
    }
    const Sound& s = sounds_[static_cast<std::size_t>(sound)];
    *channels = s.channels;
    return s.samples.data();
}

void Mixer::AddVoice(const Sound& sound, Voice& voice, std::int64_t* sum, std::size_t frames) {
    std::size_t done = 0;
    while (done < frames) {
        if (voice.position >= sound.frames) {
            if (!voice.looping) {
                voice.playing = false;
                return;
            }
            voice.position = 0;  // the next frame of a loop is its first: no gap
        }
        const std::size_t run = std::min(frames - done, sound.frames - voice.position);
        const std::int16_t* from = sound.samples.data() + voice.position * sound.channels;
        std::int64_t* to = sum + done * kMixChannels;
        if (sound.channels == 1) {
            for (std::size_t f = 0; f < run; ++f) {
                to[2 * f] += from[f];
                to[2 * f + 1] += from[f];
            }
        } else {
            for (std::size_t i = 0; i < 2 * run; ++i) {
                to[i] += from[i];
            }
        }
        done += run;
        voice.position += run;
    }
    if (voice.position >= sound.frames && !voice.looping) {
        voice.playing = false;
    }
}

void Mixer::Mix(std::int16_t* out, std::size_t frames) {
    std::int64_t sum[kChunkFrames * kMixChannels];
    for (std::size_t done = 0; done < frames;) {
        const std::size_t chunk = std::min(kChunkFrames, frames - done);
        std::fill(sum, sum + chunk * kMixChannels, 0);
        for (Sound& sound : sounds_) {
            for (int v = 0; v < sound.voices; ++v) {
                Voice& voice = sound.voice[static_cast<std::size_t>(v)];
                if (voice.playing && !sound.samples.empty()) {
                    AddVoice(sound, voice, sum, chunk);
                }
            }
        }
        std::int16_t* to = out + done * kMixChannels;
        for (std::size_t i = 0; i < chunk * kMixChannels; ++i) {
            to[i] = muted_ ? std::int16_t{0} : Clamp16(sum[i]);
        }
        done += chunk;
    }
}

}  // namespace kit
