// Records for the board's tests: the golden ones, and forgeries made as a forger with the game
// in hand would make them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "save/replay_file.h"

namespace boardtest {

using Bytes = std::vector<std::uint8_t>;

// tests/replays/NAME.rep.
Bytes GoldenRecord(const std::string& name);
RoundReplay Decoded(const Bytes& bytes);
// The bytes with their closing check sum made right again.
Bytes Resealed(Bytes bytes);
// The round played by the game itself from replay's start with its input: the checks it takes
// and the score it earns put in, so the record proves itself.
RoundReplay Replayed(RoundReplay replay);
// The same round as the golden one, starting with another high score shown: a record of its
// own that proves itself.
Bytes Variant(const std::string& golden, int highScore);
// What `brakka-replay --verify` says of these bytes: its "refused: ..." or "not proved: ..."
// line, or "proved".
std::string VerifyLine(const Bytes& bytes);

}  // namespace boardtest
