// Whole rounds of the real game on the headless kit: the terrain of seed 10, the round end and
// the game-over screen.
#include <gtest/gtest.h>

#include <functional>

#include "tests/app/game_fixture.h"

namespace {

using harness::kDownKey;
using harness::kStartKey;
using harness::PlanScript;

TEST_F(GameRunTest, FirstEnemyOfSeedTenArrivesInTheEightiethFrameOfTheFirstRound) {
    const CGame* watched = nullptr;
    std::vector<FieldObject> firstEnemyFrames;
    int firstEnemyFrame = -1;
    PlanScript script(81, [](int frame) {
        return frame == 0 ? std::vector<int>{kStartKey} : std::vector<int>{};
    });
    // Frame 0 is the title frame that starts the round; frame n is the round's n-th.
    auto game = std::make_unique<CGame>();
    watched = game.get();
    script.afterFrame = [&](int frame) {
        for (const FieldObject& o : watched->Field().objects) {
            if (o.type == GroundEnemy && firstEnemyFrame == -1) {
                firstEnemyFrame = frame;
                firstEnemyFrames.push_back(o);
            }
        }
    };
    PrepareRun(&script);
    game->Run();
    EXPECT_EQ(watched->Craft().state, Flying);
    ASSERT_EQ(firstEnemyFrame, 80);
    EXPECT_EQ(firstEnemyFrames[0].x, -8);
    EXPECT_EQ(firstEnemyFrames[0].y, 328);
}

TEST_F(GameRunTest, CrashEndsTheRoundWithItsSoundsAndItsFileAndStartKeyBeginsTheNext) {
    // Down from frame 1 brings the craft onto the ground line; S later starts the next round.
    constexpr int kRestartFrame = 150;
    PlanScript script(kRestartFrame + 2, [](int frame) {
        if (frame == 0 || frame == kRestartFrame) {
            return std::vector<int>{kStartKey};
        }
        return std::vector<int>{kDownKey};
    });
    std::vector<int> states;
    std::vector<std::size_t> soundsBefore;
    std::vector<std::vector<std::uint8_t>> fileAfter;
    std::vector<int> craftY;
    CGame* watched = nullptr;
    script.afterFrame = [&](int /*frame*/) {
        states.push_back(watched->screenState);
        soundsBefore.push_back(headless::SoundCalls().size());
        fileAfter.push_back(fixtures::ReadBytes("vorn.dat"));
        craftY.push_back(watched->Craft().y);
    };
    fixtures::WriteStandInGameData(0);
    PrepareRun(&script);
    auto game = std::make_unique<CGame>();
    watched = game.get();
    game->Run();

    const auto crash = std::find(states.begin(), states.end(), GameOverScreen) - states.begin();
    ASSERT_LT(crash, kRestartFrame);
    EXPECT_EQ(states[static_cast<std::size_t>(crash) - 1], PlayScreen);
    // In the crash frame: the crash sound, then the round sound stops; the file is rewritten.
    const auto& calls = headless::SoundCalls();
    const std::size_t from = soundsBefore[static_cast<std::size_t>(crash) - 1];
    ASSERT_EQ(soundsBefore[static_cast<std::size_t>(crash)] - from, 2u);
    EXPECT_EQ(calls[from].kind, headless::SoundCall::Play);
    EXPECT_EQ(calls[from].handle, SoundTable[CrashSound]);
    EXPECT_EQ(calls[from].playMode, 1);
    EXPECT_EQ(calls[from + 1].kind, headless::SoundCall::Stop);
    EXPECT_EQ(calls[from + 1].handle, SoundTable[RoundSound]);
    EXPECT_EQ(fileAfter[static_cast<std::size_t>(crash)],
              (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(craftY[kRestartFrame], 200) << "the next round starts from the initial position";

    // The game-over screen holds still, silent, until the start key.
    for (auto f = static_cast<std::size_t>(crash); f < kRestartFrame; ++f) {
        EXPECT_EQ(states[f], GameOverScreen) << f;
        EXPECT_EQ(soundsBefore[f], soundsBefore[static_cast<std::size_t>(crash)]) << f;
    }
    EXPECT_EQ(states[kRestartFrame], PlayScreen);
    EXPECT_EQ(calls.back().handle, SoundTable[RoundSound]);
    EXPECT_EQ(calls.back().playMode, 3);
}

}  // namespace
