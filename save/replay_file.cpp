// Replays: the bytes of one round, read back with every field checked, and its link form.
#include "save/replay_file.h"

#include <cstdio>

#include "kit/kit.h"

#ifndef BRAKKA_VERSION
// Stands in when the build sets no version, so BuildName gives text such as "0 linux". A build
// name must not be empty: DecodeReplay refuses one of length zero.
#define BRAKKA_VERSION "0"
#endif

namespace {

// Four characters with no terminating null, so code that uses it has to give the length 4 itself.
constexpr char kMagic[4] = {'B', 'V', 'R', 'P'};
constexpr std::uint8_t kFormatVersion = 1;
// EncodeReplay cuts a longer name to this and DecodeReplay refuses one, so the length fits its
// single byte.
constexpr std::size_t kMaxBuildName = 40;
// A run is a byte: how the input changed in its top 3 bits (0..4 that one bit flips, 5 the
// whole bits follow in a byte) and its length less one in the low 5, where 31 means a varint
// of the length less 32 follows.
constexpr int kRunLengthBits = 5;
// Also the mask for the low five bits when a run is read back, so it must stay equal to (1 <<
// kRunLengthBits) - 1.
constexpr std::uint8_t kLongRun = 31;
// Doubles as the number of single-bit changes that the encoder tries. The three top bits could
// also hold 6 or 7, which the decoder refuses.
constexpr std::uint8_t kAllBitsFollow = 5;
constexpr std::int32_t kPointsPerEnemy = 10;
// The highest column countdown a replay may start from. By the rules text a draw n gives 0..n, so
// 2+U8 and 5+U5 both reach 10 at most.
constexpr std::int32_t kLongestFlatRun = 10;

// Everything a round's outcome hangs on, in words. Whoever changes how a round plays changes
// this text, and old replays are then refused by name rather than played wrong; the golden
// replays in the tests fail until it is changed.
constexpr const char* kRulesText =
    "rules 1: seed 10; MT19937 1998 seeding, draw n as high word of r*(n+1); "
    "strip 81 blocks x 632..-8 y 336; field +1 px a frame, column every 8, cull x>648; "
    "launch 1/401 per enemy, one a frame, at x+8 y-8; countdown 2+U8 first, 5+U5 later; "
    "enemy U(11-c)==0; wall 2*(U9%2) count 5+U10, y 128..336; floating U30==0 at (U3+3)*16; "
    "craft 360,200 box x 328..520 y 48..312, up 1 down 1 left 1 right 2; "
    "bomb at x+8 y+32, -1 +1 a frame, ends at y 336; missile +2 -1, gone x>600 y<48; "
    "craft box |ox-(x+20)|<20 |oy-(y+12)|<20; tiles within 7; missile meets bomb within 2; "
    "enemy 10 points; input down 1 left 2 right 4 up 8 bomb 16";

// Serves both the rules identity and the check sum that closes a replay, so a change here makes
// existing replays unreadable. The multiplication is meant to wrap at 32 bits.
std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t hash = 0x811c9dc5u;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x01000193u;
    }
    return hash;
}

// Writes seven bits at a time, lowest first, with the top bit set while more follow: 300 becomes
// AC 02. Zero still takes one byte, as the reader needs at least one.
void PutVarint(std::vector<std::uint8_t>* out, std::uint64_t value) {
    while (value >= 0x80) {
        out->push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out->push_back(static_cast<std::uint8_t>(value));
}

// The count may be at most 4, since a shift of 32 or more on a 32-bit value is undefined.
void PutLittle(std::vector<std::uint8_t>* out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Reads the fields in order; the first that fails leaves its reason and every later read fails.
class Reader {
  public:
    // Keeps pointers into the caller's bytes and copies nothing, so the bytes must outlive the
    // reader.
    Reader(const std::uint8_t* bytes, std::size_t size) : p_(bytes), end_(bytes + size) {}

    // Returns false so that a read can fail in one statement. An empty reason is what marks a
    // reader as still good, so the text given must not be empty.
    bool Fail(const std::string& why) {
        if (why_.empty()) {
            why_ = why;
        }
        return false;
    }
    const std::string& Why() const { return why_; }
    std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }

    bool Bytes(std::size_t count, const std::uint8_t** at, const char* what) {
        if (!why_.empty()) {
            return false;
        }
        // Compares with what is left before the pointer moves, so p_ cannot pass end_. A count of
        // zero succeeds even at the end, which a replay too short for any check relies on.
        if (Left() < count) {
            return Fail(std::string("the replay is cut short in its ") + what);
        }
        *at = p_;
        p_ += count;
        return true;
    }

    // Leaves *value as it was on failure. The count may be at most 4 for the shift to stay within
    // 32 bits.
    bool Little(int count, std::uint32_t* value, const char* what) {
        const std::uint8_t* at = nullptr;
        if (!Bytes(static_cast<std::size_t>(count), &at, what)) {
            return false;
        }
        *value = 0;
        for (int i = 0; i < count; ++i) {
            *value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
        }
        return true;
    }

    // The limit is inclusive, and *value is set only on success. Bytes read before a failure stay
    // consumed, which does no harm because the recorded reason stops later reads.
    bool Varint(std::uint64_t limit, std::uint64_t* value, const char* what) {
        if (!why_.empty()) {
            return false;
        }
        std::uint64_t result = 0;
        // Ten passes, with shifts 0, 7 and so on up to 63. A tenth byte that still asks for
        // another ends the loop and is reported as not a number.
        for (int shift = 0; shift < 64; shift += 7) {
            if (p_ == end_) {
                return Fail(std::string("the replay is cut short in its ") + what);
            }
            const std::uint8_t byte = *p_++;
            const std::uint64_t part = byte & 0x7fu;
            // The tenth byte holds the top bit alone; anything more would overflow.
            if (shift == 63 && part > 1) {
                break;
            }
            result |= part << shift;
            if ((byte & 0x80u) == 0) {
                if (result > limit) {
                    return Fail(std::string("the replay's ") + what + " is out of range");
                }
                *value = result;
                return true;
            }
        }
        return Fail(std::string("the replay's ") + what + " is not a number");
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::string why_;
};

const char* PlatformName() {
#if defined(__EMSCRIPTEN__)
    return "web";
#elif defined(_WIN32)
    return "windows";
#elif defined(__linux__)
    return "linux";
#else
    return "other";
#endif
}

// Until the countdown has started, it must be zero with no flat phase; once started, it may be
// anything from 0 to kLongestFlatRun.
bool ValidTerrain(const TerrainState& terrain) {
    if (!terrain.countdownStarted) {
        return terrain.columnCountdown == 0 && !terrain.flatPhase;
    }
    return terrain.columnCountdown >= 0 && terrain.columnCountdown <= kLongestFlatRun;
}

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kBase64Url, so the two must change together. Anything outside that alphabet gives
// -1, including '+', '/' and the padding '='.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-') {
        return 62;
    }
    if (c == '_') {
        return 63;
    }
    return -1;
}

}  // namespace

// Computed from the text's characters alone, without the terminating null, so even a changed space
// in kRulesText gives old replays a different identity.
std::uint32_t RulesIdentity() {
    const std::string text = kRulesText;
    return Fnv1a(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string BuildName() {
    return std::string(BRAKKA_VERSION) + " " + PlatformName();
}

// Writes what it is given without checking it. For DecodeReplay to accept the result, the build
// name must not be empty, the runs must add up to frames, and there must be one check for each
// whole kFramesPerCheck frames.
std::vector<std::uint8_t> EncodeReplay(const RoundReplay& replay) {
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    out.push_back(kFormatVersion);
    PutLittle(&out, replay.rules, 4);
    const std::string build = replay.build.substr(0, kMaxBuildName);
    out.push_back(static_cast<std::uint8_t>(build.size()));
    out.insert(out.end(), build.begin(), build.end());
    PutVarint(&out, replay.start.seed);
    PutVarint(&out, replay.start.randomDraws);
    out.push_back(static_cast<std::uint8_t>(replay.start.terrain.columnCountdown));
    // Bit 0 is the flat phase and bit 1 the started countdown, so the decoder can refuse any value
    // above 3.
    out.push_back(static_cast<std::uint8_t>((replay.start.terrain.flatPhase ? 1 : 0) |
                                            (replay.start.terrain.countdownStarted ? 2 : 0)));
    PutLittle(&out, static_cast<std::uint32_t>(replay.start.highScore), 4);
    PutLittle(&out, static_cast<std::uint32_t>(replay.claimedScore), 4);
    PutVarint(&out, static_cast<std::uint64_t>(replay.frames));
    PutVarint(&out, replay.runs.size());
    // Runs are stored as differences from the one before, starting from no input held.
    // DecodeReplay starts from the same zero, and the two must agree.
    std::uint32_t held = 0;
    for (const HeldInput& run : replay.runs) {
        const std::uint32_t bits = run.bits & kRoundInputBits;
        // Most changes press or let go of one key: that key's number alone says so.
        std::uint8_t change = kAllBitsFollow;
        for (std::uint8_t bit = 0; bit < kAllBitsFollow; ++bit) {
            // Holding right (4) and then right with bomb (20) differs by 16, which is 1 << 4, so
            // the change is 4. No difference, or several bits at once, matches nothing and keeps
            // kAllBitsFollow.
            if ((held ^ bits) == 1u << bit) {
                change = bit;
            }
        }
        // Needs a run of at least one frame; zero frames would turn into a huge unsigned length.
        const auto extra = static_cast<std::uint64_t>(run.frames - 1);
        // A run of 40 frames has extra 39, so it stores 31 here and the varint 8 below. A run of
        // exactly 32 stores 31 and must still be followed by a varint, of 0.
        const auto length = static_cast<std::uint8_t>(extra < kLongRun ? extra : kLongRun);
        out.push_back(static_cast<std::uint8_t>(change << kRunLengthBits | length));
        // The input byte comes before the long length, the order in which DecodeReplay takes them.
        if (change == kAllBitsFollow) {
            out.push_back(static_cast<std::uint8_t>(bits));
        }
        if (length == kLongRun) {
            PutVarint(&out, extra - kLongRun);
        }
        held = bits;
    }
    // No count is written, as the decoder works it out from the number of frames.
    for (std::uint16_t check : replay.checks) {
        PutLittle(&out, check, 2);
    }
    // Must stay last: it covers the whole of out so far, the magic and version included.
    PutLittle(&out, Fnv1a(out.data(), out.size()), 4);
    return out;
}

// Checks size, magic, format and check sum on the raw bytes, then reads the fields through a
// Reader. *replay is assigned only after everything has passed, so a refusal leaves the caller's
// replay as it was.
bool DecodeReplay(const std::uint8_t* bytes, std::size_t size, RoundReplay* replay,
                  std::string* why) {
    const auto refuse = [why](const std::string& reason) {
        *why = reason;
        return false;
    };
    if (size > kMaxReplayBytes) {
        return refuse("the file is too large to be a replay");
    }
    if (size < 4 || std::string(bytes, bytes + 4) != std::string(kMagic, 4)) {
        return refuse("the file is not a Brakka Vornathrix replay");
    }
    // Nine bytes are the magic, the version and the check sum. The test makes bytes[4] readable
    // and keeps the later size - 9 from wrapping below zero.
    if (size < 9) {
        return refuse("the replay is cut short in its heading");
    }
    // Comes before the check sum so that a replay of another format is named as such and not
    // reported as damaged.
    if (bytes[4] != kFormatVersion) {
        return refuse("the replay is of format " + std::to_string(bytes[4]) +
                      "; this game reads format " + std::to_string(kFormatVersion));
    }
    // Damage anywhere shows here first, before any field is believed.
    if (size < 13 ||
        Fnv1a(bytes, size - 4) != (static_cast<std::uint32_t>(bytes[size - 4]) |
                                   static_cast<std::uint32_t>(bytes[size - 3]) << 8 |
                                   static_cast<std::uint32_t>(bytes[size - 2]) << 16 |
                                   static_cast<std::uint32_t>(bytes[size - 1]) << 24)) {
        return refuse("the replay is damaged or cut short: its check sum does not match");
    }
    // Skips the magic and version in front and leaves off the four check sum bytes at the end, so
    // Left() counts field bytes alone.
    Reader in(bytes + 5, size - 9);
    RoundReplay got;
    std::uint32_t value = 0;
    const std::uint8_t* at = nullptr;
    // The result can be ignored here because a failure stays in the reader, makes later reads fail
    // and is reported at the end.
    in.Little(4, &got.rules, "rules");
    std::size_t nameLength = 0;
    if (in.Bytes(1, &at, "build name")) {
        nameLength = at[0];
        if (nameLength == 0 || nameLength > kMaxBuildName) {
            in.Fail("the replay's build name has a wrong length");
        }
    }
    if (in.Bytes(nameLength, &at, "build name")) {
        got.build.assign(at, at + nameLength);
        for (char c : got.build) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first test; where
            // it is unsigned, they fail the second.
            if (c < 0x20 || c > 0x7e) {
                in.Fail("the replay's build name is not plain text");
            }
        }
    }
    // Waits until the build name has been read and found printable, because the message quotes it,
    // but comes before the fields whose meaning depends on the rules.
    if (in.Why().empty() && got.rules != RulesIdentity()) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the replay was played on Brakka Vornathrix %s, rules %08x; this is %s, "
                      "rules %08x",
                      got.build.c_str(), got.rules, BuildName().c_str(), RulesIdentity());
        return refuse(text);
    }
    std::uint64_t number = 0;
    if (in.Varint(0xffffffffu, &number, "seed")) {
        got.start.seed = static_cast<std::uint32_t>(number);
    }
    if (in.Varint(kMaxRandomDraws, &number, "count of random draws")) {
        got.start.randomDraws = number;
    }
    if (in.Bytes(2, &at, "terrain")) {
        got.start.terrain.columnCountdown = at[0];
        got.start.terrain.flatPhase = (at[1] & 1) != 0;
        got.start.terrain.countdownStarted = (at[1] & 2) != 0;
        if (at[1] > 3 || !ValidTerrain(got.start.terrain)) {
            in.Fail("the replay's terrain is not one the game can be in");
        }
    }
    if (in.Little(4, &value, "high score")) {
        got.start.highScore = static_cast<std::int32_t>(value);
    }
    if (in.Little(4, &value, "claimed score")) {
        got.claimedScore = static_cast<std::int32_t>(value);
        // A score of 30 passes and 35 does not. Values from 0x80000000 up arrive here as negative
        // numbers.
        if (got.claimedScore < 0 || got.claimedScore % kPointsPerEnemy != 0) {
            in.Fail("the replay's claimed score is not one a round can earn");
        }
    }
    if (in.Varint(kMaxReplayFrames, &number, "count of frames")) {
        got.frames = static_cast<std::int64_t>(number);
        if (got.frames == 0) {
            in.Fail("the replay has no frames");
        }
    }
    // Each run takes a byte at least, so the count is held to what is left before anything is
    // kept.
    if (in.Varint(in.Left(), &number, "count of input runs")) {
        got.runs.reserve(static_cast<std::size_t>(number));
        std::int64_t total = 0;
        std::uint32_t held = 0;
        for (std::uint64_t i = 0; i < number && in.Why().empty(); ++i) {
            if (!in.Bytes(1, &at, "input runs")) {
                break;
            }
            const int change = at[0] >> kRunLengthBits;
            std::uint64_t extra = at[0] & kLongRun;
            // Flips one bit of the input held so far, undoing what the encoder's exclusive or
            // found. The other form, below, replaces the whole input.
            if (change < kAllBitsFollow) {
                held ^= 1u << change;
            } else if (change > kAllBitsFollow) {
                in.Fail("the replay's input runs hold a change no input makes");
            } else if (in.Bytes(1, &at, "input runs")) {
                held = at[0];
                if (held > kRoundInputBits) {
                    in.Fail("the replay's input runs hold bits no input sets");
                }
            }
            std::uint64_t longer = 0;
            // Limiting the varint to kMaxReplayFrames keeps extra near 1.3 million, so neither the
            // sum nor the conversion to a signed count can overflow.
            if (extra == kLongRun && in.Varint(kMaxReplayFrames, &longer, "input runs")) {
                extra += longer;
            }
            // Leaves before a run with a bad change or a missing byte is stored.
            if (!in.Why().empty()) {
                break;
            }
            const auto frames = static_cast<std::int64_t>(extra) + 1;
            // Compares with the frames still unclaimed, so total cannot go past got.frames.
            if (frames > got.frames - total) {
                in.Fail("the replay's input runs are longer than its frames");
                break;
            }
            total += frames;
            got.runs.push_back(HeldInput{frames, held});
        }
        if (in.Why().empty() && total != got.frames) {
            in.Fail("the replay's input runs are shorter than its frames");
        }
    }
    // Whole periods count: 150 frames give 2 checks, or 4 bytes. If the frame count failed to
    // read, got.frames is still zero.
    const auto checks = static_cast<std::size_t>(got.frames / kFramesPerCheck);
    // The length must match exactly, so stray bytes between the checks and the check sum are
    // refused too.
    if (in.Why().empty() && in.Left() != 2 * checks) {
        in.Fail(in.Left() < 2 * checks ? "the replay is cut short in its checks"
                                       : "the replay has bytes past its checks");
    }
    if (in.Bytes(2 * checks, &at, "checks")) {
        got.checks.resize(checks);
        for (std::size_t i = 0; i < checks; ++i) {
            got.checks[i] = static_cast<std::uint16_t>(at[2 * i] | at[2 * i + 1] << 8);
        }
    }
    // The common way out for field failures; the reason given is that of the first.
    if (!in.Why().empty()) {
        return refuse(in.Why());
    }
    *replay = std::move(got);
    return true;
}

// Takes six bits at a time from the top of the buffer. The magic's first three bytes, 42 56 52,
// become "QlZS", so an encoded replay's fragment begins "replay=QlZS".
std::string ReplayFragment(const std::vector<std::uint8_t>& bytes) {
    std::string text = "replay=";
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t byte : bytes) {
        buffer = buffer << 8 | byte;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            text += kBase64Url[(buffer >> bits) & 0x3fu];
        }
    }
    // Two or four bits remain when the size is not a multiple of three; zeros fill them up to a
    // digit. The single byte 42 gives "Qg".
    if (bits > 0) {
        text += kBase64Url[(buffer << (6 - bits)) & 0x3fu];
    }
    return text;
}

bool BytesFromReplayLink(const std::string& link, std::vector<std::uint8_t>* bytes,
                         std::string* why) {
    const std::string key = "replay=";
    const std::size_t found = link.find(key);
    // Without the key, the whole text is taken as the value, which lets a player paste the bare
    // digits.
    const std::string value = found == std::string::npos ? link : link.substr(found + key.size());
    if (value.empty()) {
        *why = "the link holds no replay";
        return false;
    }
    // Four digits carry three bytes. The added one rounds up, so a replay of exactly
    // kMaxReplayBytes still fits.
    if (value.size() > (kMaxReplayBytes / 3 + 1) * 4) {
        *why = "the link is too long to be a replay";
        return false;
    }
    std::vector<std::uint8_t> out;
    out.reserve(value.size() * 3 / 4);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : value) {
        // A link pasted from a chat may carry a line break or a stray parameter after it.
        if (c == '&') {
            break;
        }
        const int digit = Base64Value(c);
        if (digit < 0) {
            *why = "the link's replay is damaged: it holds characters a replay link never has";
            return false;
        }
        // Fewer than eight bits are left over between digits, so 24 bits are ample and the mask
        // just drops those already written out.
        buffer = (buffer << 6 | static_cast<std::uint32_t>(digit)) & 0xffffffu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    *bytes = std::move(out);
    return true;
}

bool ReadReplayFile(const char* path, std::vector<std::uint8_t>* bytes, std::string* why) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *why = std::string(path) + ": cannot be opened";
        return false;
    }
    std::vector<std::uint8_t> out;
    std::uint8_t chunk[4096];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(chunk, 1, sizeof chunk, file);
        out.insert(out.end(), chunk, chunk + got);
        // Tested after each chunk, so memory stays within the limit plus one chunk however large
        // the file is.
        if (out.size() > kMaxReplayBytes) {
            *why = std::string(path) + ": too large to be a replay";
            ok = false;
            break;
        }
        // A short read means the end or an error, and ferror tells which. A file of an exact
        // multiple of 4096 bytes ends with one more read, of nothing.
        if (got < sizeof chunk) {
            if (std::ferror(file) != 0) {
                *why = std::string(path) + ": cannot be read";
                ok = false;
            }
            break;
        }
    }
    std::fclose(file);
    // The caller's bytes change only when the whole file was read.
    if (ok) {
        *bytes = std::move(out);
    }
    return ok;
}

int KeepReplay(const std::vector<std::uint8_t>& bytes) {
    return ReplaceFileContents(kKeptReplayFile, bytes.data(), bytes.size());
}
