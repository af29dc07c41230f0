// Fuzz target: the input as a replay script, parsed, written out and read back, and walked run
// by run as the replay tool walks it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tools/replay/script.h"

namespace {

constexpr std::int64_t kYearOfFrames = 60LL * 60 * 60 * 24 * 365;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplayScript script;
    std::string error;
    if (!ParseReplayScript(text, &script, &error)) {
        fuzz::Require(error.rfind("line ", 0) == 0, "an error that names no line");
        return 0;
    }
    std::int64_t total = 0;
    for (const InputRun& run : script.runs) {
        fuzz::Require(run.frames >= 1, "a run of no frames");
        fuzz::Require(run.bits <= 0x0fffffffu, "input bits nothing can set");
        total += run.frames;
    }
    fuzz::Require(total == script.totalFrames, "the frame count is not the runs' sum");
    fuzz::Require(total <= kYearOfFrames, "more frames than the parser allows");

    // Written out again, the runs read back the same.
    std::string again;
    for (const InputRun& run : script.runs) {
        char line[48];
        std::snprintf(line, sizeof line, "%lld 0x%x\n", static_cast<long long>(run.frames),
                      static_cast<unsigned>(run.bits));
        again += line;
    }
    ReplayScript reread;
    fuzz::Require(ParseReplayScript(again, &reread, &error), "written runs do not parse");
    fuzz::Require(reread.runs.size() == script.runs.size() && reread.totalFrames == total,
                  "written runs read back differently");
    for (std::size_t i = 0; i < script.runs.size(); ++i) {
        fuzz::Require(reread.runs[i].frames == script.runs[i].frames &&
                          reread.runs[i].bits == script.runs[i].bits,
                      "a written run reads back differently");
    }

    // Forward through every run's first and last frame and past the end, then back to the start.
    InputCursor cursor(script);
    std::int64_t start = 0;
    for (const InputRun& run : script.runs) {
        fuzz::Require(cursor.BitsAt(start) == run.bits, "the cursor reads another run");
        fuzz::Require(cursor.BitsAt(start + run.frames - 1) == run.bits,
                      "the cursor reads another run");
        start += run.frames;
    }
    fuzz::Require(cursor.BitsAt(total) == 0, "input past the end");
    fuzz::Require(cursor.BitsAt(0) == (script.runs.empty() ? 0u : script.runs.front().bits),
                  "the cursor cannot go back");
    return 0;
}
