// Sound through the kit operations: loading, what the kit's output holds, the headless record,
// and WAVE decoding.
#include <gtest/gtest.h>

#include "kit/core/mixer.h"
#include "kit/core/ops_sound.h"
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

    // The next `frames` frames of the kit's output, as a sound device would pull them.
    static std::vector<std::int16_t> Heard(std::size_t frames) {
        std::vector<std::int16_t> out(frames * kit::kMixChannels);
        kit::MixOutput(out.data(), frames);
        return out;
    }
    static std::vector<std::int16_t> Level(std::size_t frames, int value) {
        return std::vector<std::int16_t>(frames * kit::kMixChannels,
                                         static_cast<std::int16_t>(value));
    }

    fixtures::ScratchDir dir;
};

// The operations reach the mixer, which is what is heard, and the headless record shows the
// voice each start took.
TEST_F(SoundTest, StartsAndStopsAreHeardAndRecorded) {
    const int beep = LoadSoundFile("beep.wav", 3, -1);
    ASSERT_NE(beep, -1);
    EXPECT_EQ(PlaySoundHandle(beep, 3, 1), 0);
    EXPECT_EQ(PlaySoundHandle(beep, 1, 1), 0);
    EXPECT_EQ(Heard(2000), Level(2000, 2000));
    EXPECT_EQ(PlaySoundHandle(beep, 1, 1), 0);
    EXPECT_EQ(PlaySoundHandle(beep, 1, 1), 0);  // cuts off the loop: voice 0 now plays once
    EXPECT_EQ(Heard(205), Level(205, 3000)) << "the second start runs out with this buffer";
    EXPECT_EQ(Heard(2000), Level(2000, 2000));
    EXPECT_EQ(Heard(1), Level(1, 0));
    EXPECT_EQ(PlaySoundHandle(beep, 3, 1), 0);
    EXPECT_EQ(Heard(3000), Level(3000, 1000)) << "the loop runs on past the sound's end";
    EXPECT_EQ(StopSoundHandle(beep), 0);
    EXPECT_EQ(Heard(10), Level(10, 0));

    EXPECT_EQ(PlaySoundHandle(beep + 1, 1, 1), -1);
    EXPECT_EQ(PlaySoundHandle(-1, 1, 1), -1);
    EXPECT_EQ(PlaySoundHandle(beep, 2, 1), -1);
    EXPECT_EQ(StopSoundHandle(beep + 1), -1);
    const auto& calls = headless::SoundCalls();
    ASSERT_EQ(calls.size(), 6u);
    const int voices[] = {0, 1, 2, 0, 1};
    const int modes[] = {3, 1, 1, 1, 3};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(calls[i].kind, headless::SoundCall::Play);
        EXPECT_EQ(calls[i].handle, beep);
        EXPECT_EQ(calls[i].voice, voices[i]) << "start " << i + 1;
        EXPECT_EQ(calls[i].playMode, modes[i]) << "start " << i + 1;
    }
    EXPECT_EQ(calls[5].kind, headless::SoundCall::Stop);
}

// A sound of another rate is heard at the output's rate, as long as it lasts.
TEST_F(SoundTest, SoundOfAnotherRatePlaysForItsOwnLength) {
    fixtures::WriteWave("slow.wav", std::vector<std::int16_t>(1000, -300), 11025);
    const int slow = LoadSoundFile("slow.wav", 3, -1);
    ASSERT_NE(slow, -1);
    PlaySoundHandle(slow, 1, 1);
    EXPECT_EQ(Heard(2000), Level(2000, -300));
    EXPECT_EQ(Heard(1), Level(1, 0));
}

// The sound system is the kit's own mixer: it runs from InitKit to EndKit, with or without a
// sound device, and EndKit forgets every sound and what played.
TEST_F(SoundTest, SoundRunsExactlyWhileTheKitRuns) {
    const int beep = LoadSoundFile("beep.wav", 3, -1);
    PlaySoundHandle(beep, 3, 1);
    EndKit();
    EXPECT_EQ(LoadSoundFile("beep.wav", 3, -1), -1);
    EXPECT_EQ(PlaySoundHandle(beep, 1, 1), -1);
    EXPECT_EQ(StopSoundHandle(beep), -1);
    EXPECT_EQ(Heard(10), Level(10, 0));
    ASSERT_EQ(InitKit(), 0);
    EXPECT_EQ(Heard(10), Level(10, 0)) << "the loop outlived EndKit";
    EXPECT_EQ(LoadSoundFile("beep.wav", 3, -1), beep) << "handles count from the start again";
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
