// Replay scripts: runs of frames, each run with the input bit set held through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct InputRun {
    std::int64_t frames;
    std::uint32_t bits;
};

struct ReplayScript {
    std::vector<InputRun> runs;
    std::int64_t totalFrames = 0;
};

// Parses script text: "COUNT BITS" per line, blank lines and lines starting with # skipped.
// On a malformed line it returns false with *error naming the line.
bool ParseReplayScript(const std::string& text, ReplayScript* script, std::string* error);

// The input of frame n, walked forward frame by frame.
class InputCursor {
  public:
    explicit InputCursor(const ReplayScript& script) : script_(script) {}
    std::uint32_t BitsAt(std::int64_t frame);

  private:
    const ReplayScript& script_;
    std::size_t run_ = 0;
    std::int64_t runStart_ = 0;
};
