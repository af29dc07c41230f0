// What the kit's mixer played, explained: a capture of its output as starts and stops of known
// sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace heard {

// A sound as the mixer plays it (the capture's rate and channels, interleaved) and its voices.
struct Sound {
    std::string name;
    std::vector<std::int16_t> samples;
    bool loops = false;
    int voices = 1;
};

// A change in what plays, at the first frame of the mixer buffer in which it is heard.
struct Change {
    enum Kind { kStart, kStop };
    Kind kind = kStart;
    int sound = 0;
    int voice = 0;         // the voice a start took
    long frame = 0;        // capture frame where it is heard
    long cutOffFrom = -1;  // a start that cut a voice off: where that voice had started
};

struct Explanation {
    bool complete = false;  // every buffer of the capture is explained
    std::vector<Change> changes;
    std::string why;  // when incomplete: the first buffer that could not be explained
};

// Walks the capture one mixer buffer at a time. Each buffer must be exactly the mix of the voices
// playing (their sum, clamped to 16 bits); where it is not, it looks for the fewest starts and
// stops (at most three) at the buffer's first frame that make it so.
Explanation Explain(const std::vector<std::int16_t>& capture, int channels, int bufferFrames,
                    const std::vector<Sound>& sounds);

// Reads a raw capture of 16-bit little-endian samples.
std::vector<std::int16_t> ReadCapture(const std::string& path);

}  // namespace heard
