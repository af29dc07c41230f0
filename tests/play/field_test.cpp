// The scrolling field: the initial strip, movement, launches, the cull and the terrain.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "kit/kit.h"
#include "play/field.h"
#include "tests/play/play_harness.h"

namespace {

using harness::Round;
using playtest::Draw;
using playtest::DrawsSince;
using playtest::kAny;
using playtest::kNotZero;
using playtest::SeedGiving;

// Copies the list into a vector, which can be compared whole with the expected objects and read by
// index.
std::vector<FieldObject> Objects(const ObjectList& list) {
    return std::vector<FieldObject>(list.begin(), list.end());
}

// The objects of the column laid this frame: every older object has moved on from x -8.
std::vector<FieldObject> NewColumn(const FieldList& field) {
    // Keeps list order, so the comparisons also check which object of a column was laid first.
    std::vector<FieldObject> column;
    for (const FieldObject& object : field.objects) {
        if (object.x == -8) {
            column.push_back(object);
        }
    }
    return column;
}

TEST(ResetField, LaysTheGroundStripFromTheRightEdgeToTheLeft) {
    Round round;
    // The leftover enemy and the tick of 5 must be gone after the reset, while the missile must
    // survive it: ResetField clears the field and nothing else.
    round.field.objects.push_back({GroundEnemy, 100, 328});
    round.field.tick = 5;
    round.missiles.objects.push_back({Missile, 200, 100});
    const int seed = SeedGiving({});

    ResetField(round.field);

    // From 632 down to -8 in steps of 8 makes 81 blocks. The last one stands just off the left
    // edge, where new columns are laid.
    ASSERT_EQ(round.field.objects.size(), 81u);
    std::int32_t x = 632;
    for (const FieldObject& object : round.field.objects) {
        EXPECT_EQ(object, (FieldObject{GroundBlock, x, 336}));
        x -= 8;
    }
    EXPECT_EQ(round.field.objects.back().x, -8);
    EXPECT_EQ(round.field.tick, 0);
    EXPECT_EQ(round.missiles.objects.size(), 1u);
    // The strip is fixed, so laying it must not use up random numbers and shift the terrain that
    // follows.
    EXPECT_EQ(DrawsSince(seed), 0);
}

// Seed 10 from a fresh run: a wall on the first choice, seven flat columns, a second wall, and
// the run's first enemy on the flat column after it.
TEST(TickField, FirstRoundAfterSeedTenFollowsTheKnownTerrain) {
    SeedRandom(10);
    // These four checks pin the generator itself, so if it changes the test fails here first and
    // not in the terrain. They are the first wall's draws: the 5 gives a countdown of 5 + 2 = 7
    // flat columns, and the nonzero 13 means no floating block.
    EXPECT_EQ(RandomUpTo(8), 5);
    EXPECT_EQ(RandomUpTo(9), 4);
    EXPECT_EQ(RandomUpTo(10), 1);
    EXPECT_EQ(RandomUpTo(30), 13);

    // The terrain's state lives outside the field and outlasts ResetField, so it has to be
    // restarted for a known beginning. The seed is set again because the checks above have used
    // four draws.
    RestartTerrain();
    SeedRandom(10);
    Round round;
    ResetField(round.field);
    const std::vector<FieldObject> surfaceBlock = {{GroundBlock, -8, 336}};
    // 80 frames lay ten columns, one on each eighth frame. Enemies on the field take draws too,
    // but none exists before the last column, so the totals count terrain draws alone.
    for (int frame = 1; frame <= 80; ++frame) {
        TickField(round.field);
        SCOPED_TRACE(frame);
        if (frame % 8 != 0) {
            EXPECT_EQ(round.field.tick, frame % 8);
            continue;
        }
        EXPECT_EQ(round.field.tick, 0);
        const int draws = DrawsSince(10);
        if (frame == 8) {
            // The countdown, then the wall's kind, count and floating-block draws.
            EXPECT_EQ(draws, 4);
            EXPECT_EQ(NewColumn(round.field), surfaceBlock);
        } else if (frame <= 64) {
            // A flat column: the enemy draw and the floating-block draw.
            EXPECT_EQ(draws, 4 + 2 * (frame / 8 - 1));
            EXPECT_EQ(NewColumn(round.field), surfaceBlock);
        } else if (frame == 72) {
            // The flat run is over: a new countdown, then a wall from 336.
            EXPECT_EQ(draws, 22);
            EXPECT_EQ(NewColumn(round.field), surfaceBlock);
        } else {
            // 22 draws had been taken after the second wall, and one flat column adds two. This
            // time the enemy draw succeeds, and the enemy goes into the list ahead of its block.
            EXPECT_EQ(draws, 24);
            EXPECT_EQ(NewColumn(round.field),
                      (std::vector<FieldObject>{{GroundEnemy, -8, 328}, {GroundBlock, -8, 336}}));
        }
    }
    EXPECT_TRUE(round.missiles.objects.empty());
}

TEST(TickField, TerrainCarriesOnIntoTheNextRound) {
    RestartTerrain();
    SeedRandom(10);
    Round round;
    ResetField(round.field);
    for (int frame = 0; frame < 8; ++frame) {
        TickField(round.field);
    }
    ASSERT_EQ(DrawsSince(10), 4);

    // Only the field starts over. The seed is left alone as well, so the draw count continues from
    // the 4 of the first round.
    ResetField(round.field);
    for (int frame = 0; frame < 8; ++frame) {
        TickField(round.field);
    }
    // The flat run the first wall began goes on: no second countdown draw, no wall.
    EXPECT_EQ(DrawsSince(10), 6);
    EXPECT_EQ(NewColumn(round.field), (std::vector<FieldObject>{{GroundBlock, -8, 336}}));
}

TEST(TickField, WreckedCraftFreezesTheField) {
    Round round;
    round.field.objects = {{GroundEnemy, 100, 328}, {GroundEnemy, 200, 328}, {GroundBlock, 0, 336}};
    // At tick 7 the next frame would lay a column, and the seed below would let the first enemy
    // fire. A field that was not frozen would show either one.
    round.field.tick = 7;
    round.craft.state = Wrecked;
    const std::vector<FieldObject> before = Objects(round.field.objects);
    const int seed = SeedGiving({{400, 0}});

    TickField(round.field);

    EXPECT_EQ(Objects(round.field.objects), before);
    EXPECT_EQ(round.field.tick, 7);
    EXPECT_TRUE(round.missiles.objects.empty());
    EXPECT_EQ(DrawsSince(seed), 0);
}

// draws lists what the seed must give, each as the bound passed to RandomUpTo and the wanted
// result. drawsTaken is how many the frame may use, which shows where the asking stopped.
struct LaunchCase {
    const char* name;
    std::vector<Draw> draws;
    int drawsTaken;
    std::vector<FieldObject> missiles;
};

void PrintTo(const LaunchCase& launch, std::ostream* out) {
    *out << launch.name;
}

class TickFieldLaunch : public ::testing::TestWithParam<LaunchCase> {};

// The enemies in list order: one off screen on the right, a wreck, and two on the ground.
TEST_P(TickFieldLaunch, AsksEachEnemyInTurnUntilOneFires) {
    const LaunchCase& launch = GetParam();
    Round round;
    round.field.objects = {{GroundEnemy, 700, 328},
                           {WreckedEnemy, 100, 328},
                           {GroundEnemy, 200, 320},
                           {GroundEnemy, 300, 328},
                           {GroundBlock, 0, 336}};
    // A missile already in flight has to stay first and unmoved: TickField adds to the missile
    // list but does not advance it.
    const FieldObject earlier = {Missile, 50, 60};
    round.missiles.objects.push_back(earlier);
    const int seed = SeedGiving(launch.draws);

    TickField(round.field);

    EXPECT_EQ(DrawsSince(seed), launch.drawsTaken);
    std::vector<FieldObject> missiles = {earlier};
    missiles.insert(missiles.end(), launch.missiles.begin(), launch.missiles.end());
    EXPECT_EQ(Objects(round.missiles.objects), missiles);
    // The field moves 1 pixel right in the same frame, whether or not an enemy fires.
    EXPECT_EQ(round.field.objects.front().x, 701);
}

// A draw of 0 out of 400 fires. The missile starts 8 right of the enemy's new place and 8 above
// it: the enemy at (700, 328) moves to x 701 and fires from (709, 320). The wreck takes no draw,
// so the second draw belongs to the enemy at 200 and three draws cover the whole list.
INSTANTIATE_TEST_SUITE_P(
    Enemies, TickFieldLaunch,
    ::testing::Values(LaunchCase{"OffScreenEnemyFiresFirst", {{400, 0}}, 1, {{Missile, 709, 320}}},
                      LaunchCase{"SecondEnemyFiresAndTheThirdIsNotAsked",
                                 {{400, kNotZero}, {400, 0}},
                                 2,
                                 {{Missile, 209, 312}}},
                      LaunchCase{
                          "NoneFires", {{400, kNotZero}, {400, kNotZero}, {400, kNotZero}}, 3, {}}),
    playtest::CaseName());

TEST(TickField, CullsObjectsPastX648OnTheEighthFrame) {
    for (std::int32_t tick : {6, 7}) {
        SCOPED_TRACE(tick);
        Round round;
        // After the move these stand at 648, 656 and 0. 648 is still kept and 656 is culled. The
        // third block makes sure index 1 exists after the cull, when it moves up into that place.
        round.field.objects = {
            {GroundBlock, 647, 336}, {GroundBlock, 655, 336}, {GroundBlock, -1, 336}};
        round.field.tick = tick;

        TickField(round.field);

        const std::vector<FieldObject> objects = Objects(round.field.objects);
        const bool culled = tick == 7;
        EXPECT_EQ(objects[0], (FieldObject{GroundBlock, 648, 336}));
        EXPECT_EQ(objects[1] == (FieldObject{GroundBlock, 656, 336}), !culled);
        EXPECT_EQ(round.field.tick, culled ? 0 : 7);
        // A new column is laid with the cull, and only then.
        EXPECT_EQ(NewColumn(round.field).empty(), !culled);
    }
}

// The objects laid after the initial strip.
std::vector<FieldObject> LaidSinceReset(const FieldList& field) {
    std::vector<FieldObject> objects = Objects(field.objects);
    objects.erase(objects.begin(), objects.begin() + 81);
    return objects;
}

TEST(ChooseColumn, RunStartsWithAWallThenLaysItsCountdownOfFlatColumns) {
    RestartTerrain();
    Round round;
    ResetField(round.field);
    // The countdown is the first draw plus 2 and the wall's count is the third plus 5, so 0 and 10
    // give 2 and 15. The enemy draw's bound is 11 less the flat columns left, hence 9 and then 10.
    // Every draw up to 30 is nonzero, which keeps floating blocks out of the expected list.
    const int seed = SeedGiving({{8, 0},
                                 {9, 1},
                                 {10, 10},
                                 {30, kNotZero},  // countdown 2, rising 15
                                 {9, kNotZero},
                                 {30, kNotZero},  // flat, no enemy
                                 {10, kNotZero},
                                 {30, kNotZero},  // flat, no enemy
                                 {5, kAny},
                                 {9, kAny},
                                 {10, kAny},
                                 {30, kNotZero}});  // a wall

    for (int column = 0; column < 3; ++column) {
        ChooseColumn(round.field);
    }
    // The wall takes four draws and each flat column two, so 4 + 2 + 2 = 8. The fourth column
    // takes four again, which shows that a new wall has begun.
    EXPECT_EQ(DrawsSince(seed), 8);
    ChooseColumn(round.field);
    EXPECT_EQ(DrawsSince(seed), 12);

    std::vector<FieldObject> expected;
    // Fifteen blocks rising from 336 end at 336 - 14 * 8 = 224, which becomes the surface for what
    // follows.
    for (std::int32_t y = 336; y >= 224; y -= 8) {
        expected.push_back({GroundBlock, -8, y});
    }
    // Both flat columns and the next wall stand on the top of the rising wall.
    expected.insert(expected.end(), 3, {GroundBlock, -8, 224});
    std::vector<FieldObject> laid = LaidSinceReset(round.field);
    // The second wall's kind and count are left open, so just its first block is compared and the
    // rest is cut off. The size is checked first because resize would pad a list that is too
    // short.
    ASSERT_GE(laid.size(), expected.size());
    laid.resize(expected.size());
    EXPECT_EQ(laid, expected);
}

// With a countdown of 10 the enemy draw is RandomUpTo(1). The draw chosen here lies in
// [1/3, 1/2) of the range: 0 for RandomUpTo(1), but not for RandomUpTo(2).
TEST(ChooseColumn, FirstFlatColumnAfterAFullCountdownGetsAnEnemyOneTimeInTwo) {
    RestartTerrain();
    Round round;
    ResetField(round.field);
    // 8 + 2 makes the countdown 10. A 2 from RandomUpTo(5) is the third of six equal parts, from
    // 2/6 to 3/6, which is the range described above.
    SeedGiving({{8, 8}, {9, 0}, {10, 0}, {30, kNotZero}, {5, 2}, {30, kNotZero}});

    ChooseColumn(round.field);
    ChooseColumn(round.field);

    EXPECT_EQ(LaidSinceReset(round.field),
              (std::vector<FieldObject>{
                  {GroundBlock, -8, 336}, {GroundEnemy, -8, 328}, {GroundBlock, -8, 336}}));
}

// surface is the y where the column starts, and blockYs lists its blocks in the order they must be
// laid.
struct ColumnCase {
    const char* name;
    std::int32_t surface;
    std::int32_t kind;
    std::int32_t count;
    bool enemy;
    std::vector<std::int32_t> blockYs;
};

void PrintTo(const ColumnCase& column, std::ostream* out) {
    *out << column.name;
}

class BuildColumnShape : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(BuildColumnShape, LaysItsBlocksAtTheLeftEdgeWithinTheWallLimits) {
    const ColumnCase& column = GetParam();
    Round round;
    // An object already in the list shows that BuildColumn adds behind it and leaves it as it was.
    const FieldObject older = {GroundBlock, 0, column.surface};
    round.field.objects.push_back(older);
    // A nonzero draw means no floating block, so the column holds just the enemy and its own
    // blocks.
    SeedGiving({{30, kNotZero}});

    BuildColumn(round.field, column.surface, column.kind, column.count, column.enemy);

    std::vector<FieldObject> expected = {older};
    if (column.enemy) {
        // The enemy stands one tile above the surface and is laid before the blocks.
        expected.push_back({GroundEnemy, -8, column.surface - 8});
    }
    for (std::int32_t y : column.blockYs) {
        expected.push_back({GroundBlock, -8, y});
    }
    EXPECT_EQ(Objects(round.field.objects), expected);
}

// Lists y values 8 apart with both ends included, counting down when from is the larger: Ys(200,
// 232) gives 200, 208, 216, 224, 232.
std::vector<std::int32_t> Ys(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> ys;
    for (std::int32_t y = from; from <= to ? y <= to : y >= to; y += from <= to ? 8 : -8) {
        ys.push_back(y);
    }
    return ys;
}

// Walls stay between y 128 and 336. Fifteen blocks rising from 200 would reach 88, so they stop at
// 128 after ten; fifteen descending from 296 would reach 408, so they stop at 336 after six. A
// wall that starts at its limit still lays one block, and an unknown kind lays none.
INSTANTIATE_TEST_SUITE_P(
    Kinds, BuildColumnShape,
    ::testing::Values(
        ColumnCase{"RisingFifteenFromGround", 336, RisingWall, 15, false, Ys(336, 224)},
        ColumnCase{"RisingClippedAt128", 200, RisingWall, 15, false, Ys(200, 128)},
        ColumnCase{"RisingFromTheTop", 128, RisingWall, 5, false, {128}},
        ColumnCase{"DescendingFromGround", 336, DescendingWall, 6, false, {336}},
        ColumnCase{"DescendingClippedAt336", 296, DescendingWall, 15, false, Ys(296, 336)},
        ColumnCase{"DescendingFive", 200, DescendingWall, 5, false, Ys(200, 232)},
        ColumnCase{"FlatWithEnemy", 200, FlatColumn, 1, true, {200}},
        ColumnCase{"FlatWithoutEnemy", 200, FlatColumn, 1, false, {200}},
        ColumnCase{"UnknownKind", 200, 5, 10, false, {}}),
    playtest::CaseName());

TEST(BuildColumn, FloatingBlockComesBeforeTheEnemyAndTheBlocks) {
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        Round round;
        // A 0 from the draw up to 30 asks for a floating block, and the draw up to 3 picks its
        // row: 48, 64, 80 or 96.
        SeedGiving({{30, 0}, {3, row}});

        BuildColumn(round.field, 240, FlatColumn, 1, true);

        EXPECT_EQ(Objects(round.field.objects),
                  (std::vector<FieldObject>{{FloatingBlock, -8, 48 + 16 * row},
                                            {GroundEnemy, -8, 232},
                                            {GroundBlock, -8, 240}}));
    }
}

TEST(BuildColumn, WallGetsItsFloatingBlockFirstToo) {
    Round round;
    // Row 0 puts the floating block at 48, ahead of the two wall blocks, so the order is the same
    // for walls as for flat columns.
    SeedGiving({{30, 0}, {3, 0}});

    BuildColumn(round.field, 336, RisingWall, 2, false);

    EXPECT_EQ(Objects(round.field.objects),
              (std::vector<FieldObject>{
                  {FloatingBlock, -8, 48}, {GroundBlock, -8, 336}, {GroundBlock, -8, 328}}));
}

// The drawing test needs the kit's fixture to show a frame and read it back; the tests above work
// on the lists alone and do without it.
class DrawFieldTest : public playtest::KitTest {};

TEST_F(DrawFieldTest, DrawsEachObjectWithItsOwnImageInListOrder) {
    Round round;
    round.field.objects = {{GroundBlock, 100, 336},  {GroundEnemy, 108, 328},
                           {WreckedEnemy, 116, 328}, {FloatingBlock, 124, 48},
                           {GroundBlock, 200, 200},  {GroundEnemy, 200, 200}};

    DrawField(round.field);
    Show();

    // The object's type doubles as its image number, so SpriteAt can be compared with the type
    // directly.
    EXPECT_EQ(SpriteAt(100, 336), GroundBlock);
    EXPECT_EQ(SpriteAt(108, 328), GroundEnemy);
    EXPECT_EQ(SpriteAt(116, 328), WreckedEnemy);
    // (131, 55) is the last pixel of the 8x8 tile at (124, 48), so this also checks the size
    // drawn.
    EXPECT_EQ(SpriteAt(131, 55), FloatingBlock);
    // The later object of the list is drawn over the earlier one.
    EXPECT_EQ(SpriteAt(200, 200), GroundEnemy);
}

}  // namespace
