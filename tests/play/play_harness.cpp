// The headless kit set-up shared by the play tests.
#include "tests/play/play_harness.h"

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "kit/kit.h"

namespace playtest {
namespace {

// SpriteAt tells apart the indices 0 to 7 only; a sprite with a higher index would read as
// kNothing.
constexpr int kSprites = 8;

// The load order fixes each sound's index in SoundTable, which SoundStarts looks up. The function
// returns void because ASSERT_NE needs that.
void LoadSounds() {
    SoundTable.clear();
    for (const char* name : {"vorn11.wav", "vorn12.wav", "vorn13.wav", "vorn14.wav"}) {
        const int handle = LoadSoundFile(name, 3, -1);
        ASSERT_NE(handle, -1) << name;
        SoundTable.push_back(handle);
    }
}

// A draw over nearly the whole 32-bit range, so two generator positions are not mistaken.
constexpr int kWideDraw = 0x7ffffffe;

// The results are dropped, as only the generator's position matters. Counting this way relies on a
// draw of any range moving the generator one step.
void SkipDraws(int count) {
    for (int i = 0; i < count; ++i) {
        RandomUpTo(1);
    }
}

}  // namespace

// Tries the seeds from 1 up, replaying the wanted draws in order and giving a seed up at its first
// misfit.
int SeedGiving(const std::vector<Draw>& draws) {
    for (int seed = 1; seed < 1000000; ++seed) {
        SeedRandom(seed);
        bool fits = true;
        for (const Draw& draw : draws) {
            const int result = RandomUpTo(draw.n);
            const bool wanted = draw.result == kAny ||
                                (draw.result == kNotZero ? result != 0 : result == draw.result);
            if (!wanted) {
                fits = false;
                break;
            }
        }
        if (fits) {
            // The trial has used up the draws, so the generator is seeded again for the caller to
            // receive them from the first.
            SeedRandom(seed);
            return seed;
        }
    }
    ADD_FAILURE() << "no seed gives these draws";
    return 0;
}

int DrawsSince(int seed) {
    // The next value serves as a mark of the current position. After two draws it is the seed's
    // third value, so the replay matches at count 2.
    const int next = RandomUpTo(kWideDraw);
    for (int count = 0; count <= 1000; ++count) {
        SeedRandom(seed);
        SkipDraws(count);
        if (RandomUpTo(kWideDraw) == next) {
            // The comparison itself took a draw, so the replay is repeated to put the generator
            // back where the caller had it.
            SeedRandom(seed);
            SkipDraws(count);
            return count;
        }
    }
    return -1;
}

bool TestScript::KeyHeld(int /*frame*/, int scanCode) {
    return held.count(scanCode) != 0;
}

void TestScript::Presented(int /*frame*/, const std::uint32_t* pixels, int newWidth, int height) {
    width = newWidth;
    // The pixels are copied, rows packed without gaps, so that SpriteAt can index them as y *
    // width + x after the present has returned.
    picture.assign(pixels, pixels + static_cast<std::size_t>(newWidth) * height);
}

void KitTest::SetUp() {
    headless::Options options;
    options.script = &script;
    // The script must be in place before InitKit, and the game data must be written before the
    // sprite sheet is loaded.
    headless::Configure(options);
    ASSERT_EQ(InitKit(), 0);
    SetDrawTarget(kBackScreen);
    fixtures::WriteStandInGameData();
    SpriteTable.clear();
    ASSERT_EQ(LoadSpriteSheet(), 0);
    LoadSounds();
    soundEnabled = true;
    BeginFrame();
}

void KitTest::TearDown() {
    EndKit();
    SpriteTable.clear();
    SoundTable.clear();
    // The options set in SetUp point at this fixture's script, which is destroyed with the
    // fixture, so that pointer is replaced here.
    headless::Configure(headless::Options{});
}

void KitTest::BeginFrame(const std::vector<int>& keys) {
    // Assigning the whole set also lets go of keys held in the frame before.
    script.held = std::set<int>(keys.begin(), keys.end());
    PumpMessages();
    ClearDrawTarget();
}

void KitTest::Show() {
    PresentFrame();
}

int KitTest::SpriteAt(int x, int y) const {
    // Before the first present the width is 0, so any position gives kNothing. The size check
    // covers the bottom edge.
    if (x < 0 || y < 0 || x >= script.width ||
        static_cast<std::size_t>(y * script.width + x) >= script.picture.size()) {
        return kNothing;
    }
    const std::uint32_t pixel = script.picture[static_cast<std::size_t>(y * script.width + x)];
    for (int index = 0; index < kSprites; ++index) {
        // Only the sprite colour loses its top byte, so a match needs presented pixels whose top
        // byte is 0.
        if ((fixtures::SpriteColour(index) & 0xffffffu) == pixel) {
            return index;
        }
    }
    return kNothing;
}

int KitTest::SoundStarts(int index) const {
    int starts = 0;
    for (const headless::SoundCall& call : headless::SoundCalls()) {
        // Starts are told apart by handle, so other calls and other sounds are not counted; at()
        // throws on an index outside the table.
        if (call.kind == headless::SoundCall::Play &&
            call.handle == SoundTable.at(static_cast<std::size_t>(index))) {
            ++starts;
        }
    }
    return starts;
}

}  // namespace playtest
