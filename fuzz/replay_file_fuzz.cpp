// Fuzz target: the input as a replay file and as a replay link, read, written back and played.
#include <cstdint>
#include <string>
#include <vector>

#include "app/replay_round.h"
#include "fuzz/fuzz_support.h"
#include "save/replay_file.h"

namespace {

// The run counts are compared first so that index i is valid in both lists. A replay field left
// out here could change in the round trip unnoticed.
bool SameReplay(const RoundReplay& a, const RoundReplay& b) {
    if (a.runs.size() != b.runs.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        if (a.runs[i].frames != b.runs[i].frames || a.runs[i].bits != b.runs[i].bits) {
            return false;
        }
    }
    return a.rules == b.rules && a.build == b.build && a.start.seed == b.start.seed &&
           a.start.randomDraws == b.start.randomDraws &&
           a.start.terrain.columnCountdown == b.start.terrain.columnCountdown &&
           a.start.terrain.flatPhase == b.start.terrain.flatPhase &&
           a.start.terrain.countdownStarted == b.start.terrain.countdownStarted &&
           a.start.highScore == b.start.highScore && a.claimedScore == b.claimedScore &&
           a.frames == b.frames && a.checks == b.checks;
}

void ReadAndPlay(const std::uint8_t* data, std::size_t size) {
    RoundReplay replay;
    std::string why;
    if (!DecodeReplay(data, size, &replay, &why)) {
        // The text was empty before the call, so anything in it now came from the decoder.
        fuzz::Require(!why.empty(), "a refused replay gives no reason");
        return;
    }
    // The second reading is compared by fields, not bytes, so an input that encodes the same round
    // in another way still passes.
    const std::vector<std::uint8_t> again = EncodeReplay(replay);
    RoundReplay reread;
    fuzz::Require(DecodeReplay(again.data(), again.size(), &reread, &why),
                  "a replay written back does not read");
    fuzz::Require(SameReplay(replay, reread), "a replay written back reads differently");
    const ReplayVerdict verdict = VerifyReplay(replay);
    fuzz::Require(verdict.proved == verdict.message.empty(), "a verdict without its reason");
    // A decoded replay of 0 frames fails here too, as no count fits the range.
    fuzz::Require(verdict.frames >= 1 && verdict.frames <= replay.frames,
                  "the check played frames the replay does not have");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ReadAndPlay(data, size);
    std::vector<std::uint8_t> bytes;
    std::string why;
    // The string is built from both ends of the buffer, so zero bytes stay in it. A link that
    // decodes may still hold bytes that are no replay, which ReadAndPlay accepts as long as the
    // refusal has a reason.
    if (BytesFromReplayLink(std::string(data, data + size), &bytes, &why)) {
        ReadAndPlay(bytes.data(), bytes.size());
    } else {
        fuzz::Require(!why.empty(), "a refused link gives no reason");
    }
    return 0;
}
