// The kit's mixer, sample by sample: voices in turn, cut-off restarts, loops, stops, clamping.
#include "kit/core/sound/mixer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

kit::Pcm Mono(Samples samples, int rate = kit::kMixRate) {
    return kit::Pcm{rate, 1, std::move(samples)};
}

// What a session does with the mixer, one step at a time.
struct Step {
    enum Kind { kStart, kLoop, kStop, kMix } kind;
    int sound = 0;   // Start, Loop, Stop
    int value = -1;  // Start, Loop: the voice it must take (-1: any); Mix: frames
};
Step Start(int sound, int voice = -1) {
    return Step{Step::kStart, sound, voice};
}
Step Loop(int sound, int voice = -1) {
    return Step{Step::kLoop, sound, voice};
}
Step Stop(int sound) {
    return Step{Step::kStop, sound, -1};
}
Step Mix(int frames) {
    return Step{Step::kMix, 0, frames};
}

// Both sides of a stereo output frame alike, as a mono sound gives them.
Samples Both(std::initializer_list<int> values) {
    Samples out;
    for (int v : values) {
        out.push_back(static_cast<std::int16_t>(v));
        out.push_back(static_cast<std::int16_t>(v));
    }
    return out;
}

// Sound 0 of every session: four frames of mono, three voices.
const Samples kRamp = {1, 2, 3, 4};

TEST(MixerTest, SessionsAreHeardSampleBySample) {
    struct Case {
        const char* what;
        std::vector<kit::Pcm> sounds;  // three voices each
        std::vector<Step> steps;
        Samples heard;  // every Mix step's output, one after the other
    } cases[] = {
        {"a second start overlaps the first; a voice that ends falls silent",
         {Mono(kRamp)},
         {Start(0, 0), Mix(2), Start(0, 1), Mix(3), Mix(2)},
         Both({1, 2, 3 + 1, 4 + 2, 3, 4, 0})},
        {"the fourth start cuts off voice 0 and starts it from the beginning",
         {Mono(kRamp)},
         {Start(0, 0), Mix(1), Start(0, 1), Mix(1), Start(0, 2), Mix(1), Start(0, 0), Mix(2)},
         Both({1, 2 + 1, 3 + 2 + 1, 1 + 3 + 2, 2 + 4 + 3})},
        {"a loop wraps inside a buffer, with no gap, in buffers that do not divide it",
         {Mono(kRamp)},
         {Loop(0), Mix(6), Mix(3), Mix(1)},
         Both({1, 2, 3, 4, 1, 2, 3, 4, 1, 2})},
        {"a stop silences every voice from the next buffer; the next start takes the next voice",
         {Mono(kRamp)},
         {Loop(0, 0), Start(0, 1), Mix(2), Stop(0), Mix(2), Start(0, 2), Mix(1)},
         Both({2, 4, 0, 0, 1})},
        {"a stop of one sound leaves another playing",
         {Mono(kRamp), Mono({100, 100, 100, 100, 100})},
         {Loop(0), Start(1), Mix(1), Stop(0), Mix(2)},
         Both({101, 100, 100})},
        {"a stop with nothing playing changes nothing",
         {Mono(kRamp)},
         {Stop(0), Mix(1), Start(0, 0), Mix(1)},
         Both({0, 1})},
        {"the sum clamps once, at full scale either way",
         {Mono({30000, -30000, 20000}), Mono({30000, -30000, -20000})},
         {Start(0), Start(1), Start(0), Mix(3)},
         Both({32767, -32768, 20000 - 20000 + 20000})},
        {"a stereo sound keeps its sides",
         {kit::Pcm{kit::kMixRate, 2, {10, -10, 20, -20}}, Mono({5, 5, 5})},
         {Start(0), Start(1), Mix(3)},
         {15, -5, 25, -15, 5, 5}},
        {"a restarted loop starts again from its beginning",
         {Mono(kRamp)},
         {Loop(0, 0), Mix(3), Stop(0), Loop(0, 1), Mix(2)},
         Both({1, 2, 3, 1, 2})},
    };
    for (const Case& c : cases) {
        kit::Mixer mixer;
        for (const kit::Pcm& pcm : c.sounds) {
            ASSERT_NE(mixer.Add(pcm, 3), -1) << c.what;
        }
        Samples heard;
        for (const Step& step : c.steps) {
            if (step.kind == Step::kMix) {
                Samples buffer(static_cast<std::size_t>(step.value) * kit::kMixChannels, 7777);
                mixer.Mix(buffer.data(), static_cast<std::size_t>(step.value));
                heard.insert(heard.end(), buffer.begin(), buffer.end());
            } else if (step.kind == Step::kStop) {
                EXPECT_TRUE(mixer.Stop(step.sound)) << c.what;
            } else {
                const int voice = mixer.Start(step.sound, step.kind == Step::kLoop);
                if (step.value >= 0) {
                    EXPECT_EQ(voice, step.value) << c.what;
                }
            }
        }
        EXPECT_EQ(heard, c.heard) << c.what;
    }
}

// Muted, the output is silence while the voices go on; unmuted, it is what a mixer never muted
// gives at that point, not what it gave when the mute began.
TEST(MixerTest, MutedOutputIsSilentAndTheVoicesGoOn) {
    Samples ramp;
    for (int i = 1; i <= 40; ++i) {
        ramp.push_back(static_cast<std::int16_t>(i * 100));
    }
    kit::Mixer muted;
    kit::Mixer plain;
    for (kit::Mixer* mixer : {&muted, &plain}) {
        mixer->Add(Mono(ramp), 2);
        mixer->Add(Mono({7, -7, 7}), 1);
        mixer->Start(0, false);
        mixer->Start(1, true);
    }
    const auto mix = [](kit::Mixer& mixer, std::size_t frames) {
        Samples out(frames * kit::kMixChannels, 7777);
        mixer.Mix(out.data(), frames);
        return out;
    };
    EXPECT_EQ(mix(muted, 5), mix(plain, 5));
    muted.SetMuted(true);
    EXPECT_TRUE(muted.Muted());
    EXPECT_EQ(mix(muted, 300), Samples(300 * kit::kMixChannels, 0));
    const Samples unmutedPlain = mix(plain, 300);
    muted.Start(0, false);  // a start while muted is heard on unmute from where it has got to
    plain.Start(0, false);
    EXPECT_EQ(mix(muted, 12), Samples(12 * kit::kMixChannels, 0));
    const Samples plainAfter = mix(plain, 12);
    muted.SetMuted(false);
    EXPECT_EQ(mix(muted, 50), mix(plain, 50));
    EXPECT_NE(unmutedPlain, Samples(300 * kit::kMixChannels, 0)) << "the loop was playing";
    EXPECT_NE(plainAfter, Samples(12 * kit::kMixChannels, 0));
}

// The mixer sums its voices a stretch at a time; a loop must not care where the stretches or
// the device's buffers fall.
TEST(MixerTest, LoopKeepsItsPeriodOverLongAndOddBuffers) {
    const Samples sound = {3, -1, 4, -1, -5, 9, 2};  // seven frames
    kit::Mixer mixer;
    mixer.Add(Mono(sound), 1);
    mixer.Start(0, true);
    Samples heard;
    for (std::size_t frames : {1u, 300u, 513u, 97u, 1024u, 255u, 257u}) {
        Samples buffer(frames * kit::kMixChannels);
        mixer.Mix(buffer.data(), frames);
        heard.insert(heard.end(), buffer.begin(), buffer.end());
    }
    for (std::size_t f = 0; f < heard.size() / 2; ++f) {
        ASSERT_EQ(heard[2 * f], sound[f % sound.size()]) << "frame " << f;
        ASSERT_EQ(heard[2 * f + 1], sound[f % sound.size()]) << "frame " << f;
    }
}

TEST(MixerTest, EveryStartTakesTheNextVoiceOfAtMostTen) {
    struct Case {
        int requested;
        int voices;
    } cases[] = {{1, 1}, {3, 3}, {10, 10}, {25, 10}, {0, 1}, {-4, 1}};
    for (const Case& c : cases) {
        kit::Mixer mixer;
        mixer.Add(Mono(kRamp), c.requested);
        std::vector<int> taken;
        std::vector<int> expected;
        for (int i = 0; i <= c.voices; ++i) {
            taken.push_back(mixer.Start(0, false));
            expected.push_back(i % c.voices);
        }
        EXPECT_EQ(taken, expected) << c.requested << " voices asked for";
    }
}

// No real sound has no frames, but a loop of one must neither spin nor divide by zero.
TEST(MixerTest, SoundOfNoFramesIsSilentAndEndsEveryBuffer) {
    kit::Mixer mixer;
    ASSERT_EQ(mixer.Add(Mono({}), 3), 0);
    EXPECT_EQ(mixer.Start(0, true), 0);
    EXPECT_EQ(mixer.Start(0, false), 1);
    Samples buffer(2 * 64, 7777);
    mixer.Mix(buffer.data(), 64);
    EXPECT_EQ(buffer, Samples(2 * 64, 0));
    EXPECT_EQ(mixer.Frames(0), 0u);
}

TEST(MixerTest, OtherRatesAreConvertedAtLoadToTheirOwnLength) {
    struct Case {
        const char* what;
        kit::Pcm pcm;
        Samples expected;
    } cases[] = {
        {"half the rate: every other sample between its neighbours",
         Mono({0, 100, 200}, 11025),
         {0, 50, 100, 150, 200, 200}},
        {"twice the rate: every other sample", Mono({0, 100, 200, 300}, 44100), {0, 200}},
        {"stereo keeps its sides",
         kit::Pcm{11025, 2, {10, -10, 20, -20}},
         {10, -10, 15, -15, 20, -20, 20, -20}},
        {"halves round away from zero", Mono({0, 1, 0, -1}, 11025), {0, 1, 1, 1, 0, -1, -1, -1}},
    };
    for (Case& c : cases) {
        kit::Pcm pcm = c.pcm;
        ASSERT_TRUE(kit::ToMixRate(&pcm)) << c.what;
        EXPECT_EQ(pcm.rate, kit::kMixRate) << c.what;
        EXPECT_EQ(pcm.samples, c.expected) << c.what;
        kit::Mixer mixer;
        mixer.Add(c.pcm, 1);
        EXPECT_EQ(mixer.Frames(0), c.expected.size() / static_cast<std::size_t>(pcm.channels))
            << c.what;
    }
    kit::Pcm odd{kit::kMixRate, 3, {1, 2, 3}};
    EXPECT_FALSE(kit::ToMixRate(&odd)) << "three channels";
    kit::Pcm noRate = Mono({1, 2}, 0);
    EXPECT_FALSE(kit::ToMixRate(&noRate)) << "no rate";
    kit::Mixer mixer;
    EXPECT_EQ(mixer.Add(odd, 3), -1);
    EXPECT_EQ(mixer.Start(0, false), -1) << "a sound that was never added";
    EXPECT_FALSE(mixer.Stop(0));
}

}  // namespace
