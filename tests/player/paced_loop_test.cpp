// Run's frame loop in a real window whose present waits for a made-up display on a virtual clock
// (an X server has none to give): at each display rate, and on refreshes that start with a burst
// of presents that return at once or jump from 60 to 144 Hz, the game's frames keep the
// display's beat, 60 a second from 60 Hz up, as evenly as the rate allows, never two on one
// refresh.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/player/player_game.h"
#include "tests/sdl_hooks/sdl_test_hooks.h"
#include "tests/support/pacing_figures.h"

namespace {

struct Display {
    const char* name;
    const char* path;
    double hz;  // the rate for a steady display; for a list, the rate it ends on
    // A refresh list (BRAKKA_FAKE_REFRESH=list:PATH), empty for a steady HZ/virtual.
    const char* list;
    double changeS;  // where a list moves from 60 Hz to `hz`, 0 for none
    double seconds;
};

class PacedLoop : public ::testing::TestWithParam<Display> {
  protected:
    void TearDown() override {
        unsetenv("BRAKKA_FAKE_REFRESH");
        unsetenv("BRAKKA_REFRESH_LOG");
        unsetenv("BRAKKA_PRESENT");
    }

    player::GameFolder folder;
    player::ScriptedGame game;
};

TEST_P(PacedLoop, FramesKeepTheDisplaysBeat) {
    const Display display = GetParam();
    std::string fake;
    if (*display.list != '\0') {
        const std::string list = folder.Path("refreshes.txt");
        std::ofstream(list) << display.list;
        fake = "list:" + list;
    } else {
        char rate[32];
        std::snprintf(rate, sizeof rate, "%g/virtual", display.hz);
        fake = rate;
    }
    const std::string log = folder.Path("refresh.log");
    setenv("BRAKKA_FAKE_REFRESH", fake.c_str(), 1);
    setenv("BRAKKA_REFRESH_LOG", log.c_str(), 1);
    setenv("BRAKKA_PRESENT", display.path, 1);
    // The virtual clock runs from 0; the game ends once it has shown the seconds asked for.
    game.afterHandler = [&] {
        if (NowMilliseconds(0) >= display.seconds * 1000.0 && game.frames > 0) {
            sdlhooks::PushWindowClose();
        }
    };
    ASSERT_EQ(player::RunGame(game), 0);
    const std::vector<pacing::ShownFrame> frames = pacing::FramesOfRefreshLog(log);
    ASSERT_FALSE(frames.empty());
    std::vector<pacing::Stretch> stretches;
    if (display.changeS > 0.0) {
        stretches = {{60.0, 2.0, display.changeS},
                     {display.hz, display.changeS + 2.0, display.seconds - 0.5}};
    } else {
        stretches = {{display.hz, 2.0, display.seconds - 0.5}};
    }
    for (const pacing::Stretch& s : stretches) {
        const pacing::Figures f = pacing::Measure(frames, s);
        std::printf("%s path, made-up %s, %4.1f-%4.1f s: %s\n", display.path, display.name, s.fromS,
                    s.toS, pacing::Describe(f).c_str());
        EXPECT_EQ(pacing::BrokenRule(f, s.hz, true), "") << display.name;
    }
    if (display.changeS > 0.0) {
        // No freeze as the rate jumps: a frame gap of the old rate and a refresh of the new.
        const pacing::Figures f =
            pacing::Measure(frames, {display.hz, display.changeS - 0.5, display.changeS + 2.0});
        EXPECT_LE(f.longestGapMs, 1000.0 / 60.0 + 1000.0 / display.hz + 0.01);
    }
}

constexpr char kBurstThen144[] = "fast 11\n6.944444 x 100000\n";
constexpr char k60Then144[] = "16.666667 x 720\n6.944444 x 100000\n";

INSTANTIATE_TEST_SUITE_P(
    Rates, PacedLoop,
    ::testing::Values(Display{"60Hz", "surface", 60, "", 0, 12.5},
                      Display{"75Hz", "surface", 75, "", 0, 12.5},
                      Display{"120Hz", "surface", 120, "", 0, 12.5},
                      Display{"144Hz", "surface", 144, "", 0, 12.5},
                      Display{"165Hz", "surface", 165, "", 0, 12.5},
                      Display{"240Hz", "surface", 240, "", 0, 12.5},
                      Display{"1000Hz", "surface", 1000, "", 0, 12.5},
                      Display{"144Hz", "vsync", 144, "", 0, 12.5},
                      Display{"burst_then_144Hz", "surface", 144, kBurstThen144, 0, 12.5},
                      Display{"60_then_144Hz", "surface", 144, k60Then144, 12, 24.5}),
    [](const ::testing::TestParamInfo<Display>& param) {
        return std::string(param.param.path) + "_" + param.param.name;
    });

}  // namespace
