// What the kit's mixer played, explained: a capture of its output as starts and stops of known
// sounds.
#include "tests/desktop/player/heard.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace heard {
namespace {

// Replays known sounds against a recorded mix and works out which starts and stops produce it,
// sample for sample. Explain hands everything to a Walker, whose Run goes buffer by buffer with
// the voices believed to be playing. When those voices no longer give the captured samples, Search
// tries changes on copies of that state, and the copy that fits becomes the state for the next
// buffer. Buffers are therefore taken in order from frame 0, with nothing playing at first.
// ReadCapture stands apart and turns a raw file into samples of the kind Explain takes.
constexpr int kMostChangesPerBuffer = 3;

// A one-shot that has run out keeps playing set; Mixed and Candidates tell that it is over from
// startFrame and the sound's length.
struct Voice {
    bool playing = false;
    long startFrame = 0;
};

// Which voice of which sound plays from which frame.
struct Playing {
    std::vector<std::vector<Voice>> voices;  // [sound][voice]
};

class Walker {
  public:
    Walker(const std::vector<std::int16_t>& capture, int channels, int bufferFrames,
           const std::vector<Sound>& sounds)
        : capture_(capture), channels_(channels), bufferFrames_(bufferFrames), sounds_(sounds) {
        playing_.voices.resize(sounds.size());
        for (std::size_t s = 0; s < sounds.size(); ++s) {
            playing_.voices[s].resize(static_cast<std::size_t>(sounds[s].voices));
        }
    }

    Explanation Run() {
        Explanation result;
        const long frames = static_cast<long>(capture_.size()) / channels_;
        // bufferFrames_ must be above zero for the loop to advance. An empty capture skips it and
        // counts as complete, with no changes.
        for (long first = 0; first < frames; first += bufferFrames_) {
            // The last buffer may be short: 1000 frames in buffers of 256 end with frames 768 to
            // 999.
            const long last = std::min(frames, first + bufferFrames_);
            // A buffer that already fits is not searched, so a change that leaves its samples as
            // they were goes unrecorded here.
            if (Matches(playing_, first, last)) {
                continue;
            }
            std::vector<Change> found;
            Playing after;
            if (!Search(first, last, &found, &after)) {
                std::ostringstream why;
                why << "the buffer at frame " << first << " is not the mix of the sounds; "
                    << "largest difference " << LargestDifference(playing_, first, last);
                // The changes found in earlier buffers stay in the result; the difference is
                // measured against the voices as they were before this buffer.
                result.why = why.str();
                return result;
            }
            playing_ = after;
            result.changes.insert(result.changes.end(), found.begin(), found.end());
        }
        result.complete = true;
        return result;
    }

  private:
    // What the capture would hold at (frame, channel) with these voices playing.
    int Mixed(const Playing& p, long frame, int channel) const {
        int sum = 0;
        for (std::size_t s = 0; s < sounds_.size(); ++s) {
            const Sound& sound = sounds_[s];
            const long length = static_cast<long>(sound.samples.size()) / channels_;
            for (const Voice& voice : p.voices[s]) {
                long at = frame - voice.startFrame;
                // The zero length check also guards the modulo below.
                if (!voice.playing || at < 0 || length == 0 || (!sound.loops && at >= length)) {
                    continue;
                }
                at %= length;
                sum += sound.samples[static_cast<std::size_t>(at * channels_ + channel)];
            }
        }
        // Clamped once, after the whole sum: 30000 + 10000 - 5000 gives 32767, while clamping
        // after each voice would give 27767.
        return std::clamp(sum, -32768, 32767);
    }

    int LargestDifference(const Playing& p, long first, long last) const {
        int largest = 0;
        for (long f = first; f < last; ++f) {
            for (int c = 0; c < channels_; ++c) {
                const int heard = capture_[static_cast<std::size_t>(f * channels_ + c)];
                largest = std::max(largest, std::abs(heard - Mixed(p, f, c)));
            }
        }
        return largest;
    }

    bool Matches(const Playing& p, long first, long last) const {
        for (long f = first; f < last; ++f) {
            for (int c = 0; c < channels_; ++c) {
                const int heard = capture_[static_cast<std::size_t>(f * channels_ + c)];
                if (heard != Mixed(p, f, c)) {
                    return false;
                }
            }
        }
        return true;
    }

    // Every single change that could happen at this frame: a stop of a sound that plays, a
    // start on the sound's first free voice, or a start that cuts off a playing voice.
    std::vector<Change> Candidates(const Playing& p, long frame) const {
        std::vector<Change> out;
        for (std::size_t s = 0; s < sounds_.size(); ++s) {
            const Sound& sound = sounds_[s];
            const long length = static_cast<long>(sound.samples.size()) / channels_;
            bool anyPlaying = false;
            bool freeTried = false;
            for (int v = 0; v < sound.voices; ++v) {
                const Voice& voice = p.voices[s][static_cast<std::size_t>(v)];
                const bool busy =
                    voice.playing && (sound.loops || frame - voice.startFrame < length);
                anyPlaying = anyPlaying || busy;
                // Free voices sound alike, so only the first is tried, while each busy one is a
                // case of its own. With voice 0 playing and 1 and 2 free, this yields a start on 0
                // that cuts it off, a start on 1, and then the stop.
                if (busy || !freeTried) {
                    Change start;
                    start.kind = Change::kStart;
                    start.sound = static_cast<int>(s);
                    start.voice = v;
                    start.frame = frame;
                    start.cutOffFrom = busy ? voice.startFrame : -1;
                    out.push_back(start);
                    freeTried = freeTried || !busy;
                }
            }
            if (anyPlaying) {
                Change stop;
                stop.kind = Change::kStop;
                stop.sound = static_cast<int>(s);
                stop.frame = frame;
                out.push_back(stop);
            }
        }
        return out;
    }

    // A stop silences every voice of the sound and ignores c.voice; a start overwrites its voice,
    // whatever that was playing.
    static void Apply(const Change& c, Playing* p) {
        std::vector<Voice>& voices = p->voices[static_cast<std::size_t>(c.sound)];
        if (c.kind == Change::kStop) {
            for (Voice& v : voices) {
                v.playing = false;
            }
            return;
        }
        voices[static_cast<std::size_t>(c.voice)] = Voice{true, c.frame};
    }

    bool Search(long first, long last, std::vector<Change>* found, Playing* after) const {
        // Trying all single changes before any pair, and pairs before triples, is what makes the
        // answer the shortest one. The work multiplies by the number of candidates with each step.
        for (int depth = 1; depth <= kMostChangesPerBuffer; ++depth) {
            std::vector<Change> path;
            if (SearchFrom(playing_, depth, first, last, &path, after)) {
                *found = path;
                return true;
            }
        }
        return false;
    }

    // Depth-first: each level applies one candidate to its own copy, and only the last level
    // compares with the capture. Candidates are drawn from the changed copy, so one buffer can
    // hold a stop and a new start of the same sound. The first fit in candidate order wins; path
    // then keeps its changes, while a failed branch pops its own.
    bool SearchFrom(const Playing& p, int depth, long first, long last, std::vector<Change>* path,
                    Playing* after) const {
        for (const Change& c : Candidates(p, first)) {
            Playing next = p;
            Apply(c, &next);
            path->push_back(c);
            if (depth == 1 ? Matches(next, first, last)
                           : SearchFrom(next, depth - 1, first, last, path, after)) {
                if (depth == 1) {
                    *after = next;
                }
                return true;
            }
            path->pop_back();
        }
        return false;
    }

    // Held by reference, as sounds_ is: both vectors must outlive the Walker.
    const std::vector<std::int16_t>& capture_;
    int channels_;
    int bufferFrames_;
    const std::vector<Sound>& sounds_;
    Playing playing_;
};

}  // namespace

Explanation Explain(const std::vector<std::int16_t>& capture, int channels, int bufferFrames,
                    const std::vector<Sound>& sounds) {
    return Walker(capture, channels, bufferFrames, sounds).Run();
}

std::vector<std::int16_t> ReadCapture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // An odd last byte is dropped, and a file that cannot be opened gives no samples.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Unsigned, so that a low byte of 0x80 or more does not spread its sign over the high
        // byte: FE FF reads as 0xFFFE, which is -2.
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(low | high << 8));
    }
    return samples;
}

}  // namespace heard
