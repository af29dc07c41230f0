// Sound loading and the voice rules: the next voice in turn, cut-off restarts, stops.
#include <gtest/gtest.h>

#include "kit/core/sound.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"

namespace {

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        ASSERT_EQ(InitKit(), 0);
        fixtures::WriteWave("beep.wav", std::vector<std::int16_t>(2205, 1000));
    }
    void TearDown() override { EndKit(); }

    static std::vector<int> VoicesStarted() {
        std::vector<int> voices;
        for (const auto& call : headless::SoundCalls()) {
            if (call.kind == headless::SoundCall::Play) {
                voices.push_back(call.voice);
            }
        }
        return voices;
    }

    fixtures::ScratchDir dir;
};

TEST_F(SoundTest, EveryStartTakesTheNextVoiceInTurn) {
    const int beep = LoadSoundFile("beep.wav", 3, -1);
    ASSERT_NE(beep, -1);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(PlaySoundHandle(beep, 1, 1), 0);
    }
    // The fourth start takes the voice of the first again, cutting it off.
    EXPECT_EQ(VoicesStarted(), (std::vector<int>{0, 1, 2, 0, 1}));
}

TEST_F(SoundTest, VoiceCountIsClampedToOneThroughTen) {
    struct Case {
        int requested;
        int cycle;
    } cases[] = {{1, 1}, {3, 3}, {10, 10}, {25, 10}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        headless::Configure(headless::Options{});
        const int sound = LoadSoundFile("beep.wav", c.requested, -1);
        ASSERT_NE(sound, -1);
        for (int i = 0; i <= c.cycle; ++i) {
            PlaySoundHandle(sound, 1, 1);
        }
        EXPECT_EQ(VoicesStarted().back(), 0) << c.requested << " voices";
        EXPECT_EQ(VoicesStarted()[static_cast<std::size_t>(c.cycle) - 1], c.cycle - 1);
    }
}

TEST_F(SoundTest, LoopsAndStopsReachTheBackend) {
    const int beep = LoadSoundFile("beep.wav", 3, -1);
    EXPECT_EQ(PlaySoundHandle(beep, 3, 1), 0);
    EXPECT_EQ(StopSoundHandle(beep), 0);
    const auto& calls = headless::SoundCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].playMode, 3);
    EXPECT_EQ(calls[1].kind, headless::SoundCall::Stop);
    EXPECT_EQ(PlaySoundHandle(beep + 1, 1, 1), -1);
    EXPECT_EQ(PlaySoundHandle(-1, 1, 1), -1);
    EXPECT_EQ(StopSoundHandle(beep + 1), -1);
}

TEST_F(SoundTest, SilentSoundSystemLoadsNothing) {
    EndKit();
    headless::Options options;
    options.soundRunning = false;
    headless::Configure(options);
    InitKit();
    EXPECT_EQ(LoadSoundFile("beep.wav", 3, -1), -1);
}

std::vector<std::uint8_t> Header(std::uint16_t format, std::uint16_t channels, std::uint16_t bits,
                                 std::uint32_t dataBytes, std::size_t actualData) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0,   0,   0,  0, 'W', 'A',
                                   'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    const auto put16 = [&](std::uint32_t v) {
        b.push_back(static_cast<std::uint8_t>(v));
        b.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    put16(format);
    put16(channels);
    put16(22050);
    put16(0);
    put16(0);
    put16(0);  // byte rate, unused
    put16(channels * bits / 8);
    put16(bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put16(dataBytes & 0xffff);
    put16(dataBytes >> 16);
    b.resize(b.size() + actualData, 0x80);
    return b;
}

std::vector<std::uint8_t> CutOff(std::vector<std::uint8_t> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(WaveTest, DecodesPcmAndRefusesDamage) {
    kit::Pcm pcm;
    auto eightBit = Header(1, 1, 8, 4, 4);
    eightBit[eightBit.size() - 1] = 0xff;
    ASSERT_TRUE(kit::DecodeWave(eightBit.data(), eightBit.size(), &pcm));
    EXPECT_EQ(pcm.samples, (std::vector<std::int16_t>{0, 0, 0, 127 * 256}));
    auto stereo = Header(1, 2, 16, 8, 8);
    ASSERT_TRUE(kit::DecodeWave(stereo.data(), stereo.size(), &pcm));
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.samples.size(), 4u);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } bad[] = {
        {"empty", {}},
        {"not RIFF", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"compressed", Header(2, 1, 16, 4, 4)},
        {"24-bit", Header(1, 1, 24, 6, 6)},
        {"six channels", Header(1, 6, 16, 12, 12)},
        {"data longer than the file", Header(1, 1, 16, 0x7fffffff, 16)},
        {"no samples", Header(1, 1, 16, 0, 0)},
        {"cut off in the header", CutOff(Header(1, 1, 16, 4, 4), 30)},
    };
    for (const Case& c : bad) {
        EXPECT_FALSE(kit::DecodeWave(c.bytes.data(), c.bytes.size(), &pcm)) << c.what;
    }
}

}  // namespace
