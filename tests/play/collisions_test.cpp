// The round's collision tests: the craft's box, the craft against the field, and the bomb's hits
// with their score.
#include <gtest/gtest.h>

#include <vector>

#include "assets/sound_table.h"
#include "play/collisions.h"
#include "play/missiles.h"
#include "tests/play/play_harness.h"

namespace {

using harness::Round;

// ox and oy are the top-left corner of the 8x8 tile, and touches is the answer expected for the
// craft at its fixed place.
struct TouchCase {
    std::int32_t ox;
    std::int32_t oy;
    bool touches;
};

// The craft at (400, 200): its box is the 32x32 square at (408, 200).
TEST(TouchesCraft, TileMustOverlapTheSquareInsideTheImage) {
    PlayerCraft craft;
    craft.x = 400;
    craft.y = 200;
    // A tile covers ox to ox + 7, so 401 just reaches the box's first column, 408, while 400 ends
    // at 407 and misses. On the far side 439 is the last column of the box and 440 is past it. In
    // y the same reasoning gives 193 to 231. The tiles at 392 and 448 lie further out, within or
    // next to the image but not in the box.
    const std::vector<TouchCase> cases = {
        {401, 212, true},  {439, 212, true},  {420, 193, true},  {420, 231, true},
        {401, 193, true},  {439, 231, true},  {400, 212, false}, {440, 212, false},
        {420, 192, false}, {420, 232, false}, {392, 212, false}, {448, 212, false},
    };
    for (const TouchCase& touch : cases) {
        SCOPED_TRACE(::testing::Message() << touch.ox << ", " << touch.oy);
        EXPECT_EQ(TouchesCraft(craft, touch.ox, touch.oy), touch.touches);
    }
}

class CollisionTest : public playtest::KitTest {
  protected:
    void SetUp() override {
        // The base fixture is set up first, then the craft is put where the box worked out above
        // applies: tiles from (401, 193) to (439, 231) touch it.
        KitTest::SetUp();
        round.craft.x = 400;
        round.craft.y = 200;
    }

    // Built anew for each test. The calls under test get just one list, yet the tests read their
    // effect on the craft, the scores and the missiles here, so the parts have to belong to the
    // same Round.
    Round round;
};

TEST_F(CollisionTest, AnyFieldObjectInTheBoxWrecksTheCraft) {
    for (ObjectType type : {GroundBlock, GroundEnemy, WreckedEnemy, FloatingBlock}) {
        SCOPED_TRACE(type);
        // The previous pass left the craft wrecked, so it has to fly again before the next type is
        // tried.
        round.craft.state = Flying;
        // The first block is far from the craft, so the search has to go past a miss before it
        // finds the object at (430, 225).
        round.field.objects = {{GroundBlock, 0, 336}, {type, 430, 225}};
        // Sound starts add up over the passes, so each pass compares with the count it began with.
        const int crashes = SoundStarts(CrashSound);

        EXPECT_TRUE(CraftHitsField(round.field));

        EXPECT_EQ(round.craft.state, Wrecked);
        EXPECT_EQ(SoundStarts(CrashSound), crashes + 1);
        // Unlike a bomb hit, a crash leaves the object as it was: even a GroundEnemy does not turn
        // into a wreck.
        EXPECT_EQ(round.field.objects.back().type, type);
    }
}

TEST_F(CollisionTest, SeveralObjectsInTheBoxCrashOnce) {
    // All three tiles overlap the box, so a loop that reacted to each of them would start three
    // sounds.
    round.field.objects = {
        {GroundBlock, 410, 220}, {GroundBlock, 418, 220}, {GroundEnemy, 426, 212}};

    EXPECT_TRUE(CraftHitsField(round.field));

    EXPECT_EQ(round.craft.state, Wrecked);
    EXPECT_EQ(SoundStarts(CrashSound), 1);
}

TEST_F(CollisionTest, FieldOutsideTheBoxLeavesTheCraftFlying) {
    // Each block misses by a single pixel: 400 ends at column 407, 440 starts after column 439,
    // and 232 starts below row 231.
    round.field.objects = {
        {GroundBlock, 400, 212}, {GroundBlock, 440, 212}, {GroundBlock, 420, 232}};

    EXPECT_FALSE(CraftHitsField(round.field));

    EXPECT_EQ(round.craft.state, Flying);
    EXPECT_EQ(SoundStarts(CrashSound), 0);
}

// Adds a bomb in flight at (300, 250), well away from the craft, so that a hit can come from the
// bomb alone.
class BombTest : public CollisionTest {
  protected:
    void SetUp() override {
        CollisionTest::SetUp();
        round.craft.bombActive = 1;
        round.craft.bombX = 300;
        round.craft.bombY = 250;
    }
};

// The pairs are written high score first, then score, so {100, 20} is a score of 20 under a high
// score of 100.
struct ScoreCase {
    ScorePair before;
    ScorePair after;
};

TEST_F(BombTest, EnemyHitBecomesAWreckForTenPoints) {
    // The high score follows the score only when the score passes it: 20 + 10 lifts a high score
    // of 25 to 30, but leaves 30 and 100 alone. A negative high score is passed by the first hit.
    const std::vector<ScoreCase> cases = {
        {{0, 0}, {10, 10}},   {{100, 20}, {100, 30}}, {{25, 20}, {30, 30}},
        {{30, 20}, {30, 30}}, {{-5, 0}, {10, 10}},
    };
    for (const ScoreCase& score : cases) {
        SCOPED_TRACE(::testing::Message() << score.before.highScore << ", " << score.before.score);
        round.scores = score.before;
        round.field.objects = {{GroundBlock, 0, 336}, {GroundEnemy, 305, 255}};
        const int hits = SoundStarts(HitSound);

        EXPECT_TRUE(BombHitsField(round.field));

        // The enemy is changed in place: it keeps its position and its slot in the list, and just
        // its type differs.
        EXPECT_EQ(round.field.objects.back(), (FieldObject{WreckedEnemy, 305, 255}));
        EXPECT_EQ(round.scores.highScore, score.after.highScore);
        EXPECT_EQ(round.scores.score, score.after.score);
        EXPECT_EQ(SoundStarts(HitSound), hits + 1);
        // Ending the bomb is the round's business.
        EXPECT_EQ(round.craft.bombActive, 1);
    }
}

TEST_F(BombTest, OtherObjectsStopTheBombWithoutPoints) {
    for (ObjectType type : {GroundBlock, WreckedEnemy, FloatingBlock}) {
        SCOPED_TRACE(type);
        // (293, 243) is 7 pixels left of and above the bomb, the furthest corner at which the two
        // tiles still share a pixel.
        round.field.objects = {{type, 293, 243}};

        EXPECT_TRUE(BombHitsField(round.field));

        EXPECT_EQ(round.field.objects.back().type, type);
        EXPECT_EQ(round.scores.score, 0);
        EXPECT_EQ(round.scores.highScore, 0);
        EXPECT_EQ(SoundStarts(HitSound), 0);
    }
}

TEST_F(BombTest, OnlyTheFirstObjectInListOrderCounts) {
    // Both objects overlap the bomb. The block comes first and ends the search, so the enemy
    // behind it stays whole and gives no points.
    round.field.objects = {{GroundBlock, 302, 252}, {GroundEnemy, 298, 248}};
    EXPECT_TRUE(BombHitsField(round.field));
    EXPECT_EQ(round.field.objects.back().type, GroundEnemy);
    EXPECT_EQ(round.scores.score, 0);

    round.field.objects = {{GroundEnemy, 302, 252}, {GroundEnemy, 298, 248}};
    EXPECT_TRUE(BombHitsField(round.field));
    EXPECT_EQ(round.field.objects.front().type, WreckedEnemy);
    EXPECT_EQ(round.field.objects.back().type, GroundEnemy);
    // The first half scored nothing, so 10 here means one enemy was paid for, not two.
    EXPECT_EQ(round.scores.score, 10);
    EXPECT_EQ(SoundStarts(HitSound), 1);
}

TEST_F(BombTest, NoBombInFlightHitsNothing) {
    round.craft.bombActive = 0;
    // The enemy sits exactly on the bomb's position, so bombActive is the one thing that prevents
    // a hit.
    round.field.objects = {{GroundEnemy, 300, 250}};

    EXPECT_FALSE(BombHitsField(round.field));

    EXPECT_EQ(round.field.objects.back().type, GroundEnemy);
    EXPECT_EQ(round.scores.score, 0);
}

// The bomb and the missiles test the field with the same 8x8 overlap: within 7 pixels on both
// axes.
TEST_F(CollisionTest, BombAndMissilesMeetTheFieldWhenTheTilesOverlap) {
    struct Case {
        std::int32_t dx;
        std::int32_t dy;
        bool overlap;
    } cases[] = {
        {7, 7, true},   {-7, -7, true}, {7, -7, true},  {0, 0, true},  {8, 0, false},
        {-8, 0, false}, {0, 8, false},  {0, -8, false}, {8, 8, false}, {-7, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        EXPECT_EQ(TilesOverlap(300 + c.dx, 250 + c.dy, 300, 250), c.overlap);

        // An overlapping pass leaves 10 points behind, which would spoil the score check of the
        // next one.
        round.scores = {};
        round.craft.bombActive = 1;
        round.craft.bombX = 300;
        round.craft.bombY = 250;
        round.field.objects = {{GroundEnemy, 300 + c.dx, 250 + c.dy}};
        EXPECT_EQ(BombHitsField(round.field), c.overlap) << "the bomb";
        EXPECT_EQ(round.scores.score, c.overlap ? 10 : 0);

        // A missile that will be at (200, 150) after this frame's move.
        round.craft.bombActive = 0;
        // A missile moves 2 right and 1 up per frame, so (198, 151) becomes (200, 150), and the
        // offsets below are measured from there. The hit is therefore tested after the move.
        round.missiles.objects = {{Missile, 198, 151}};
        round.field.objects = {{FloatingBlock, 200 + c.dx, 150 + c.dy}};
        TickMissiles(round.missiles);
        EXPECT_EQ(round.missiles.objects.empty(), c.overlap) << "the missile";
        EXPECT_EQ(round.field.objects.size(), 1u) << "the field object stays";
    }
}

// With the sound off every hit still counts; only the sound is missing.
TEST_F(CollisionTest, WithTheSoundOffHitsStillCountButStartNoSound) {
    // The lambdas capture nothing, which lets them convert to plain function pointers; this is why
    // each takes the Round as an argument.
    struct Case {
        const char* what;
        SoundIndex sound;
        void (*hit)(Round&);
        void (*check)(const Round&);
    } cases[] = {
        {"the craft flies into a block", CrashSound,
         [](Round& r) {
             r.field.objects = {{GroundBlock, 420, 212}};
             EXPECT_TRUE(CraftHitsField(r.field));
         },
         [](const Round& r) { EXPECT_EQ(r.craft.state, Wrecked); }},
        {"a missile reaches the craft", CrashSound,
         [](Round& r) {
             // The move takes this missile to (420, 210), inside the craft's box.
             r.missiles.objects = {{Missile, 418, 211}};
             TickMissiles(r.missiles);
         },
         [](const Round& r) {
             EXPECT_EQ(r.craft.state, Wrecked);
             EXPECT_TRUE(r.missiles.objects.empty());
         }},
        {"the bomb hits an enemy", HitSound,
         [](Round& r) {
             r.craft.bombActive = 1;
             r.craft.bombX = 300;
             r.craft.bombY = 250;
             r.field.objects = {{GroundEnemy, 300, 250}};
             EXPECT_TRUE(BombHitsField(r.field));
         },
         [](const Round& r) {
             EXPECT_EQ(r.scores.score, 10);
             EXPECT_EQ(r.scores.highScore, 10);
             EXPECT_EQ(r.field.objects.back().type, WreckedEnemy);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Round per case keeps a wreck or a score from one case out of the next.
        Round silent;
        silent.craft.x = 400;
        silent.craft.y = 200;
        soundEnabled = false;
        const int before = SoundStarts(c.sound);

        c.hit(silent);

        c.check(silent);
        EXPECT_EQ(SoundStarts(c.sound), before);
    }
}

}  // namespace
