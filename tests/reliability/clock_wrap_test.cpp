// The millisecond clock wrapping in the middle of a round: every frame still waits only what
// tops it up to 16 ms, the frame across the wrap included.
#include <gtest/gtest.h>

#include <vector>

#include "app/game.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"

namespace {

constexpr int kFrames = 100;
// Frames that take 5, 16, 0, 20 and 11 ms of work in turn.
constexpr int kCosts[] = {5, 16, 0, 20, 11};
constexpr long long kWrap = 1LL << 31;

int CostOf(int frame) {
    return kCosts[frame % 5];
}

TEST(ClockWrapTest, FrameAcrossTheWrapInARoundWaitsAtMostSixteen) {
    fixtures::ScratchDir dir;
    fixtures::CopyGameData();
    std::vector<int> expected;
    for (int frame = 1; frame < kFrames; ++frame) {
        if (CostOf(frame) < 16) {
            expected.push_back(16 - CostOf(frame));
        }
    }
    int wrapsInsideAFrame = 0;
    // The 31-bit reading wraps about 30 frames into the round, once from the top of the
    // backend's 31 bits and once from the top of its 32; the offsets move the wrap through
    // every millisecond of a frame's work and of its wait.
    for (std::uint32_t top : {0x7fffffffu, 0xffffffffu}) {
        for (std::uint32_t offset = 0; offset < 20; ++offset) {
            const std::uint32_t clockStart = top - 30u * 16u + offset;
            CGame game;
            harness::PlanScript script(kFrames, [](int frame) {
                return frame == 0 ? std::vector<int>{harness::kStartKey} : std::vector<int>{};
            });
            script.frameCost = CostOf;
            std::vector<long long> readings;
            std::vector<std::size_t> sleepsBefore;
            int wrapFrame = -1;
            std::int32_t stateAtWrap = -1;
            script.afterFrame = [&](int frame) {
                readings.push_back(NowMilliseconds(0));
                sleepsBefore.push_back(headless::Sleeps().size());
                if (frame > 0 && readings[frame] < readings[frame - 1]) {
                    wrapFrame = frame;
                    stateAtWrap = game.screenState;
                }
            };
            ASSERT_EQ(harness::RunGame(game, script, clockStart), 0);
            ASSERT_GT(wrapFrame, 0) << clockStart;
            EXPECT_EQ(stateAtWrap, PlayScreen) << clockStart;
            EXPECT_EQ(game.screenState, PlayScreen) << "the round is still on";
            // Frame 0's wait depends on the run before this one; compare from frame 1 on.
            const std::vector<int>& sleeps = headless::Sleeps();
            EXPECT_EQ(
                std::vector<int>(sleeps.begin() + static_cast<std::ptrdiff_t>(sleepsBefore[1]),
                                 sleeps.end()),
                expected)
                << clockStart;
            // The wrap came during the frame's work when the reading after the previous wait
            // was still below it.
            const auto before = static_cast<std::size_t>(wrapFrame - 1);
            long long endOfPreviousFrame = readings[before];
            for (std::size_t i = sleepsBefore[before]; i < sleepsBefore[before + 1]; ++i) {
                endOfPreviousFrame += sleeps[i];
            }
            wrapsInsideAFrame += endOfPreviousFrame < kWrap ? 1 : 0;
        }
    }
    EXPECT_GT(wrapsInsideAFrame, 0);
}

}  // namespace
