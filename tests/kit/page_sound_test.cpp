// The page's compressed sounds against the WAVE files the desktop plays: the same rate, channels
// and length, the waveform within the codec's bound, the loops joined without a click, and a
// damaged or cut one failing the game's load as a damaged WAVE does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/ops/ops_sound.h"
#include "kit/core/sound/sound.h"
#include "kit/decoders/vorbis_decode.h"
#include "tests/app/game_fixture.h"
#include "tests/support/fixtures.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using harness::HoldKeys;
using harness::PlanScript;

struct PageSound {
    const char* name;
    bool looped;
    // Vorbis keeps the waveform of the tunes' tones to 23-29 dB and codes the noise of the hit
    // and the crash as noise of the same colour and loudness, heard alike but not sample for
    // sample (14-16 dB). Each bound sits 2 dB below what the page's quality gives, so that a
    // lower quality, or a sound shifted by a single sample, fails it.
    double minSnrDb;
};

const PageSound kPageSounds[] = {
    {"vorn11", true, 20.0},
    {"vorn12", true, 26.0},
    {"vorn13", false, 14.0},
    {"vorn14", false, 12.0},
};

std::string PagePath(const std::string& name) {
    return std::string(BRAKKA_PAGE_SOUNDS_DIR) + "/" + name + ".ogg";
}

kit::Pcm DecodedPage(const std::string& name) {
    const Bytes bytes = fixtures::ReadBytes(PagePath(name));
    kit::Pcm pcm;
    EXPECT_TRUE(kit::DecodeVorbis(bytes.data(), bytes.size(), &pcm)) << name;
    return pcm;
}

kit::Pcm DecodedWave(const std::string& name) {
    const Bytes bytes = fixtures::ReadBytes(fixtures::DataDir() + "/" + name + ".wav");
    kit::Pcm pcm;
    EXPECT_TRUE(kit::DecodeWave(bytes.data(), bytes.size(), &pcm)) << name;
    return pcm;
}

// The decoded samples against the WAVE's with the decoded ones `lag` samples later, in dB.
double SnrDb(const kit::Pcm& decoded, const kit::Pcm& wave, long lag) {
    double signal = 0;
    double noise = 0;
    const auto size = static_cast<long>(wave.samples.size());
    for (long i = 0; i < size; ++i) {
        const long j = i + lag;
        const double got = j >= 0 && j < size ? decoded.samples[static_cast<std::size_t>(j)] : 0;
        const double want = wave.samples[static_cast<std::size_t>(i)];
        signal += want * want;
        noise += (got - want) * (got - want);
    }
    return 10 * std::log10(signal / noise);
}

double LevelDb(const kit::Pcm& pcm) {
    double sum = 0;
    for (const std::int16_t s : pcm.samples) {
        sum += static_cast<double>(s) * s;
    }
    return 10 * std::log10(sum / static_cast<double>(pcm.samples.size()));
}

TEST(PageSoundTest, EachSoundHasItsWaveLengthAndMatchesItsWaveform) {
    for (const PageSound& sound : kPageSounds) {
        const kit::Pcm decoded = DecodedPage(sound.name);
        const kit::Pcm wave = DecodedWave(sound.name);
        ASSERT_EQ(decoded.rate, wave.rate) << sound.name;
        ASSERT_EQ(decoded.channels, wave.channels) << sound.name;
        ASSERT_EQ(decoded.samples.size(), wave.samples.size()) << sound.name;

        const double snr = SnrDb(decoded, wave, 0);
        EXPECT_GE(snr, sound.minSnrDb) << sound.name;
        // In place to the sample: any shift matches worse.
        for (long lag = -32; lag <= 32; ++lag) {
            if (lag != 0) {
                EXPECT_LT(SnrDb(decoded, wave, lag), snr) << sound.name << " shifted by " << lag;
            }
        }
        EXPECT_NEAR(LevelDb(decoded), LevelDb(wave), 0.5) << sound.name;
        int largest = 0;
        for (std::size_t i = 0; i < wave.samples.size(); ++i) {
            largest = std::max(largest, std::abs(decoded.samples[i] - wave.samples[i]));
        }
        std::printf("%s: %zu frames, %.1f dB SNR, %d largest difference\n", sound.name,
                    wave.samples.size(), snr, largest);
    }
}

// Looping, the last sample is followed by the first. The step there differs from the WAVE's
// own by no more than a step anywhere inside the sound does, and the samples around the seam
// are as close to the WAVE's as the sound's are on the whole.
TEST(PageSoundTest, LoopedSoundsJoinAsTheirWavesDo) {
    constexpr std::size_t kAround = 1024;
    for (const PageSound& sound : kPageSounds) {
        if (!sound.looped) {
            continue;
        }
        const kit::Pcm decoded = DecodedPage(sound.name);
        const kit::Pcm wave = DecodedWave(sound.name);
        ASSERT_EQ(decoded.samples.size(), wave.samples.size()) << sound.name;
        const std::vector<std::int16_t>& d = decoded.samples;
        const std::vector<std::int16_t>& w = wave.samples;
        const std::size_t n = w.size();
        const auto stepError = [&](std::size_t at) {
            const std::size_t before = (at + n - 1) % n;
            return std::abs((d[at] - d[before]) - (w[at] - w[before]));
        };
        int insideStep = 0;
        double error = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) {
                insideStep = std::max(insideStep, stepError(i));
            }
            error += static_cast<double>(d[i] - w[i]) * (d[i] - w[i]);
        }
        double seamError = 0;
        for (std::size_t k = 0; k < kAround; ++k) {
            seamError += static_cast<double>(d[k] - w[k]) * (d[k] - w[k]);
            seamError +=
                static_cast<double>(d[n - 1 - k] - w[n - 1 - k]) * (d[n - 1 - k] - w[n - 1 - k]);
        }
        const double seamRms = std::sqrt(seamError / (2 * kAround));
        const double wholeRms = std::sqrt(error / static_cast<double>(n));
        EXPECT_LE(stepError(0), insideStep) << sound.name;
        EXPECT_LE(seamRms, 1.5 * wholeRms) << sound.name;
        std::printf(
            "%s seam: step %d against the WAVE's %d (inside at most %d off); around it "
            "%.0f RMS off, the whole sound %.0f\n",
            sound.name, d[0] - d[n - 1], w[0] - w[n - 1], insideStep, seamRms, wholeRms);
    }
}

// Loaded, a compressed sound is only checked; decoded later, by the kit, it is every sample of
// its stream's, at its WAVE's length.
TEST_F(GameRunTest, TheKitDecodesTheHeldSoundsToTheirSamples) {
    PrepareRun(nullptr);
    ASSERT_EQ(InitKit(), 0);
    for (const PageSound& sound : kPageSounds) {
        fixtures::WriteBytes("held.ogg", fixtures::ReadBytes(PagePath(sound.name)));
        const int handle = LoadSoundFile("held.ogg", 3, -1);
        ASSERT_NE(handle, -1) << sound.name;
        const std::int16_t* samples = nullptr;
        std::size_t frames = 0;
        int channels = 0;
        ASSERT_TRUE(kit::SoundSamples(handle, &samples, &frames, &channels)) << sound.name;
        const kit::Pcm decoded = DecodedPage(sound.name);
        const kit::Pcm wave = DecodedWave(sound.name);
        ASSERT_EQ(channels, decoded.channels) << sound.name;
        ASSERT_EQ(frames * static_cast<std::size_t>(channels), wave.samples.size()) << sound.name;
        EXPECT_TRUE(std::equal(decoded.samples.begin(), decoded.samples.end(), samples))
            << sound.name;
    }
    EndKit();
}

// The page's data package holds the compressed sounds under the names the game loads.
void WritePageSounds() {
    for (const PageSound& sound : kPageSounds) {
        fixtures::WriteBytes(std::string(sound.name) + ".wav",
                             fixtures::ReadBytes(PagePath(sound.name)));
    }
}

TEST_F(GameRunTest, ThePageLoadsItsCompressedSoundsAndStartsTheTheme) {
    WritePageSounds();
    PlanScript script(3, HoldKeys({}));
    EXPECT_EQ(RunGame(&script), 0);
    EXPECT_EQ(SoundLog(), (std::vector<std::string>{"p0m3"}));
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST_F(GameRunTest, ADamagedOrCutCompressedSoundIsTheGamesLoadError) {
    const Bytes whole = fixtures::ReadBytes(PagePath("vorn11"));
    Bytes flipped = whole;
    flipped[whole.size() / 2] ^= 0x10;
    Bytes lastPageGone(whole.begin(), whole.begin() + static_cast<long>(whole.size()) - 1);
    while (lastPageGone.size() >= 4 &&
           !std::equal(lastPageGone.end() - 4, lastPageGone.end(), "OggS")) {
        lastPageGone.pop_back();
    }
    lastPageGone.resize(lastPageGone.size() - 4);
    Bytes trailing = whole;
    trailing.push_back(0);
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"one byte changed", flipped},
        {"cut in half", Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2))},
        {"cut after a whole page, the end of the stream missing", lastPageGone},
        {"a byte after the end of the stream", trailing},
        {"only the first page", Bytes(whole.begin(), whole.begin() + 58)},
    };
    for (const auto& c : cases) {
        WritePageSounds();
        fixtures::WriteBytes("vorn11.wav", c.bytes);
        PlanScript script(3, HoldKeys({}));
        EXPECT_NE(RunGame(&script), 0) << c.what;
        EXPECT_EQ(headless::MessageBoxes(), (std::vector<std::string>{"MESSAGE: LOAD FILE ERROR"}))
            << c.what;
        EXPECT_EQ(script.presented, 0) << c.what;
        EXPECT_TRUE(headless::SoundCalls().empty()) << c.what;
        EndKit();
    }
}

}  // namespace
