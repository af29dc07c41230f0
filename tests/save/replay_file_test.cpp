// Replay files and links: what a round writes reads back the same, and anything damaged, cut,
// oversized or foreign is refused with a reason, field by field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "save/replay_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sample keeps the rules the decoder checks: frames is the sum of the run lengths, and there
// is one check for each full kFramesPerCheck frames. The refusal cases below each start from it,
// so it must stay valid itself.
RoundReplay SampleReplay() {
    RoundReplay replay;
    replay.rules = RulesIdentity();
    replay.build = BuildName();
    replay.start.seed = 10;
    replay.start.randomDraws = 123456;
    replay.start.terrain = TerrainState{7, true, true};
    replay.start.highScore = 40;
    replay.claimedScore = 50;
    // Three minutes of a busy player: a key pressed or let go every 20 frames, now and then
    // two at once, and a few long holds.
    std::uint32_t bits = 0;
    for (int i = 0; i < 540; ++i) {
        // XOR turns a key over, so neighbouring runs always differ. Every ninth step turns bits 3
        // and 4 together, the others a single bit: the first three runs hold 0x18, 0x1A and 0x1E.
        bits ^= i % 9 == 0 ? 0x18u : 1u << (i % 5);
        // Six runs last 400 frames and 534 last 20, which makes 2400 + 10680 = 13080 frames.
        replay.runs.push_back(HeldInput{i % 100 == 0 ? 400 : 20, bits});
        replay.frames += replay.runs.back().frames;
    }
    for (std::int64_t i = 0; i < replay.frames / kFramesPerCheck; ++i) {
        replay.checks.push_back(static_cast<std::uint16_t>(i * 7919));
    }
    return replay;
}

// The bytes with their closing sum made right again, as a forger or another build would.
Bytes Resealed(Bytes bytes) {
    // The sum fills the last four bytes, low byte first, and covers everything before them. The
    // input must hold at least four bytes, or the subtraction wraps round.
    bytes.resize(bytes.size() - 4);
    std::uint32_t hash = 0x811c9dc5u;
    for (std::uint8_t byte : bytes) {
        // This is 32-bit FNV-1a, and the unsigned product is meant to wrap. It has to match the
        // encoder's sum, or the cases that use it would be refused for the sum and not for the
        // field they change.
        hash = (hash ^ byte) * 0x01000193u;
    }
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(hash >> (8 * i)));
    }
    return bytes;
}

std::string Refusal(const Bytes& bytes) {
    RoundReplay replay;
    std::string why;
    // A fresh replay each time keeps one attempt from affecting the next. If the decoder accepts
    // the bytes, this check fails but the function still returns whatever reason it has.
    EXPECT_FALSE(DecodeReplay(bytes.data(), bytes.size(), &replay, &why));
    return why;
}

TEST(ReplayFileTest, ARoundReadsBackAsItWasWrittenWithinItsBudget) {
    const RoundReplay replay = SampleReplay();
    const Bytes bytes = EncodeReplay(replay);
    EXPECT_LE(bytes.size(), 2048u) << "a three-minute round";
    // This limit is the tighter one. The address and "replay=" take 35 characters, leaving 1965,
    // and at four characters for three bytes that holds 1473 bytes.
    EXPECT_LE(("https://example.org/brakka/#" + ReplayFragment(bytes)).size(), 2000u);

    RoundReplay got;
    std::string why;
    ASSERT_TRUE(DecodeReplay(bytes.data(), bytes.size(), &got, &why)) << why;
    EXPECT_EQ(got.build, replay.build);
    EXPECT_EQ(got.start.seed, 10u);
    EXPECT_EQ(got.start.randomDraws, 123456u);
    EXPECT_EQ(got.start.terrain.columnCountdown, 7);
    EXPECT_TRUE(got.start.terrain.flatPhase);
    EXPECT_TRUE(got.start.terrain.countdownStarted);
    EXPECT_EQ(got.start.highScore, 40);
    EXPECT_EQ(got.claimedScore, 50);
    EXPECT_EQ(got.frames, replay.frames);
    // The sizes must agree before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(got.runs.size(), replay.runs.size());
    for (std::size_t i = 0; i < got.runs.size(); ++i) {
        EXPECT_EQ(got.runs[i].frames, replay.runs[i].frames);
        EXPECT_EQ(got.runs[i].bits, replay.runs[i].bits);
    }
    EXPECT_EQ(got.checks, replay.checks);
}

TEST(ReplayFileTest, EveryCutAndEveryDamagedByteIsRefused) {
    const Bytes bytes = EncodeReplay(SampleReplay());
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        EXPECT_FALSE(Refusal(Bytes(bytes.begin(), bytes.begin() + size)).empty()) << size;
    }
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        Bytes damaged = bytes;
        // One bit changes in each byte in turn, the closing sum included. Each hash step maps
        // different values to different values, so a single changed byte cannot leave the sum as
        // it was.
        damaged[at] ^= 0x20;
        EXPECT_FALSE(Refusal(damaged).empty()) << "byte " << at;
    }
    Bytes longer = bytes;
    longer.push_back(0);
    EXPECT_NE(Refusal(longer).find("check sum"), std::string::npos);
}

TEST(ReplayFileTest, EachFieldOutOfRangeIsRefusedByName) {
    const RoundReplay good = SampleReplay();
    // Each change goes through EncodeReplay, which writes the bad value under a matching sum. The
    // refusal then has to come from the decoder's check of that field, and the reason must name
    // it.
    struct Case {
        const char* what;
        std::function<void(RoundReplay&)> change;
        const char* reason;
    } cases[] = {
        {"other rules",
         [](RoundReplay& r) {
             r.rules ^= 1;
             r.build = "0.9.0 windows";
         },
         "played on Brakka Vornathrix 0.9.0 windows"},
        {"empty build name", [](RoundReplay& r) { r.build = ""; }, "build name"},
        {"build name not text", [](RoundReplay& r) { r.build = "a\nb"; }, "build name"},
        {"too many draws", [](RoundReplay& r) { r.start.randomDraws = kMaxRandomDraws + 1; },
         "random draws"},
        {"countdown past 10", [](RoundReplay& r) { r.start.terrain.columnCountdown = 11; },
         "terrain"},
        {"flat before the first column",
         [](RoundReplay& r) {
             r.start.terrain = TerrainState{0, true, false};
         },
         "terrain"},
        {"odd score", [](RoundReplay& r) { r.claimedScore = 55; }, "claimed score"},
        {"negative score", [](RoundReplay& r) { r.claimedScore = -10; }, "claimed score"},
        {"runs short of the frames", [](RoundReplay& r) { r.frames += 1; }, "shorter"},
        {"runs past the frames", [](RoundReplay& r) { r.frames -= 1; }, "longer"},
        {"no frames",
         [](RoundReplay& r) {
             // Runs and checks are cleared too, so that the zero frame count is the fault found
             // and not leftover runs.
             r.frames = 0;
             r.runs.clear();
             r.checks.clear();
         },
         "no frames"},
        {"too many frames",
         [](RoundReplay& r) {
             // One run covers all the frames, so runs and count agree and only the limit is
             // broken.
             r.runs = {HeldInput{kMaxReplayFrames + 1, 0}};
             r.frames = kMaxReplayFrames + 1;
         },
         "frames is out of range"},
        {"a check missing", [](RoundReplay& r) { r.checks.pop_back(); }, "cut short in its checks"},
        {"a check too many", [](RoundReplay& r) { r.checks.push_back(1); }, "past its checks"},
    };
    for (const Case& c : cases) {
        RoundReplay changed = good;
        c.change(changed);
        EXPECT_NE(Refusal(EncodeReplay(changed)).find(c.reason), std::string::npos) << c.what;
    }
    // Fields the writer cannot put wrong, put wrong by hand.
    Bytes bytes = EncodeReplay(good);
    bytes[4] = 2;
    EXPECT_NE(Refusal(Resealed(bytes)).find("format 2"), std::string::npos);
    bytes = EncodeReplay(good);
    // The sum is left wrong here on purpose: the opening bytes must be judged before it.
    bytes[0] = 'X';
    EXPECT_NE(Refusal(bytes).find("not a Brakka Vornathrix replay"), std::string::npos);
    // The offset adds four opening bytes and the format, four of rules, the name's length and
    // text, one byte for seed 10, three for 123456 draws and one for the countdown. Changing those
    // sample values can move it.
    const std::size_t flags = 5 + 4 + 1 + good.build.size() + 1 + 3 + 1;
    bytes = EncodeReplay(good);
    // 0x83 sets bit 7 beside the two low bits.
    bytes[flags] = 0x83;
    EXPECT_NE(Refusal(Resealed(bytes)).find("terrain"), std::string::npos);
    // These zeros lack the opening bytes as well, so the size has to be checked first.
    Bytes huge(kMaxReplayBytes + 1, 0);
    EXPECT_NE(Refusal(huge).find("too large"), std::string::npos);
}

TEST(ReplayFileTest, LinksCarryTheBytesAndBadOnesAreRefused) {
    const Bytes bytes = EncodeReplay(SampleReplay());
    const std::string fragment = ReplayFragment(bytes);
    ASSERT_EQ(fragment.rfind("replay=", 0), 0u);
    // The search starts at 7, past "replay=", and the allowed set leaves out "=", so padding fails
    // too.
    EXPECT_EQ(fragment.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", 7),
              std::string::npos);
    for (const std::string& link :
         {fragment, "#" + fragment, "https://example.org/brakka/?x=1#" + fragment,
          fragment.substr(7), "#" + fragment + "&from=chat"}) {
        Bytes got;
        std::string why;
        EXPECT_TRUE(BytesFromReplayLink(link, &got, &why)) << why;
        EXPECT_EQ(got, bytes) << link.substr(0, 40);
    }
    // Each length of tail decodes to its own bytes.
    for (std::size_t size = 1; size <= 4; ++size) {
        // One to four bytes become 2, 3, 4 and 6 characters, which covers each way a group can
        // end. Such pieces are no replays, yet the link decoder accepts them.
        const Bytes part(bytes.begin(), bytes.begin() + size);
        Bytes got;
        std::string why;
        EXPECT_TRUE(BytesFromReplayLink(ReplayFragment(part), &got, &why));
        EXPECT_EQ(got, part);
    }
    // Padding and spaces are refused, not skipped. The last link would decode to one and a half
    // times kMaxReplayBytes.
    struct Bad {
        std::string link;
        const char* reason;
    } bad[] = {
        {"#replay=", "holds no replay"},
        {"#replay=QlZSUA==", "characters"},
        {"#replay=QlZS UA", "characters"},
        {"#replay=" + std::string(kMaxReplayBytes * 2, 'A'), "too long"},
    };
    for (const Bad& b : bad) {
        Bytes got;
        std::string why;
        EXPECT_FALSE(BytesFromReplayLink(b.link, &got, &why));
        EXPECT_NE(why.find(b.reason), std::string::npos) << b.link.substr(0, 20) << ": " << why;
    }
    // A link cut short in a chat decodes, and the replay then says it is cut.
    Bytes got;
    std::string why;
    // Decoding a link vouches only for its text, so a caller must still pass the bytes to
    // DecodeReplay.
    ASSERT_TRUE(BytesFromReplayLink(fragment.substr(0, fragment.size() / 2), &got, &why));
    EXPECT_FALSE(Refusal(got).empty());
}

}  // namespace
