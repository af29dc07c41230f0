// The game's sound as heard: the kit's mixed output on SDL's disk driver, explained sound by
// sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/core/sound/sound.h"
#include "kit/kit.h"
#include "tests/desktop/player/heard.h"
#include "tests/desktop/player/player_game.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

constexpr int kVoices = 3;  // what the game asks for each sound

const char* const kSoundFiles[] = {"vorn11.wav", "vorn12.wav", "vorn13.wav", "vorn14.wav"};
enum { kTheme, kRound, kHit, kCrash };

// The sound of a data file as the kit's mixer plays it, with the game's three voices.
bool MixerSound(const std::string& file, bool loops, heard::Sound* out) {
    kit::Pcm pcm;
    const std::vector<std::uint8_t> bytes = fixtures::ReadBytes(file);
    if (!kit::DecodeWave(bytes.data(), bytes.size(), &pcm)) {
        return false;
    }
    out->name = file;
    out->loops = loops;
    out->voices = kVoices;
    return sdlhooks::MixerSamples(pcm, &out->samples);
}

class DiskSound : public ::testing::Test {
  protected:
    void SetUp() override {
        harness::ResetProcessTables();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", folder.Path("capture.raw").c_str(), 1);
    }
    void TearDown() override {
        sdlhooks::DetachPad();
        EndKit();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Explains the capture once the kit has closed it, in the mixer's own buffers as the mix
    // clock saw them.
    heard::Explanation Listen(const std::vector<heard::Sound>& sounds) {
        const std::vector<std::int16_t> capture = heard::ReadCapture(folder.Path("capture.raw"));
        seconds = static_cast<double>(capture.size()) / channels / rate;
        buffers = sdlhooks::MixedBuffers();
        if (buffers.size() < 2) {
            return heard::Explanation{false, {}, "the mixer filled fewer than two buffers"};
        }
        bufferFrames = buffers[1].firstFrame - buffers[0].firstFrame;
        return heard::Explain(capture, channels, static_cast<int>(bufferFrames), sounds);
    }
    double Seconds(long frame) const { return static_cast<double>(frame) / rate; }

    player::GameFolder folder;
    int rate = 0;
    int channels = 0;
    double seconds = 0;
    std::vector<sdlhooks::MixedBuffer> buffers;
    long bufferFrames = 0;
};

// Three hits within the length of the sound are heard together; a fourth while all three still
// sound cuts off the one started first and starts it again from the beginning.
TEST_F(DiskSound, ThreeStartsOverlapAndAFourthRestartsTheEarliest) {
    ASSERT_EQ(SetScreenMode(640, 400, 32, 60), 0);
    ASSERT_EQ(InitKit(), 0);
    ASSERT_TRUE(sdlhooks::MixerFormat(&rate, &channels));
    sdlhooks::StartMixClock();
    const int hit = LoadSoundFile("vorn13.wav", kVoices, -1);
    ASSERT_GE(hit, 0);
    std::vector<heard::Sound> sounds(1);
    ASSERT_TRUE(MixerSound("vorn13.wav", false, &sounds[0]));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(PlaySoundHandle(hit, 1, 1), 0);
        SleepMilliseconds(50);
    }
    // The last start heard to its end: the disk driver writes at the sound's own pace, which a
    // busy machine slows, so the capture's length is the clock.
    const std::string capture = folder.Path("capture.raw");
    const long long soundBytes = static_cast<long long>(sounds[0].samples.size()) * 2;
    ASSERT_TRUE(fixtures::WaitForFileSize(
        capture,
        fixtures::FileSize(capture) + soundBytes + static_cast<long long>(rate) * channels * 2 / 5,
        10000))
        << "the hit sound was not written to its end";
    EndKit();

    const heard::Explanation heard = Listen(sounds);
    ASSERT_TRUE(heard.complete) << heard.why;
    ASSERT_EQ(heard.changes.size(), 4u);
    const long soundFrames = static_cast<long>(sounds[0].samples.size()) / channels;
    for (std::size_t i = 0; i < 4; ++i) {
        const heard::Change& c = heard.changes[i];
        std::printf("start %zu of the hit sound: voice %d at %.3f s%s\n", i + 1, c.voice,
                    Seconds(c.frame),
                    c.cutOffFrom >= 0 ? ", cutting off the voice of start 1" : "");
        EXPECT_EQ(c.kind, heard::Change::kStart);
        if (i > 0) {
            EXPECT_LT(c.frame - heard.changes[0].frame, soundFrames) << "start " << i + 1;
        }
    }
    EXPECT_EQ(heard.changes[1].cutOffFrom, -1);
    EXPECT_EQ(heard.changes[2].cutOffFrom, -1);
    EXPECT_NE(heard.changes[1].voice, heard.changes[0].voice);
    EXPECT_NE(heard.changes[2].voice, heard.changes[0].voice);
    EXPECT_NE(heard.changes[2].voice, heard.changes[1].voice);
    EXPECT_EQ(heard.changes[3].voice, heard.changes[0].voice);
    EXPECT_EQ(heard.changes[3].cutOffFrom, heard.changes[0].frame);
}

// When the game did something, by the wall clock: after the test last saw it and before it saw
// it next. A round's end writes the high-score file in the same handler, which can take a slow
// disk a good part of a second, so the time after the handler alone can be far too late.
struct Span {
    double from = 0;
    double to = 0;
};

// What the game did, as the test saw it around each frame's handler.
struct Played {
    Span start;  // the theme started
    std::vector<Span> roundStarts;
    std::vector<Span> kills;
    std::vector<Span> wrecks;
};

// The pad's input for the next frame: title for 190 frames, a round diving into the ground, 30
// frames of game over, a round climbing and bombing (which destroys an enemy before it ends),
// 30 frames of game over, then the window is closed: long enough for the theme to loop once.
void Steer(const player::ScriptedGame& game, const Played& played, int* framesInState) {
    const bool firstRound = played.roundStarts.size() == 1;
    sdlhooks::SetButton(4, false);
    sdlhooks::SetButton(0, false);
    sdlhooks::SetAxis(1, 0);
    switch (game.screenState) {
        case TitleScreen:
            sdlhooks::SetButton(4, *framesInState >= 190);
            break;
        case PlayScreen:
            sdlhooks::SetAxis(1, firstRound ? 32767 : -32768);
            sdlhooks::SetButton(0, !firstRound);
            break;
        case GameOverScreen:
            if (*framesInState >= 30) {
                if (firstRound) {
                    sdlhooks::SetButton(4, true);
                } else {
                    sdlhooks::PushWindowClose();
                }
            }
            break;
        default:
            break;
    }
}

// A whole session: title, two rounds, game over. Every buffer of the output is the mix of the
// four sounds as the game started and stopped them: the theme once, from before the first
// frame, never again and never stopped (so its samples run on in order under everything else,
// and from its end straight into its beginning);
// the round sound from each round's start to its wreck and silent on the game-over screen; the
// hit sound when the enemy is destroyed; the crash sound in the frame of each wreck.
TEST_F(DiskSound, SessionOfTwoRoundsIsHeardAsTheGamePlaysIt) {
    player::ScriptedGame game;
    std::vector<heard::Sound> sounds(4);
    bool referencesMade = false;
    Played played;
    int lastState = TitleScreen;
    int lastScore = 0;
    int framesInState = 0;
    double lastSeen = 0;
    game.afterLoad = [&] {
        sdlhooks::StartMixClock();
        lastSeen = sdlhooks::Seconds();
        referencesMade = sdlhooks::MixerFormat(&rate, &channels);
        for (int i = 0; i < 4; ++i) {
            referencesMade = referencesMade && MixerSound(kSoundFiles[i], i <= kRound, &sounds[i]);
        }
    };
    game.afterStart = [&] {
        played.start = Span{lastSeen, sdlhooks::Seconds()};
        lastSeen = played.start.to;
    };
    game.afterHandler = [&] {
        const Span now{lastSeen, sdlhooks::Seconds()};
        lastSeen = now.to;
        if (game.frames == 1) {
            sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick);
        }
        if (game.screenState == PlayScreen && lastState != PlayScreen) {
            played.roundStarts.push_back(now);
        }
        if (game.screenState == GameOverScreen && lastState == PlayScreen) {
            played.wrecks.push_back(now);
        }
        if (game.Scores().score > lastScore) {
            played.kills.push_back(now);
        }
        framesInState = game.screenState == lastState ? framesInState + 1 : 0;
        lastState = game.screenState;
        lastScore = game.Scores().score;
        Steer(game, played, &framesInState);
        if (game.frames > 2000) {
            sdlhooks::PushWindowClose();
        }
    };
    ASSERT_EQ(player::RunGame(game), 0);
    ASSERT_TRUE(referencesMade);
    ASSERT_EQ(played.roundStarts.size(), 2u);
    ASSERT_EQ(played.wrecks.size(), 2u);
    ASSERT_EQ(played.kills.size(), 1u) << "the second round was meant to destroy one enemy";

    const heard::Explanation heard = Listen(sounds);
    ASSERT_TRUE(heard.complete) << heard.why;
    std::vector<heard::Change> starts[4];
    std::vector<heard::Change> stops[4];
    for (const heard::Change& c : heard.changes) {
        (c.kind == heard::Change::kStart ? starts : stops)[c.sound].push_back(c);
        std::printf("%7.3f s  %s %s\n", Seconds(c.frame),
                    c.kind == heard::Change::kStart ? "start" : "stop ", kSoundFiles[c.sound]);
    }
    std::printf("%.2f s captured at %d Hz, %d channels\n", seconds, rate, channels);
    ASSERT_EQ(starts[kTheme].size(), 1u) << "the theme restarted";
    EXPECT_TRUE(stops[kTheme].empty()) << "the theme stopped";
    ASSERT_EQ(starts[kRound].size(), 2u);
    ASSERT_EQ(stops[kRound].size(), 2u);
    ASSERT_EQ(starts[kHit].size(), 1u);
    ASSERT_GE(starts[kCrash].size(), 2u);
    const long themeFrames = static_cast<long>(sounds[kTheme].samples.size()) / channels;
    EXPECT_GT(static_cast<long>(seconds * rate) - starts[kTheme][0].frame, themeFrames)
        << "the session ended before the theme looped";

    // The mixer's clock onto the capture: the buffers filled before the clock started come first.
    const long uncounted =
        static_cast<long>(seconds * rate + 0.5) - (buffers.back().firstFrame + bufferFrames);
    ASSERT_GE(uncounted, 0);
    // A change is heard from the first buffer the mixer fills after it. The buffer's time is
    // taken as it is filled, so one filling at the moment of the change may come out either way.
    const auto firstMixedAfter = [&](double time) {
        for (const sdlhooks::MixedBuffer& b : buffers) {
            if (b.time > time) {
                return uncounted + b.firstFrame;
            }
        }
        return uncounted + buffers.back().firstFrame + bufferFrames;
    };
    const auto expectHeard = [&](const heard::Change& c, Span when, const std::string& what) {
        double mixedAt = 0;
        for (const sdlhooks::MixedBuffer& b : buffers) {
            if (uncounted + b.firstFrame == c.frame) {
                mixedAt = b.time;
            }
        }
        std::printf(
            "%s: heard in the buffer mixed %.1f ms after the start of the %.1f ms "
            "in which the game did it\n",
            what.c_str(), (mixedAt - when.from) * 1000.0, (when.to - when.from) * 1000.0);
        EXPECT_GE(c.frame, firstMixedAfter(when.from) - bufferFrames) << what;
        EXPECT_LE(c.frame, firstMixedAfter(when.to) + bufferFrames) << what;
    };
    expectHeard(starts[kTheme][0], played.start, "theme start");
    expectHeard(starts[kHit][0], played.kills[0], "hit sound");
    for (std::size_t round = 0; round < 2; ++round) {
        const std::string name = "round " + std::to_string(round + 1);
        expectHeard(starts[kRound][round], played.roundStarts[round], name + ": round sound start");
        expectHeard(stops[kRound][round], played.wrecks[round], name + ": round sound stop");
    }
    for (std::size_t round = 0; round < 2; ++round) {
        EXPECT_LT(starts[kRound][round].frame, stops[kRound][round].frame);
        int crashes = 0;
        for (const heard::Change& c : starts[kCrash]) {
            if (std::abs(c.frame - stops[kRound][round].frame) <= bufferFrames) {
                ++crashes;
                expectHeard(c, played.wrecks[round],
                            "round " + std::to_string(round + 1) + ": crash sound");
            }
        }
        EXPECT_GE(crashes, 1) << "no crash sound with the wreck of round " << round + 1;
    }
    EXPECT_LT(starts[kTheme][0].frame, starts[kRound][0].frame);
    EXPECT_LT(stops[kRound][0].frame, starts[kRound][1].frame);
    EXPECT_GT(starts[kHit][0].frame, starts[kRound][1].frame);
    EXPECT_LT(starts[kHit][0].frame, stops[kRound][1].frame);
}

}  // namespace
