// Run's frame loop in a real window whose present waits for a made-up vertical blank on a
// virtual clock (an X server has none to give): at each display rate the game's frames keep the
// display's beat, 60 a second from 60 Hz up, as evenly as the rate allows, never two on one
// refresh; a present faster than any display falls back to the 16 ms floor.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/player/player_game.h"
#include "tests/sdl_hooks/sdl_test_hooks.h"

namespace {

// Ten seconds of the game's frames, after a half second in which the kit learns the display.
constexpr int kSettleFrames = 30;
constexpr int kMeasuredFrames = 600;

struct Rate {
    double hz;
    const char* path;
};

class PacedLoop : public ::testing::TestWithParam<Rate> {
  protected:
    void TearDown() override {
        unsetenv("BRAKKA_FAKE_REFRESH");
        unsetenv("BRAKKA_PRESENT");
    }

    player::GameFolder folder;
    player::ScriptedGame game;
};

TEST_P(PacedLoop, FramesKeepTheDisplaysBeat) {
    const Rate rate = GetParam();
    char fake[32];
    std::snprintf(fake, sizeof fake, "%g/virtual", rate.hz);
    setenv("BRAKKA_FAKE_REFRESH", fake, 1);
    setenv("BRAKKA_PRESENT", rate.path, 1);
    // The virtual clock as each frame's handler reads it: the refresh after which it runs.
    std::vector<int> handlerMs;
    game.afterHandler = [&] {
        handlerMs.push_back(NowMilliseconds(0));
        if (game.frames == kSettleFrames + kMeasuredFrames + 1) {
            sdlhooks::PushWindowClose();
        }
    };
    ASSERT_EQ(player::RunGame(game), 0);
    ASSERT_EQ(handlerMs.size(), static_cast<std::size_t>(kSettleFrames + kMeasuredFrames + 1));
    const double period = 1000.0 / rate.hz;
    const auto refreshOf = [&](int ms) { return std::lround(ms / period); };
    const std::vector<int> measured(handlerMs.begin() + kSettleFrames, handlerMs.end());
    const double seconds = (measured.back() - measured.front()) / 1000.0;
    const double perSecond = kMeasuredFrames / seconds;
    long shortest = 1000000;
    long longest = 0;
    int shortestMs = 1000000;
    int mostOnARefresh = 1;
    int onThisRefresh = 1;
    for (std::size_t i = 1; i < measured.size(); ++i) {
        const long gap = refreshOf(measured[i]) - refreshOf(measured[i - 1]);
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
        shortestMs = std::min(shortestMs, measured[i] - measured[i - 1]);
        onThisRefresh = gap == 0 ? onThisRefresh + 1 : 1;
        mostOnARefresh = std::max(mostOnARefresh, onThisRefresh);
    }
    std::printf(
        "%s path, made-up %g Hz refresh: %.2f frames a second, gaps of %ld-%ld "
        "refreshes (shortest %d ms), at most %d frame a refresh\n",
        rate.path, rate.hz, perSecond, shortest, longest, shortestMs, mostOnARefresh);
    if (rate.hz > 500) {
        // Faster than any display: the kit takes it for a present that does not wait.
        EXPECT_GE(shortestMs, 16);
        EXPECT_NEAR(perSecond, 62.5, 0.7);
        return;
    }
    EXPECT_EQ(mostOnARefresh, 1);
    EXPECT_NEAR(perSecond, 60.0, 0.6);
    const double n = rate.hz / 60.0;
    if (n == std::floor(n)) {
        EXPECT_EQ(shortest, static_cast<long>(n));
        EXPECT_EQ(longest, static_cast<long>(n));
    } else {
        EXPECT_LE(longest - shortest, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedLoop,
                         ::testing::Values(Rate{60, "surface"}, Rate{75, "surface"},
                                           Rate{120, "surface"}, Rate{144, "surface"},
                                           Rate{165, "surface"}, Rate{240, "surface"},
                                           Rate{1000, "surface"}, Rate{144, "vsync"}),
                         [](const ::testing::TestParamInfo<Rate>& param) {
                             return std::string(param.param.path) + "_" +
                                    std::to_string(static_cast<int>(param.param.hz)) + "Hz";
                         });

}  // namespace
