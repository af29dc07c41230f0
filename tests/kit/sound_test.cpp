// Sound through the kit operations: loading, what the kit's output holds, the headless record,
// and WAVE decoding.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/mixer.h"
#include "kit/core/sound/sound.h"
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
    void TearDown() override {
        EndKit();
        kit::AwaitSoundFiles(nullptr);
    }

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

// The player's sound switch mutes the whole kit output and gives it back as it is by then.
TEST_F(SoundTest, SoundSwitchMutesTheOutputAndUnmutesIt) {
    const int beep = LoadSoundFile("beep.wav", 3, -1);
    ASSERT_NE(beep, -1);
    PlaySoundHandle(beep, 1, 1);
    EXPECT_EQ(Heard(100), Level(100, 1000));
    EXPECT_TRUE(kit::SwitchSound());
    EXPECT_EQ(Heard(1000), Level(1000, 0));
    PlaySoundHandle(beep, 1, 1);
    EXPECT_EQ(Heard(1000), Level(1000, 0));
    EXPECT_FALSE(kit::SwitchSound());
    EXPECT_EQ(Heard(105), Level(105, 2000)) << "both beeps, each where it has got to";
    EXPECT_EQ(Heard(1100), Level(1100, 1000)) << "the first has ended, the second goes on";
    EXPECT_EQ(Heard(1), Level(1, 0));
    kit::SwitchSound();
    EndKit();
    ASSERT_EQ(InitKit(), 0);
    const int again = LoadSoundFile("beep.wav", 3, -1);
    PlaySoundHandle(again, 1, 1);
    EXPECT_EQ(Heard(10), Level(10, 1000)) << "a new start of the kit plays with sound";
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

// The files a backend was asked to bring after the start; it brings all but "nowhere.wav".
std::vector<std::string> asked;
bool BringLater(const char* path) {
    asked.emplace_back(path);
    return std::string(path) != "nowhere.wav";
}

// A sound file the backend brings after the start (the site's page) has its handle at once and
// its starts take their voices, heard once it has come; one that does not come, or comes
// broken, is a load failure.
TEST_F(SoundTest, ASoundBroughtLaterIsHeardOnceItHasCome) {
    asked.clear();
    kit::AwaitSoundFiles(BringLater);
    const int late = LoadSoundFile("late.wav", 3, -1);
    ASSERT_NE(late, -1);
    EXPECT_EQ(LoadSoundFile("nowhere.wav", 3, -1), -1) << "a file nobody brings fails at once";
    EXPECT_EQ(asked, (std::vector<std::string>{"late.wav", "nowhere.wav"}));
    EXPECT_EQ(PlaySoundHandle(late, 3, 1), 0);
    EXPECT_EQ(PlaySoundHandle(late, 1, 1), 0);
    const std::int16_t* samples = nullptr;
    std::size_t frames = 0;
    int channels = 0;
    EXPECT_FALSE(kit::SoundSamples(late, &samples, &frames, &channels));
    kit::DecodeHeldSounds();
    EXPECT_EQ(Heard(100), Level(100, 0));

    fixtures::WriteWave("late.wav", std::vector<std::int16_t>(2205, 700));
    int sound = -2;
    EXPECT_TRUE(kit::SoundFileArrived("late.wav", true, &sound));
    EXPECT_EQ(sound, late);
    ASSERT_TRUE(kit::SoundSamples(late, &samples, &frames, &channels));
    EXPECT_EQ(frames, 2205u);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(Heard(3000), Level(3000, 700))
        << "the loop started before it came, not the sound started to play once";
    EXPECT_EQ(PlaySoundHandle(late, 1, 1), 0);
    ASSERT_EQ(headless::SoundCalls().size(), 3u);
    EXPECT_EQ(headless::SoundCalls()[2].voice, 2) << "the starts before it came took 0 and 1";
    EXPECT_TRUE(kit::SoundFileArrived("late.wav", true, &sound));
    EXPECT_EQ(sound, -1) << "nothing waits for it any more";

    const struct {
        const char* what;
        bool whole;
        std::vector<std::uint8_t> bytes;
    } failures[] = {
        {"did not arrive", false, {}},
        {"arrived empty", true, {}},
        {"arrived damaged", true, {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const auto& failure : failures) {
        std::remove("broken.wav");
        const int broken = LoadSoundFile("broken.wav", 3, -1);
        ASSERT_NE(broken, -1) << failure.what;
        if (failure.whole) {
            fixtures::WriteBytes("broken.wav", failure.bytes);
        }
        EXPECT_FALSE(kit::SoundFileArrived("broken.wav", failure.whole, &sound)) << failure.what;
        EXPECT_EQ(sound, -1) << failure.what;
    }

    std::remove("ended.wav");
    ASSERT_NE(LoadSoundFile("ended.wav", 3, -1), -1);
    EndKit();
    fixtures::WriteWave("ended.wav", std::vector<std::int16_t>(10, 1));
    EXPECT_TRUE(kit::SoundFileArrived("ended.wav", true, &sound)) << "the kit ended meanwhile";
    EXPECT_EQ(sound, -1);
    ASSERT_EQ(InitKit(), 0);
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
