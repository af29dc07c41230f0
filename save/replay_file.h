// A replay: one round, from what it starts from to the frame its craft is wrecked, as a small
// file or link that anyone can play back and check.
//
// Bytes, numbers little-endian, "varint" an unsigned LEB128 of at most 10 bytes:
//   "BVRP", format version (1 byte), rules identity (4),
//   build name length (1) and that many printable ASCII bytes,
//   seed (varint), draws since the seed (varint), terrain countdown (1), terrain flags (1),
//   high score at the round's start (4, signed), claimed score (4, signed),
//   frames (varint), input runs (varint count, then a byte each: the change of input in its
//   top 3 bits, 0..4 one bit flips and 5 a byte of all five follows, the length less one in its
//   low 5, 31 for a varint of the length less 32 after it),
//   one 16-bit check of the play records for every whole 60 frames, and a 32-bit FNV-1a of
//   every byte before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "save/terrain_state.h"

// The input bits a round reads: down, left, right, up, bomb.
constexpr std::uint32_t kRoundInputBits = 0x1f;
// A check of the play records is taken after every this many frames.
constexpr std::int64_t kFramesPerCheck = 60;
// Six hours of play in one round: far past any real one, far below an overflow.
constexpr std::int64_t kMaxReplayFrames = 60LL * 60 * 60 * 6;
// A round that starts after this many draws would take too long to reach; a run of days
// without a break draws fewer.
constexpr std::uint64_t kMaxRandomDraws = 1ULL << 28;
// Larger than any replay of kMaxReplayFrames can be.
constexpr std::size_t kMaxReplayBytes = 4u << 20;

struct HeldInput {
    std::int64_t frames;  // at least 1
    std::uint32_t bits;   // within kRoundInputBits
};

// Where the round began: the random generator, the terrain generator and the high score shown.
struct RoundStart {
    std::uint32_t seed = 0;
    std::uint64_t randomDraws = 0;
    TerrainState terrain;
    std::int32_t highScore = 0;
};

struct RoundReplay {
    std::uint32_t rules = 0;
    std::string build;
    RoundStart start;
    std::int32_t claimedScore = 0;
    std::int64_t frames = 0;
    std::vector<HeldInput> runs;
    std::vector<std::uint16_t> checks;  // frames / kFramesPerCheck of them
};

// The identity of the rules a round plays by; a replay made by other rules is refused.
std::uint32_t RulesIdentity();
// This build's version and platform, as a replay names what it was played on.
std::string BuildName();

std::vector<std::uint8_t> EncodeReplay(const RoundReplay& replay);
// False with *why one line for the player when the bytes are not a whole, sound replay of
// these rules. Every field is checked before it is used.
bool DecodeReplay(const std::uint8_t* bytes, std::size_t size, RoundReplay* replay,
                  std::string* why);

// The replay as a link's fragment, "replay=" and the bytes in unpadded base64url.
std::string ReplayFragment(const std::vector<std::uint8_t>& bytes);
// The bytes from a link, a fragment or the fragment's value; false with *why when it holds
// none or they are not base64url.
bool BytesFromReplayLink(const std::string& link, std::vector<std::uint8_t>* bytes,
                         std::string* why);

// The kept record of the best round, beside the high-score file.
constexpr const char* kKeptReplayFile = "vorn.rep";
// A replay file's bytes; false with *why when it cannot be read or is larger than a replay.
bool ReadReplayFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* why);
// Replaces the kept record whole, or leaves the old one; 0, or -1 when it was not replaced.
int KeepReplay(const std::vector<std::uint8_t>& bytes);
