// Parsing replay scripts.
#include "tools/replay/script.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

// Input bits come from keys and pad buttons 1 to 24; nothing sets a higher bit.
constexpr std::uint64_t kHighestBits = 0x0fffffffu;
// A year of frames; far beyond any soak, far below an overflow.
constexpr std::int64_t kMaxFrames = 60LL * 60 * 60 * 24 * 365;

// Each character is checked before conversion because strtoull alone would skip leading spaces,
// accept a sign and stop quietly at trailing junk. *value is written only on success.
bool ParseNumber(const std::string& word, bool allowHex, std::uint64_t* value) {
    int base = 10;
    std::string digits = word;
    if (allowHex && digits.size() > 2 && digits[0] == '0' &&
        (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    }
    // The largest 64-bit value, 18446744073709551615, has 20 digits. Longer words are refused even
    // when padded with zeros, while 99999999999999999999 passes here and is caught by the ERANGE
    // test.
    if (digits.empty() || digits.size() > 20) {
        return false;
    }
    for (char c : digits) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                   : std::isdigit(static_cast<unsigned char>(c)) != 0;
        if (!ok) {
            return false;
        }
    }
    // strtoull sets errno on overflow but does not clear it on success, so a stale ERANGE would
    // reject a good number.
    errno = 0;
    const unsigned long long parsed = std::strtoull(digits.c_str(), nullptr, base);
    if (errno == ERANGE) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace

bool ParseReplayScript(const std::string& text, ReplayScript* script, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string count, bits, extra;
        if (!(words >> count) || count[0] == '#') {
            continue;
        }
        std::uint64_t frames = 0;
        std::uint64_t value = 0;
        const auto fail = [&](const char* why) {
            *error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        // Exactly two words are required, so a comment after the numbers, as in "60 0x1 # jump",
        // fails the line.
        if (!(words >> bits) || (words >> extra)) {
            return fail("expected COUNT BITS");
        }
        if (!ParseNumber(count, false, &frames) || frames < 1) {
            return fail("COUNT must be a decimal number of at least 1");
        }
        if (!ParseNumber(bits, true, &value) || value > kHighestBits) {
            return fail("BITS must be a number from 0 to 0x0fffffff");
        }
        // Comparing with the room left avoids a sum that could overflow, and makes the cast of
        // frames to int64 below lossless. Runs are appended to what script already holds, and
        // those from earlier lines stay there after a failure.
        if (frames > static_cast<std::uint64_t>(kMaxFrames - script->totalFrames)) {
            return fail("too many frames");
        }
        script->runs.push_back(
            InputRun{static_cast<std::int64_t>(frames), static_cast<std::uint32_t>(value)});
        script->totalFrames += static_cast<std::int64_t>(frames);
    }
    return true;
}

// Keeps its place between calls, so rising frames cost little, while an earlier frame restarts
// from run 0. With runs of 3 and 2 frames, frames 0 to 2 get the first bits, 3 and 4 the second,
// and 5 onward get 0.
std::uint32_t InputCursor::BitsAt(std::int64_t frame) {
    if (frame < runStart_) {
        run_ = 0;
        runStart_ = 0;
    }
    while (run_ < script_.runs.size() && frame >= runStart_ + script_.runs[run_].frames) {
        runStart_ += script_.runs[run_].frames;
        ++run_;
    }
    return run_ < script_.runs.size() ? script_.runs[run_].bits : 0;
}
