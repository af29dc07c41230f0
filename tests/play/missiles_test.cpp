// The enemy missiles: flight area, field objects, the craft, the bomb, and their drawing.
#include <gtest/gtest.h>

#include <vector>

#include "assets/sound_table.h"
#include "play/missiles.h"
#include "tests/play/play_harness.h"

namespace {

using harness::Round;
using playtest::kNothing;

// A test fills the round's missile list, runs one tick and then compares what is left of the list,
// the craft's state, the presented picture and the sound starts. Nothing is drawn or presented
// until Tick is called.
class TickMissilesTest : public playtest::KitTest {
  protected:
    // A missile that will be at (x, y) after this frame's move.
    void LaunchTowards(std::int32_t x, std::int32_t y) {
        // One move adds 2 to x and takes 1 from y, so the start is set back by that much: a target
        // of (401, 231) is stored as (399, 232).
        round.missiles.objects.push_back({Missile, x - 2, y + 1});
    }
    // Copied to a vector so that one EXPECT_EQ checks the survivors and their order.
    std::vector<FieldObject> Missiles() const {
        return std::vector<FieldObject>(round.missiles.objects.begin(),
                                        round.missiles.objects.end());
    }
    void Tick() {
        // SpriteAt reads only a presented picture, so the tick must be followed by Show.
        TickMissiles(round.missiles);
        Show();
    }

    Round round;  // the craft flies at (360, 200), no bomb, an empty field
};

// Removed missiles sit between kept ones, so the walk must go on with each successor.
TEST_F(TickMissilesTest, MissilesLeavingTheFlightAreaAreRemovedUndrawn) {
    // After the move these stand at x 601, x 600, y 47 and y 48. The expected list keeps 600 and
    // 48, so both limits are still inside the area, and one pixel further is outside.
    round.missiles.objects = {
        {Missile, 599, 150}, {Missile, 598, 100}, {Missile, 100, 48}, {Missile, 100, 49}};

    Tick();

    EXPECT_EQ(Missiles(), (std::vector<FieldObject>{{Missile, 600, 99}, {Missile, 102, 48}}));
    EXPECT_EQ(SpriteAt(600, 99), Missile);
    EXPECT_EQ(SpriteAt(102, 48), Missile);
    EXPECT_EQ(SpriteAt(601, 149), kNothing);
    // Row 47 lies just above the missile kept at (102, 48), so only the removed one could have
    // coloured it.
    EXPECT_EQ(SpriteAt(109, 47), kNothing);
}

TEST_F(TickMissilesTest, MissileInTheCraftBoxWrecksItWithTheCrashSound) {
    round.craft.x = 400;
    round.craft.y = 200;
    // This is 1 right of the craft's x and 31 below its y, just inside the left and bottom edges
    // of the box.
    LaunchTowards(401, 231);

    Tick();

    EXPECT_TRUE(round.missiles.objects.empty());
    EXPECT_EQ(round.craft.state, Wrecked);
    EXPECT_EQ(SoundStarts(CrashSound), 1);
    EXPECT_EQ(SpriteAt(401, 231), kNothing);
}

TEST_F(TickMissilesTest, MissileBesideTheCraftBoxFliesOn) {
    round.craft.x = 400;
    round.craft.y = 200;
    // Each of the four lies exactly on one edge: x + 0, x + 40, y - 8 and y + 32. All of them
    // miss, so the box excludes its edges: for this craft a hit needs x 401 to 439 and y 193 to
    // 231.
    LaunchTowards(400, 212);
    LaunchTowards(440, 212);
    LaunchTowards(420, 192);
    LaunchTowards(420, 232);

    Tick();

    EXPECT_EQ(round.missiles.objects.size(), 4u);
    EXPECT_EQ(round.craft.state, Flying);
    EXPECT_EQ(SoundStarts(CrashSound), 0);
    EXPECT_EQ(SpriteAt(440, 212), Missile);
}

// The craft is tested once a frame; missiles after the one that wrecked it still fly and hit.
TEST_F(TickMissilesTest, EveryMissileInTheBoxThisFrameStartsTheCrashSound) {
    round.craft.x = 400;
    round.craft.y = 200;
    LaunchTowards(420, 210);
    LaunchTowards(100, 100);
    LaunchTowards(430, 220);

    Tick();

    EXPECT_EQ(Missiles(), (std::vector<FieldObject>{{Missile, 100, 100}}));
    // The craft is already wrecked when this missile's turn comes, yet it is still moved and
    // drawn; the freeze shows only in a tick that begins with a wreck.
    EXPECT_EQ(SpriteAt(100, 100), Missile);
    EXPECT_EQ(round.craft.state, Wrecked);
    EXPECT_EQ(SoundStarts(CrashSound), 2);
}

// The position is the missile's after its move, and meets tells whether both it and the bomb must
// be gone.
struct BombCase {
    std::int32_t x;
    std::int32_t y;
    std::int32_t bombActive;
    bool meets;
};

// The bomb at (300, 250): the missile's top-right corner within 2 of the bomb's bottom-left.
TEST_F(TickMissilesTest, MissileAndBombDestroyEachOtherOnlyWhileTheBombFlies) {
    // Hits span x 290 to 294 and y 256 to 260. The four misses with a bomb are each one pixel past
    // one side of that range, and the last case repeats the centre with no bomb in flight.
    const std::vector<BombCase> cases = {
        {290, 256, 1, true},  {294, 260, 1, true},  {292, 258, 1, true},  {289, 258, 1, false},
        {295, 258, 1, false}, {292, 255, 1, false}, {292, 261, 1, false}, {292, 258, 0, false},
    };
    for (const BombCase& bomb : cases) {
        SCOPED_TRACE(::testing::Message()
                     << bomb.x << ", " << bomb.y << " bomb " << bomb.bombActive);
        // A missile that missed stays in the list and on the screen, so both are cleared or the
        // next case would see it.
        BeginFrame();
        round.missiles.objects.clear();
        round.craft.bombX = 300;
        round.craft.bombY = 250;
        round.craft.bombActive = bomb.bombActive;
        LaunchTowards(bomb.x, bomb.y);

        Tick();

        EXPECT_EQ(round.missiles.objects.empty(), bomb.meets);
        EXPECT_EQ(round.craft.bombActive, bomb.meets ? 0 : bomb.bombActive);
        EXPECT_EQ(SpriteAt(bomb.x, bomb.y), bomb.meets ? kNothing : Missile);
    }
}

TEST_F(TickMissilesTest, FieldObjectShieldsTheCraft) {
    round.craft.x = 400;
    round.craft.y = 200;
    // A missile at (420, 210) is inside the craft's box and would wreck it; here the block near it
    // must use the missile up first.
    round.field.objects = {{GroundBlock, 420, 215}};
    LaunchTowards(420, 210);

    Tick();

    EXPECT_TRUE(round.missiles.objects.empty());
    EXPECT_EQ(round.craft.state, Flying);
    EXPECT_EQ(SoundStarts(CrashSound), 0);
}

TEST_F(TickMissilesTest, MissileThatReachesTheCraftNeverMeetsTheBomb) {
    round.craft.x = 400;
    round.craft.y = 200;
    round.craft.bombActive = 1;
    // The missile ends at (410, 210), which is inside the craft's box and also 8 left of and 8
    // below the bomb, the centre of the bomb's range. Both could claim it, so the bomb staying
    // active shows that the craft comes first.
    round.craft.bombX = 418;
    round.craft.bombY = 202;
    LaunchTowards(410, 210);

    Tick();

    EXPECT_EQ(round.craft.state, Wrecked);
    EXPECT_EQ(round.craft.bombActive, 1);
}

TEST_F(TickMissilesTest, WreckedCraftFreezesAndHidesTheMissiles) {
    round.craft.state = Wrecked;
    // The second missile would leave the area at x 601 if it moved, so finding it still listed
    // shows that the removal is skipped along with the move.
    round.missiles.objects = {{Missile, 100, 100}, {Missile, 599, 100}};

    Tick();

    EXPECT_EQ(Missiles(), (std::vector<FieldObject>{{Missile, 100, 100}, {Missile, 599, 100}}));
    EXPECT_EQ(SpriteAt(100, 100), kNothing);
    EXPECT_EQ(SpriteAt(102, 99), kNothing);
}

}  // namespace
