// `--verify`: what a replay earns when played, against what it claims and what vorn.dat holds.
#include "app/verify_command.h"

#include <string>
#include <vector>

#include "app/replay_round.h"
#include "save/high_score.h"
#include "save/replay_file.h"

namespace {

// Reports on one replay as text and turns the result into an exit status. The file is read and
// decoded, played through VerifyReplay, and its earned score set against its claim; the kept
// record must then also match the high score in vorn.dat. Each stage returns as soon as it fails,
// so later lines appear only when the earlier stages passed.
constexpr int kFramesPerSecond = 60;

}  // namespace

std::string RefusedLine(const std::string& why) {
    return "refused: " + why;
}

std::string NotProvedLine(const ReplayVerdict& verdict) {
    return "not proved: " + verdict.message;
}

int VerifyReplayCommand(const char* path, std::FILE* out) {
    const bool kept = path == nullptr;
    const char* file = kept ? kKeptReplayFile : path;
    std::fprintf(out, "replay: %s%s\n", file, kept ? " (the kept record)" : "");
    std::vector<std::uint8_t> bytes;
    std::string why;
    RoundReplay replay;
    // Decoding runs only after a successful read, so why holds the reason of whichever step
    // failed.
    if (!ReadReplayFile(file, &bytes, &why) ||
        !DecodeReplay(bytes.data(), bytes.size(), &replay, &why)) {
        std::fprintf(out, "%s\n", RefusedLine(why).c_str());
        return kVerifyRefused;
    }
    std::fprintf(out, "played on: Brakka Vornathrix %s, rules %08x\n", replay.build.c_str(),
                 replay.rules);
    const ReplayVerdict verdict = VerifyReplay(replay);
    // Whole seconds, rounded down: 7530 frames give 125, printed as 2:05.
    const long long seconds = verdict.frames / kFramesPerSecond;
    std::fprintf(out, "frames: %lld of %lld (%lld:%02lld at 60 a second)\n",
                 static_cast<long long>(verdict.frames), static_cast<long long>(replay.frames),
                 seconds / 60, seconds % 60);
    std::fprintf(out, "score earned: %d\nscore claimed: %d\n", verdict.earned, replay.claimedScore);
    if (!verdict.proved) {
        std::fprintf(out, "%s\n", NotProvedLine(verdict).c_str());
        return kVerifyNotProved;
    }
    std::fprintf(out, "proved: the round earns the score it claims\n");
    // A replay named by path is judged on its own claim alone.
    if (!kept) {
        return kVerifyProved;
    }
    int highScore = 0;
    if (ReadHighScore(highScore) != 0) {
        std::fprintf(out, "not proved: vorn.dat cannot be read to check the high score against\n");
        return kVerifyNotProved;
    }
    // The scores must be equal; a high score above or below the kept record's fails alike.
    if (highScore != verdict.earned) {
        std::fprintf(out, "not proved: vorn.dat's high score is %d, the kept record's %d\n",
                     highScore, verdict.earned);
        return kVerifyNotProved;
    }
    std::fprintf(out, "high score: %d in vorn.dat, proved by the kept record\n", highScore);
    return kVerifyProved;
}
