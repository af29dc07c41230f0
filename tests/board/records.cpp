// Golden records and forgeries, made with the game's own code.
#include "tests/board/records.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/replay_round.h"
#include "assets/sound_table.h"
#include "tests/support/fixtures.h"

namespace boardtest {

Bytes GoldenRecord(const std::string& name) {
    return fixtures::ReadBytes(std::string(BRAKKA_REPLAYS_DIR) + "/" + name + ".rep");
}

RoundReplay Decoded(const Bytes& bytes) {
    RoundReplay replay;
    std::string why;
    DecodeReplay(bytes.data(), bytes.size(), &replay, &why);
    return replay;
}

// Recomputes the 32-bit FNV-1a hash over all but the last four bytes and stores it there, lowest
// byte first: 0x12345678 becomes 78 56 34 12. An edited record then carries a matching hash again.
// Needs at least four bytes.
Bytes Resealed(Bytes bytes) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    for (int i = 0; i < 4; ++i) {
        bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(hash >> (8 * i));
    }
    return bytes;
}

RoundReplay Replayed(RoundReplay replay) {
    // Played with nothing to hear, as a check plays it.
    soundEnabled = false;
    // Gives every index up to CrashSound an entry, so looking up a sound stays inside the table.
    SoundTable.assign(CrashSound + 1, -1);
    replay.checks.clear();  // with none to compare, the round plays to its end
    ReplayRound round(replay);
    round.Begin();
    std::vector<std::uint16_t> checks;
    while (round.Step() == ReplayRound::State::Playing) {
        if (round.Frame() % kFramesPerCheck == 0) {
            checks.push_back(
                RoundCheck(round.Craft(), round.Field(), round.Missiles(), round.Scores()));
        }
    }
    // The loop ends before its body sees the last frame. If checks fell every 10 frames and the
    // round ended at 30, the loop would take 10 and 20, and this takes 30.
    if (round.Frame() % kFramesPerCheck == 0) {
        checks.push_back(
            RoundCheck(round.Craft(), round.Field(), round.Missiles(), round.Scores()));
    }
    replay.checks = checks;
    replay.frames = round.Frame();
    replay.claimedScore = round.Scores().score;
    return replay;
}

// The changed high score is put in before the replay, so checks, frame count and claimed score all
// come from a round that started with it.
Bytes Variant(const std::string& golden, int highScore) {
    RoundReplay replay = Decoded(GoldenRecord(golden));
    replay.start.highScore = highScore;
    return EncodeReplay(Replayed(replay));
}

std::string VerifyLine(const Bytes& bytes) {
    static int count = 0;
    // The counter gives each call in this process a file of its own.
    const std::string path = "verify-" + std::to_string(count++) + ".rep";
    fixtures::WriteBytes(path, bytes);
    std::istringstream said(
        fixtures::CommandOutput(std::string(BRAKKA_REPLAY_PROGRAM) + " --verify " + path));
    std::string line;
    while (std::getline(said, line)) {
        // rfind with position 0 matches only at the start of the line. The first verdict decides;
        // a refusal is returned whole, with its reason.
        if (line.rfind("refused: ", 0) == 0 || line.rfind("not proved: ", 0) == 0) {
            return line;
        }
        if (line.rfind("proved: ", 0) == 0) {
            return "proved";
        }
    }
    return "no verdict";
}

}  // namespace boardtest
