// audio_match: finds a WAVE sound's opening in a raw capture of the game's mixed sound output.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/sound/sound.h"

namespace {

using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;
// The stretch of the sound that is looked for: long enough to be unmistakable, short enough to
// end before a short effect is cut off by a stop or a new start.
constexpr double kOpeningSeconds = 0.5;
// A window of the capture quieter than this (RMS, 16-bit steps) cannot hold the sound.
constexpr double kQuietRms = 1.0;

int Usage() {
    std::fprintf(
        stderr,
        "usage: audio_match CAPTURE.raw RATE CHANNELS SOUND.wav FROM_S TO_S\n"
        "                   [--minus LOOP.wav [--plain-sum]] [--exact] [--close-gaps]\n"
        "  CAPTURE.raw: signed 16-bit little-endian frames; prints CORRELATION OFFSET_S\n"
        "  for the best start of SOUND.wav's opening between FROM_S and TO_S, after taking\n"
        "  LOOP.wav, a sound that loops from its own start on, out of the capture (at the\n"
        "  level that fits best, or with --plain-sum at its own level).\n"
        "  --exact also prints FRAMES GAPS: how many frames from there on hold the sound's\n"
        "  own samples exactly, on every channel, as a mixer playing it alone gives them,\n"
        "  looping, and how many silent frames of the sink's came between them; OFFSET_S is\n"
        "  then where that run starts, the longest within 0.25 s of the best match.\n"
        "  --close-gaps first takes every silent stretch of 64 frames or more out\n");
    return 2;
}

bool ReadFile(const char* path, std::vector<std::uint8_t>* bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The capture as one channel, the channels of each frame averaged, full scale 32768.
std::vector<double> CaptureMono(const std::vector<std::uint8_t>& bytes, int channels) {
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    std::vector<double> mono(bytes.size() / frameBytes);
    for (std::size_t f = 0; f < mono.size(); ++f) {
        double sum = 0;
        for (int c = 0; c < channels; ++c) {
            const std::size_t at = f * frameBytes + 2 * static_cast<std::size_t>(c);
            const auto bits = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
            sum += static_cast<std::int16_t>(bits);
        }
        mono[f] = sum / channels;
    }
    return mono;
}

// The sound as one channel at the capture's rate, by linear interpolation.
std::vector<double> SoundMono(const kit::Pcm& pcm, int rate) {
    const std::size_t frames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
    std::vector<double> mono(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        double sum = 0;
        for (int c = 0; c < pcm.channels; ++c) {
            sum += pcm.samples[f * static_cast<std::size_t>(pcm.channels) +
                               static_cast<std::size_t>(c)];
        }
        mono[f] = sum / pcm.channels;
    }
    if (pcm.rate == rate || frames < 2) {
        return mono;
    }
    // As long as the mixer's own conversion makes it, so that a loop keeps its period.
    const auto count = static_cast<std::size_t>(static_cast<std::uint64_t>(frames) *
                                                static_cast<std::uint64_t>(rate) /
                                                static_cast<std::uint64_t>(pcm.rate));
    const double step = static_cast<double>(pcm.rate) / rate;
    std::vector<double> resampled(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double at = static_cast<double>(i) * step;
        const auto left = std::min(static_cast<std::size_t>(at), frames - 1);
        const double part = at - static_cast<double>(left);
        const double right = left + 1 < frames ? mono[left + 1] : mono[left];
        resampled[i] = mono[left] * (1 - part) + right * part;
    }
    return resampled;
}

// In-place radix-2 transform; the size is a power of two.
void Transform(std::vector<Complex>& a, bool inverse) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(a[i], a[j]);
        }
    }
    std::vector<Complex> twiddle(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
        const double angle = 2 * kPi * static_cast<double>(k) / static_cast<double>(n);
        twiddle[k] = Complex(std::cos(angle), inverse ? std::sin(angle) : -std::sin(angle));
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::size_t half = len / 2;
        const std::size_t stride = n / len;
        for (std::size_t i = 0; i < n; i += len) {
            for (std::size_t k = 0; k < half; ++k) {
                const Complex u = a[i + k];
                const Complex v = a[i + k + half] * twiddle[k * stride];
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
    if (inverse) {
        for (Complex& x : a) {
            x /= static_cast<double>(n);
        }
    }
}

bool LoadSound(const char* path, int rate, std::vector<double>* mono) {
    std::vector<std::uint8_t> bytes;
    kit::Pcm pcm;
    if (!ReadFile(path, &bytes) || !kit::DecodeWave(bytes.data(), bytes.size(), &pcm) ||
        pcm.samples.empty()) {
        std::fprintf(stderr, "audio_match: cannot decode %s\n", path);
        return false;
    }
    *mono = SoundMono(pcm, rate);
    return true;
}

struct Match {
    double score = 0;
    std::size_t at = 0;
};

// The best normalized cross-correlation of the sound's opening with the capture, over the starts
// from first to last, all in one pass through the transform.
Match BestMatch(const std::vector<double>& capture, const std::vector<double>& sound,
                std::size_t first, std::size_t last, std::size_t openingFrames) {
    const std::size_t n = std::min(sound.size(), openingFrames);
    Match best;
    double openingEnergy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        openingEnergy += sound[i] * sound[i];
    }
    last = std::min(last, capture.size() >= n ? capture.size() - n : 0);
    if (openingEnergy <= 0 || first > last) {
        return best;
    }
    const std::size_t span = last - first + n;
    std::size_t size = 1;
    while (size < span + n) {
        size <<= 1;
    }
    std::vector<Complex> a(size);
    std::vector<Complex> b(size);
    for (std::size_t i = 0; i < span; ++i) {
        a[i] = capture[first + i];
    }
    for (std::size_t i = 0; i < n; ++i) {
        b[i] = sound[i];
    }
    Transform(a, false);
    Transform(b, false);
    for (std::size_t i = 0; i < size; ++i) {
        a[i] *= std::conj(b[i]);
    }
    Transform(a, true);

    std::vector<double> runningEnergy(span + 1, 0.0);
    for (std::size_t i = 0; i < span; ++i) {
        runningEnergy[i + 1] = runningEnergy[i] + capture[first + i] * capture[first + i];
    }
    for (std::size_t k = 0; k + n <= span; ++k) {
        const double energy = runningEnergy[k + n] - runningEnergy[k];
        if (energy <= kQuietRms * kQuietRms * static_cast<double>(n)) {
            continue;
        }
        const double score = a[k].real() / std::sqrt(energy * openingEnergy);
        if (score > best.score) {
            best.score = score;
            best.at = first + k;
        }
    }
    return best;
}

// Takes a looping sound out of the capture: found by its opening within its first period, then
// repeated from there with the gain that fits the capture best.
void RemoveLoop(std::vector<double>* capture, const std::vector<double>& loop, int rate,
                std::size_t openingFrames, bool plainSum) {
    const Match start = BestMatch(*capture, loop, 0, loop.size(), openingFrames);
    double cross = 0;
    double energy = 0;
    for (std::size_t i = start.at; i < capture->size(); ++i) {
        const double s = loop[(i - start.at) % loop.size()];
        cross += (*capture)[i] * s;
        energy += s * s;
    }
    // A mixer that sums its voices as they are leaves the loop at its own level.
    const double gain = plainSum ? 1.0 : energy > 0 ? cross / energy : 0;
    double before = 0;
    double after = 0;
    for (std::size_t i = start.at; i < capture->size(); ++i) {
        before += (*capture)[i] * (*capture)[i];
        (*capture)[i] -= gain * loop[(i - start.at) % loop.size()];
        after += (*capture)[i] * (*capture)[i];
    }
    std::fprintf(stderr,
                 "audio_match: loop found at %.3f s (correlation %.3f), gain %.3f, %.1f%% of "
                 "the energy left\n",
                 static_cast<double>(start.at) / rate, start.score, gain,
                 before > 0 ? 100 * after / before : 0.0);
}

// Takes the silence a sink without a clock of its own played between the game's buffers out
// of the capture: every run of at least kGapFrames silent frames after the first sound, which
// the game's own sound never has while the theme plays. The silence before it stays, so that
// times until the first sound are the capture's own.
void CloseGaps(std::vector<std::uint8_t>* bytes, int channels) {
    constexpr std::size_t kGapFrames = 64;
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    const std::size_t frames = bytes->size() / frameBytes;
    const auto silent = [&](std::size_t f) {
        for (std::size_t b = f * frameBytes; b < (f + 1) * frameBytes; ++b) {
            if ((*bytes)[b] != 0) {
                return false;
            }
        }
        return true;
    };
    std::vector<std::uint8_t> kept;
    kept.reserve(bytes->size());
    std::size_t closed = 0;
    for (std::size_t f = 0; f < frames;) {
        std::size_t end = f;
        while (end < frames && silent(end)) {
            ++end;
        }
        if (end - f >= kGapFrames && f > 0) {
            closed += end - f;
            f = end;
            continue;
        }
        const std::size_t to = std::max(end, f + 1);
        kept.insert(kept.end(), bytes->begin() + static_cast<std::ptrdiff_t>(f * frameBytes),
                    bytes->begin() + static_cast<std::ptrdiff_t>(to * frameBytes));
        f = to;
    }
    std::fprintf(stderr, "audio_match: %zu silent frames taken out\n", closed);
    bytes->swap(kept);
}

struct ExactRun {
    std::size_t frames = 0;  // of the sound, in order, each exactly its own samples
    std::size_t gaps = 0;    // silent frames of the capture's between them
};

// How much of the capture from `at` on is the sound's own samples on every channel, the sound
// repeated as a loop: what the mixer gives for it alone, sample for sample. A sink without a
// clock of its own plays silence where it ran ahead of the game; those silent frames are
// counted apart, and the sound must go on after them where it left off.
ExactRun ExactFrames(const std::vector<std::uint8_t>& bytes, int channels, const kit::Pcm& pcm,
                     std::size_t at) {
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    const std::size_t soundFrames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
    const auto sample = [&](std::size_t f, int c) {
        const std::size_t byte = f * frameBytes + 2 * static_cast<std::size_t>(c);
        return static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[byte] | bytes[byte + 1] << 8));
    };
    ExactRun run;
    for (std::size_t f = at; soundFrames > 0 && (f + 1) * frameBytes <= bytes.size(); ++f) {
        const std::size_t s = run.frames % soundFrames;
        bool same = true;
        bool silent = true;
        for (int c = 0; c < channels; ++c) {
            const int from = pcm.channels == 1 ? 0 : std::min(c, pcm.channels - 1);
            const std::int16_t want = pcm.samples[s * static_cast<std::size_t>(pcm.channels) +
                                                  static_cast<std::size_t>(from)];
            same = same && sample(f, c) == want;
            silent = silent && sample(f, c) == 0;
        }
        if (same) {
            ++run.frames;
        } else if (silent) {
            ++run.gaps;
        } else {
            break;
        }
    }
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        return Usage();
    }
    bool exact = false;
    bool closeGaps = false;
    bool plainSum = false;
    const char* loopPath = nullptr;
    for (int i = 7; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exact") == 0) {
            exact = true;
        } else if (std::strcmp(argv[i], "--close-gaps") == 0) {
            closeGaps = true;
        } else if (std::strcmp(argv[i], "--plain-sum") == 0) {
            plainSum = true;
        } else if (std::strcmp(argv[i], "--minus") == 0 && i + 1 < argc) {
            loopPath = argv[++i];
        } else {
            return Usage();
        }
    }
    const int rate = std::atoi(argv[2]);
    const int channels = std::atoi(argv[3]);
    const double from = std::atof(argv[5]);
    const double to = std::atof(argv[6]);
    if (rate <= 0 || channels < 1 || channels > 8 || from < 0 || to < from) {
        return Usage();
    }
    std::vector<std::uint8_t> captureBytes;
    if (!ReadFile(argv[1], &captureBytes)) {
        std::fprintf(stderr, "audio_match: cannot read %s\n", argv[1]);
        return 2;
    }
    if (closeGaps) {
        CloseGaps(&captureBytes, channels);
    }
    std::vector<double> capture = CaptureMono(captureBytes, channels);
    std::vector<double> sound;
    if (!LoadSound(argv[4], rate, &sound)) {
        return 2;
    }
    const auto openingFrames = static_cast<std::size_t>(kOpeningSeconds * rate);
    if (loopPath != nullptr) {
        std::vector<double> loop;
        if (!LoadSound(loopPath, rate, &loop)) {
            return 2;
        }
        RemoveLoop(&capture, loop, rate, openingFrames, plainSum);
    }
    const auto first = static_cast<std::size_t>(from * rate);
    const auto last = static_cast<std::size_t>(to * rate);
    if (first + std::min(sound.size(), openingFrames) > capture.size()) {
        std::fprintf(stderr, "audio_match: %.2f s captured, too little to search from %.2f s\n",
                     static_cast<double>(capture.size()) / rate, from);
        return 2;
    }
    const Match best = BestMatch(capture, sound, first, last, openingFrames);
    if (!exact) {
        std::printf("%.3f %.3f\n", best.score, static_cast<double>(best.at) / rate);
        return 0;
    }
    std::vector<std::uint8_t> soundBytes;
    kit::Pcm pcm;
    ReadFile(argv[4], &soundBytes);
    kit::DecodeWave(soundBytes.data(), soundBytes.size(), &pcm);
    if (pcm.rate != rate) {
        std::fprintf(stderr, "audio_match: --exact needs the sound at the capture's rate\n");
        return 2;
    }
    // A silent stretch of the sink's within the opening can move the best match off the
    // sound's first frame by up to its length: the exact run is the longest one near it.
    const auto reach = static_cast<std::size_t>(rate / 4);
    std::size_t exactAt = best.at;
    ExactRun run = ExactFrames(captureBytes, channels, pcm, best.at);
    for (std::size_t at = best.at > reach ? best.at - reach : 0; at <= best.at + reach; ++at) {
        const ExactRun tried = ExactFrames(captureBytes, channels, pcm, at);
        if (tried.frames > run.frames) {
            run = tried;
            exactAt = at;
        }
    }
    std::printf("%.3f %.3f %llu %llu\n", best.score, static_cast<double>(exactAt) / rate,
                static_cast<unsigned long long>(run.frames),
                static_cast<unsigned long long>(run.gaps));
    return 0;
}
