// The player's craft: steering within its box, bomb release, the bomb's fall, and drawing.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "play/craft.h"
#include "tests/play/play_harness.h"

namespace {

using harness::kBombKey;
using harness::kDownKey;
using harness::kLeftKey;
using harness::kRightKey;
using harness::kUpKey;
using playtest::kNothing;

// Runs the craft without a Round, since neither steering nor the bomb's fall needs the field.
// Frame shows the picture at its end, so SpriteAt can be asked about it afterwards.
class CraftTest : public playtest::KitTest {
  protected:
    // One frame of the craft and its bomb with these keys held.
    void Frame(const std::vector<int>& keys) {
        BeginFrame(keys);
        UpdateCraft(craft);
        // StepBomb comes after UpdateCraft, so a bomb released in this frame takes its first step
        // in the same frame. The bomb positions expected below depend on this order.
        StepBomb(craft);
        Show();
    }

    PlayerCraft craft;
};

TEST(PlayerCraft, StartsFlyingAtItsPlaceWithNoBomb) {
    // The bomb starts inactive at the craft's own coordinates, and its tile 6 is the value the
    // drawing tests look for with SpriteAt.
    const PlayerCraft craft;
    EXPECT_EQ(craft.frame, 0);
    EXPECT_EQ(craft.x, 360);
    EXPECT_EQ(craft.y, 200);
    EXPECT_EQ(craft.state, Flying);
    EXPECT_EQ(craft.bombTile, 6);
    EXPECT_EQ(craft.bombX, 360);
    EXPECT_EQ(craft.bombY, 200);
    EXPECT_EQ(craft.bombActive, 0);
}

// The keys are held for the given number of frames, and endX and endY are where the craft must be
// after the last of them.
struct MoveCase {
    const char* name;
    std::int32_t x;
    std::int32_t y;
    std::vector<int> keys;
    int frames;
    std::int32_t endX;
    std::int32_t endY;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const MoveCase& move, std::ostream* out) {
    *out << move.name;
}

// CraftTest already derives from the test base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in that base a second time.
class CraftMove : public CraftTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CraftMove, KeepsToItsBox) {
    const MoveCase& move = GetParam();
    craft.x = move.x;
    craft.y = move.y;
    for (int frame = 0; frame < move.frames; ++frame) {
        BeginFrame(move.keys);
        UpdateCraft(craft);
    }
    EXPECT_EQ(craft.x, move.endX);
    EXPECT_EQ(craft.y, move.endY);
}

// Up, down and left move 1 pixel and right moves 2. Right is still allowed at 519, which gives
// 521, but not from 520 on, so the start at 360 stops at 520. Opposite keys are taken in turn, up
// before down and left before right: at 520 left gives 519 and right then gives 521, while at 521
// left gives 520, where right is refused.
INSTANTIATE_TEST_SUITE_P(
    Keys, CraftMove,
    ::testing::Values(
        MoveCase{"NoKeys", 400, 200, {}, 3, 400, 200},
        MoveCase{"UpOnePixel", 400, 49, {kUpKey}, 1, 400, 48},
        MoveCase{"UpStopsAt48", 400, 48, {kUpKey}, 1, 400, 48},
        MoveCase{"DownOnePixel", 400, 311, {kDownKey}, 1, 400, 312},
        MoveCase{"DownStopsAt312", 400, 312, {kDownKey}, 1, 400, 312},
        MoveCase{"LeftOnePixel", 329, 200, {kLeftKey}, 1, 328, 200},
        MoveCase{"LeftStopsAt328", 328, 200, {kLeftKey}, 1, 328, 200},
        MoveCase{"RightTwoPixels", 400, 200, {kRightKey}, 1, 402, 200},
        MoveCase{"RightFrom519EndsAt521", 519, 200, {kRightKey}, 1, 521, 200},
        MoveCase{"RightStopsAt521", 521, 200, {kRightKey}, 1, 521, 200},
        MoveCase{"RightFromTheStartStopsAt520", 360, 200, {kRightKey}, 100, 520, 200},
        MoveCase{"UpAndDownStayAt312", 400, 312, {kUpKey, kDownKey}, 1, 400, 312},
        MoveCase{"UpAndDownAt48GoDown", 400, 48, {kUpKey, kDownKey}, 1, 400, 49},
        MoveCase{"LeftAndRightGainOne", 400, 200, {kLeftKey, kRightKey}, 1, 401, 200},
        MoveCase{"LeftAndRightAt328GainTwo", 328, 200, {kLeftKey, kRightKey}, 1, 330, 200},
        MoveCase{"LeftAndRightAt520ReachThe521", 520, 200, {kLeftKey, kRightKey}, 1, 521, 200},
        MoveCase{"LeftAndRightAt521FallBackTo520", 521, 200, {kLeftKey, kRightKey}, 1, 520, 200},
        MoveCase{"LeftFrom521", 521, 200, {kLeftKey}, 1, 520, 200},
        MoveCase{"DiagonalUpLeft", 400, 200, {kUpKey, kLeftKey}, 2, 398, 198}),
    playtest::CaseName());

TEST_F(CraftTest, FlyingCraftIsDrawnWhereItMovedTo) {
    craft.x = 400;
    craft.y = 100;

    Frame({kRightKey, kDownKey});

    // The image is 48x32, so with its corner at (402, 101) its last pixel is (449, 132). Column
    // 401 has to be empty, which shows the craft is drawn after its move.
    EXPECT_EQ(SpriteAt(402, 101), 0);
    EXPECT_EQ(SpriteAt(449, 132), 0);
    EXPECT_EQ(SpriteAt(401, 101), kNothing);
}

TEST_F(CraftTest, WreckedCraftIgnoresInputAndShowsTheWreck) {
    craft.x = 400;
    craft.y = 100;
    craft.state = Wrecked;

    // All three keys would have an effect on a flying craft, so an unchanged position and no bomb
    // show that the wreck ignores them.
    Frame({kRightKey, kDownKey, kBombKey});

    EXPECT_EQ(craft.x, 400);
    EXPECT_EQ(craft.y, 100);
    EXPECT_EQ(craft.bombActive, 0);
    EXPECT_EQ(SpriteAt(400, 100), 1);
    EXPECT_EQ(SpriteAt(447, 131), 1);
}

TEST_F(CraftTest, BombLeavesBelowTheCraftAfterItsMove) {
    craft.x = 400;
    craft.y = 100;

    Frame({kRightKey, kBombKey});

    // Released at (410, 132), then its first step.
    EXPECT_EQ(craft.bombActive, 1);
    // The craft moves to x 402 first, the bomb is released 8 right of and 32 below it, and the
    // step takes it 1 left and 1 down.
    EXPECT_EQ(craft.bombX, 409);
    EXPECT_EQ(craft.bombY, 133);
    EXPECT_EQ(SpriteAt(409, 133), 6);
    EXPECT_EQ(SpriteAt(416, 140), 6);
}

TEST_F(CraftTest, HeldBombKeyReleasesTheNextBombOnlyAfterTheLastOneEnds) {
    craft.y = 300;
    struct Expected {
        std::int32_t bombActive;
        std::int32_t bombY;
        bool drawn;
    };
    // Released at 332; drawn down to 336, ended by the step after, released again next frame.
    const std::vector<Expected> frames = {{1, 333, true}, {1, 334, true},  {1, 335, true},
                                          {1, 336, true}, {0, 336, false}, {1, 333, true}};
    // The key stays down throughout. While a bomb is in flight it has no effect, or bombY would
    // jump back to 333 in the second frame. In the fifth frame the bomb is still active when the
    // keys are read, so the new release waits for the sixth.
    for (std::size_t frame = 0; frame < frames.size(); ++frame) {
        SCOPED_TRACE(frame);
        Frame({kBombKey});
        EXPECT_EQ(craft.bombActive, frames[frame].bombActive);
        EXPECT_EQ(craft.bombY, frames[frame].bombY);
        EXPECT_EQ(SpriteAt(craft.bombX, craft.bombY) == 6, frames[frame].drawn);
    }
}

TEST_F(CraftTest, BombReleasedLowEndsAtOnceUndrawn) {
    // 304 + 32 puts the bomb at 336, the lowest row it may reach, so the step in the same frame
    // ends it without moving it.
    craft.y = 304;

    Frame({kBombKey});

    EXPECT_EQ(craft.bombActive, 0);
    EXPECT_EQ(craft.bombY, 336);
    // Both the release point and the place one step further on are checked, so neither a bomb
    // drawn before its end nor one drawn after an extra step gets through.
    EXPECT_EQ(SpriteAt(368, 336), kNothing);
    EXPECT_EQ(SpriteAt(367, 337), kNothing);
}

// StepBomb leaves the bomb where it is and draws nothing, whether the craft is wrecked with a
// bomb in flight or flies with none.
TEST_F(CraftTest, BombStandsStillUndrawnWhenWreckedOrNotInFlight) {
    struct Case {
        const char* what;
        std::int32_t craftState;
        std::int32_t bombActive;
    } cases[] = {{"wrecked with a bomb in flight", Wrecked, 1}, {"no bomb in flight", Flying, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        craft.state = c.craftState;
        craft.bombActive = c.bombActive;
        craft.bombX = 300;
        craft.bombY = 250;

        // UpdateCraft is not called here, so whatever changes or is drawn comes from StepBomb
        // alone.
        StepBomb(craft);
        Show();

        // A wreck freezes the bomb but does not end it: bombActive stays 1.
        EXPECT_EQ(craft.bombActive, c.bombActive);
        EXPECT_EQ(craft.bombX, 300);
        EXPECT_EQ(craft.bombY, 250);
        EXPECT_EQ(SpriteAt(300, 250), kNothing);
        EXPECT_EQ(SpriteAt(299, 251), kNothing);
    }
}

}  // namespace
