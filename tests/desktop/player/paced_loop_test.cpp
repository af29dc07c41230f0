// Run's frame loop in a real window whose present waits for a made-up display on a virtual clock
// (an X server has none to give), rows of the pacer's table run by name: at each display rate,
// and on refreshes that start with a burst of presents that return at once, jump from 60 to
// 144 Hz, are read jittered or now and then missed, the game's frames keep the display's beat
// as the pace judge holds them to it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "kit/core/pacing/fake_refresh.h"
#include "kit/kit.h"
#include "tests/desktop/player/player_game.h"
#include "tests/support/pacing/pace_judge.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

struct Display {
    const char* row;  // of tests/support/displays/table.txt
    const char* path;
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
    const Display row = GetParam();
    const std::string fake = std::string(BRAKKA_DISPLAYS) + "#" + row.row;
    kit::FakeDisplay display;
    std::string why;
    ASSERT_TRUE(kit::ReadFakeDisplay(fake, &display, &why)) << why;
    const std::string log = folder.Path("refresh.log");
    setenv("BRAKKA_FAKE_REFRESH", ("list:" + fake).c_str(), 1);
    setenv("BRAKKA_REFRESH_LOG", log.c_str(), 1);
    setenv("BRAKKA_PRESENT", row.path, 1);
    // The virtual clock runs from 0; the game ends once it has run the row's time.
    game.afterHandler = [&] {
        if (NowMilliseconds(0) >= display.runS * 1000.0 && game.frames > 0) {
            sdlhooks::PushWindowClose();
        }
    };
    ASSERT_EQ(player::RunGame(game), 0);
    std::vector<pacing::Seen> seen;
    ASSERT_TRUE(pacing::ReadRefreshLog(log, &seen, &why)) << why;
    const pacing::Judged judged = pacing::Judge(&display, seen);
    std::string lines;
    for (const std::string& line : judged.lines) {
        std::printf("%s path, %s: %s\n", row.path, row.row, line.c_str());
        lines += "\n" + line;
    }
    EXPECT_TRUE(judged.ok) << row.row << lines;
}

INSTANTIATE_TEST_SUITE_P(Rates, PacedLoop,
                         ::testing::Values(Display{"60hz", "surface"}, Display{"75hz", "surface"},
                                           Display{"120hz", "surface"}, Display{"144hz", "surface"},
                                           Display{"165hz", "surface"}, Display{"240hz", "surface"},
                                           Display{"1000hz", "surface"}, Display{"144hz", "vsync"},
                                           Display{"144hz-after-11-fast-presents", "surface"},
                                           Display{"60hz-then-144hz", "surface"},
                                           Display{"144hz-jitter-2ms", "surface"},
                                           Display{"120hz-every-7th-missed", "surface"}),
                         [](const ::testing::TestParamInfo<Display>& param) {
                             std::string name =
                                 std::string(param.param.path) + "_" + param.param.row;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
