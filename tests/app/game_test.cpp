// The game object: its load steps, its wiring and the moves between screen states.
#include <gtest/gtest.h>

#include "tests/app/game_fixture.h"

namespace {

using harness::HoldKeys;
using harness::kStartKey;
using harness::PlanScript;

TEST_F(GameRunTest, EachMissingFileFailsItsOwnStepAndNothingAfterItLoads) {
    struct Case {
        // The counts are what the earlier steps had loaded when this file was found missing: 8
        // sprites, then 96 glyphs, then one sound per wave file.
        const char* file;
        int code;
        std::size_t sprites, glyphs, sounds;
    } cases[] = {
        {"vorn01.png", -1, 0, 0, 0},  {"vorn02.png", -2, 8, 0, 0},  {"vorn11.wav", -3, 8, 96, 0},
        {"vorn12.wav", -4, 8, 96, 1}, {"vorn13.wav", -5, 8, 96, 2}, {"vorn14.wav", -6, 8, 96, 3},
        {"vorn.dat", -7, 8, 96, 4},
    };
    for (const Case& c : cases) {
        // Puts back the file that the previous case removed, so one file at a time is missing.
        fixtures::WriteStandInGameData();
        std::remove(c.file);
        // The tables outlive a game object; entries left by the previous case would spoil the
        // exact counts below.
        SpriteTable.clear();
        GlyphTable.clear();
        SoundTable.clear();
        headless::Configure(headless::Options{});
        // LoadData is called directly here, without Run, so the test must start and end the kit
        // itself.
        ASSERT_EQ(InitKit(), 0);
        CGame game;
        int code = 0;
        try {
            game.LoadData();
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.code) << c.file;
        EXPECT_EQ(SpriteTable.size(), c.sprites) << c.file;
        EXPECT_EQ(GlyphTable.size(), c.glyphs) << c.file;
        EXPECT_EQ(SoundTable.size(), c.sounds) << c.file;
        EndKit();

        // Through Run: one message box, no frame, no sound, no shutdown.
        PlanScript script(10, HoldKeys({}));
        EXPECT_NE(RunGame(&script), 0);
        EXPECT_EQ(headless::MessageBoxes(), (std::vector<std::string>{"MESSAGE: LOAD FILE ERROR"}));
        EXPECT_EQ(script.presented, 0);
        EXPECT_TRUE(headless::SoundCalls().empty());
        EXPECT_EQ(headless::StopCount(), 0);
        // A failed load leaves the kit running, as the stop count of 0 shows, so it is ended here
        // before the next case.
        EndKit();
    }
}

TEST_F(GameRunTest, ThemeLoopsFromTheStartAndTheTitleWaitsForTheStartKey) {
    PlanScript script(30, HoldKeys({}));
    EXPECT_EQ(RunGame(&script), 0);
    EXPECT_EQ(script.presented, 30);
    EXPECT_EQ(lastState, TitleScreen);
    // One entry for 30 frames: handle 0 is started once, with mode 3, and is not started again
    // while the title waits.
    EXPECT_EQ(SoundLog(), (std::vector<std::string>{"p0m3"}));
    EXPECT_TRUE(soundEnabled);
}

TEST_F(GameRunTest, StartKeyHeldOnTheFirstTitleFrameBeginsARound) {
    // With a single frame, the move to the play state and the start of sound 1 must both happen
    // within it.
    PlanScript script(1, HoldKeys({kStartKey}));
    RunGame(&script);
    EXPECT_EQ(lastState, PlayScreen);
    EXPECT_EQ(SoundLog(), (std::vector<std::string>{"p0m3", "p1m3"}))
        << "the round sound starts with the round";
}

TEST_F(GameRunTest, HighScoreComesFromTheFileAndIsNotWrittenByEscape) {
    // Replaces the data files from SetUp with a set whose high score differs from the 0 a new game
    // holds.
    fixtures::WriteStandInGameData(420);
    SpriteTable.clear();
    GlyphTable.clear();
    SoundTable.clear();
    headless::Configure(headless::Options{});
    InitKit();
    CGame game;
    game.LoadData();
    EXPECT_EQ(game.Scores().highScore, 420);
    EXPECT_EQ(game.Scores().score, 0);
    EndKit();

    // Taken after the direct load and before the run, so the comparison covers a run that starts a
    // round and leaves it unfinished.
    const auto before = fixtures::ReadBytes("vorn.dat");
    PlanScript script(20, HoldKeys({kStartKey}));
    RunGame(&script);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), before) << "only a round end writes the file";
}

// Uses no fixture, since building a game reads no files: the high score is still 0. The 81 blocks
// and the craft's x of 360 also appear in the replay rules text.
TEST(GameObjectTest, ConstructionLaysTheGroundAndTouchesNoKit) {
    headless::Configure(headless::Options{});
    CGame game;
    EXPECT_EQ(game.Field().objects.size(), 81u);
    EXPECT_EQ(game.Field().tick, 0);
    EXPECT_TRUE(game.Missiles().objects.empty());
    EXPECT_EQ(game.Craft().x, 360);
    EXPECT_EQ(game.Scores().highScore, 0);
    EXPECT_EQ(headless::StartCount(), 0);
    EXPECT_TRUE(headless::SoundCalls().empty());
}

}  // namespace
