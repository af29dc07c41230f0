// Shared set-up of the play tests: the headless kit with sprites that can be told apart on
// screen, sounds whose starts are recorded, and keys held by the test. The round records and the
// key codes are the harness's (tests/support/game_harness.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kit/headless/headless.h"
#include "play/field_object.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"

inline bool operator==(const FieldObject& a, const FieldObject& b) {
    return a.type == b.type && a.x == b.x && a.y == b.y;
}

inline void PrintTo(const FieldObject& object, std::ostream* out) {
    *out << "{type " << object.type << " at " << object.x << ", " << object.y << "}";
}

namespace playtest {

// What SpriteAt reports for a pixel that no sprite drew.
constexpr int kNothing = -1;

// Names each case of a parameterised test after the case's own `name`.
struct CaseName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

// One draw a test wants from the generator: RandomUpTo(n) gives result, anything but 0, or
// anything at all.
constexpr int kNotZero = -1;
constexpr int kAny = -2;
struct Draw {
    int n;
    int result;
};
// Finds a seed whose first draws are these and seeds the generator with it; returns the seed.
int SeedGiving(const std::vector<Draw>& draws);
// How many draws the generator has given since SeedRandom(seed), at most 1000; leaves the
// generator where it was. -1 when it is not within reach of that seed.
int DrawsSince(int seed);

// Holds the keys the test asks for and keeps the last picture presented.
class TestScript : public headless::Script {
  public:
    bool KeyHeld(int frame, int scanCode) override;
    void Presented(int frame, const std::uint32_t* pixels, int width, int height) override;

    std::set<int> held;
    std::vector<std::uint32_t> picture;
    int width = 0;
};

// The kit runs headless in a scratch folder with the stand-in game data: every SpriteTable image
// is a solid block of its own colour, and SoundTable holds four short sounds.
class KitTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Starts a frame with exactly these keys held and a black screen.
    void BeginFrame(const std::vector<int>& keys = {});
    // Presents what was drawn since BeginFrame; SpriteAt reads that picture.
    void Show();
    // The SpriteTable index whose colour is at (x, y), or kNothing.
    int SpriteAt(int x, int y) const;
    // How often SoundTable[index] was started since SetUp.
    int SoundStarts(int index) const;

    fixtures::ScratchDir scratch;
    TestScript script;
};

}  // namespace playtest
