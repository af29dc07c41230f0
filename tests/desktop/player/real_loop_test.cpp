// Run's frame loop in a real window: the frame pace, the background, the close message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/desktop/player/player_game.h"
#include "tests/desktop/player/x_display.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

constexpr int kStartButton = 4;  // button 5
constexpr int kStickY = 1;
constexpr double kFloorMs = 16.0;

class RealLoop : public ::testing::Test {
  protected:
    void TearDown() override {
        sdlhooks::DetachPad();
        unsetenv("BRAKKA_PRESENT");
    }

    player::GameFolder folder;
    player::ScriptedGame game;
};

struct Periods {
    double mean = 0;
    double median = 0;
    double p99 = 0;
    double longest = 0;
};

Periods PeriodsMs(const std::vector<double>& times) {
    std::vector<double> ms;
    for (std::size_t i = 1; i < times.size(); ++i) {
        ms.push_back((times[i] - times[i - 1]) * 1000.0);
    }
    std::sort(ms.begin(), ms.end());
    Periods p;
    if (ms.empty()) {
        return p;
    }
    p.mean = (times.back() - times.front()) * 1000.0 / static_cast<double>(ms.size());
    p.median = ms[ms.size() / 2];
    p.p99 = ms[(ms.size() * 99 + 99) / 100 - 1];
    p.longest = ms.back();
    return p;
}

class FramePace : public RealLoop, public ::testing::WithParamInterface<const char*> {};

// Over 1,100 frames of rounds (start held, the craft diving into the ground, round after
// round), the time between frames reaching the window. Xvfb has no refresh rate, so on the
// surface path the 16 ms floor paces the game. The vsync path's presents are held back by
// Xvfb's software renderer, on no display's beat; the kit keeps step with them as with a
// vertical blank, so a frame may be shown on two, at 60 frames a second. The floor runs from the
// end of one frame's wait to the next present, so a present that comes late is followed closely by
// the next: single periods may be short, their mean may not. The bounds are loose for a machine
// shared with other work; the figures are printed for the record.
TEST_P(FramePace, FramesFollowTheSixteenMillisecondFloor) {
    setenv("BRAKKA_PRESENT", GetParam(), 1);
    constexpr int kMeasured = 1100;
    // The first present of each frame, by its place among all presents.
    std::vector<std::size_t> firstPresents;
    int refreshHz = -1;
    std::string path;
    bool padAttached = false;
    game.afterHandler = [&] {
        if (game.frames == 1) {
            padAttached = sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick);
            sdlhooks::SetButton(kStartButton, true);
            sdlhooks::SetAxis(kStickY, 32767);
            refreshHz = sdlhooks::DisplayRefreshHz();
            path = sdlhooks::PresentPath();
            sdlhooks::StartPresentClock();
        }
        firstPresents.push_back(sdlhooks::PresentTimes().size());
        if (game.frames == kMeasured + 1) {
            sdlhooks::PushWindowClose();
        }
    };
    ASSERT_EQ(player::RunGame(game), 0);
    ASSERT_TRUE(padAttached);
    const std::vector<double> presents = sdlhooks::PresentTimes();
    // Where the kit keeps step with a vertical blank, a frame may be shown on more than one.
    std::vector<double> times;
    for (std::size_t first : firstPresents) {
        if (first < presents.size()) {
            times.push_back(presents[first]);
        }
    }
    EXPECT_GE(presents.size(), times.size());
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kMeasured + 1));
    const Periods p = PeriodsMs(times);
    const double floorMs = std::max(kFloorMs, refreshHz > 0 ? 1000.0 / refreshHz : 0.0);
    std::printf(
        "frame period over %d frames, present path %s: median %.2f ms, p99 %.2f ms, max %.2f "
        "ms, mean %.2f ms; floor %.1f ms, display refresh %d Hz; %zu presents\n",
        kMeasured, path.c_str(), p.median, p.p99, p.longest, p.mean, floorMs, refreshHz,
        presents.size());
    EXPECT_EQ(path == "surface", std::string(GetParam()) == "surface") << path;
    EXPECT_EQ(sdlhooks::FailedPresents(), 0) << sdlhooks::LastPresentError();
    // The clock counts whole milliseconds, so a frame may come out just under the floor.
    EXPECT_GE(p.mean, floorMs - 0.5);
    if (path == "surface") {
        EXPECT_EQ(presents.size(), times.size());
        EXPECT_GE(p.median, floorMs - 0.5);
    }
    EXPECT_LE(p.median, floorMs + 2.0);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FramePace, ::testing::Values("surface", "vsync"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             return std::string(param.param);
                         });

// A close click reaches the game as WM_DELETE_WINDOW from the window manager; the test's own
// helper sends it, mid-round. The frame in which it arrives is the last one: SaveData and EndKit
// run, the window goes, and the high-score file is not touched.
TEST_F(RealLoop, CloseMessageEndsTheGameAtTheTopOfTheNextFrame) {
    fixtures::WriteBytes("vorn.dat", {0, 0, 0, 0, 77, 0, 0, 0});
    const std::vector<std::uint8_t> before = fixtures::ReadBytes("vorn.dat");
    constexpr int kSendFrame = 60;
    int sent = -1;
    int stateWhenSent = -1;
    std::string window;
    game.afterHandler = [&] {
        if (game.frames == 1) {
            sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick);
            sdlhooks::SetButton(kStartButton, true);
        } else if (game.frames == 2) {
            sdlhooks::SetButton(kStartButton, false);
        } else if (game.frames == kSendFrame) {
            window = player::FindWindow("Brakka Vornathrix", getpid());
            sent = std::system((std::string(SEND_WM_DELETE) + " " + window).c_str());
            stateWhenSent = game.screenState;
        }
    };
    EXPECT_EQ(player::RunGame(game), 0) << "Run returns what EndKit returned";
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(stateWhenSent, PlayScreen);
    EXPECT_EQ(game.frames, kSendFrame) << "frames ran after the close message";
    EXPECT_TRUE(game.saved);
    EXPECT_EQ(player::FindWindow("Brakka Vornathrix", getpid()), "") << "the window is still open";
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), before);
}

// The focus goes to the root window mid-round and comes back a second later: in between no
// frame reaches the window, the game takes up exactly where it stood (the craft, flying right,
// moves its 2 pixels from the last frame before to the first frame after), and that first frame
// back is not held to the floor, as its wait counts from the frame before the pause.
TEST_F(RealLoop, InTheBackgroundNoFrameRunsAndTheFirstFrameBackHasNoWait) {
    // Early, so that the craft, flying right from frame 2, is still short of its right bound
    // however late the focus moves on a busy machine.
    constexpr int kAwayFrame = 10;
    constexpr int kStickX = 0;
    // Frames to run once the focus is back, and a bound for a focus that never goes.
    constexpr int kFramesBack = 30;
    constexpr int kMostFrames = kAwayFrame + 1200;
    std::vector<int> craftX;
    bool focusMoved = false;
    int closeFrame = kMostFrames;
    std::string window;
    std::string root;
    auto lastHandler = std::chrono::steady_clock::now();
    game.afterHandler = [&] {
        craftX.push_back(game.Craft().x);
        // The handler does not run while the game waits for the focus: a long pause since the
        // last one means the focus has been away and is back.
        const auto now = std::chrono::steady_clock::now();
        if (game.frames > kAwayFrame && now - lastHandler > std::chrono::milliseconds(500) &&
            closeFrame == kMostFrames) {
            closeFrame = game.frames + kFramesBack;
        }
        if (game.frames == 1) {
            window = player::FindWindow("Brakka Vornathrix", getpid());
            root = player::Capture("xwininfo -root | awk '/Window id/ {print $4}'");
            root = root.substr(0, root.find('\n'));
            sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick);
            sdlhooks::SetButton(kStartButton, true);
            sdlhooks::StartPresentClock();
        } else if (game.frames == 2) {
            sdlhooks::SetButton(kStartButton, false);
            sdlhooks::SetAxis(kStickX, 32767);
        } else if (game.frames == kAwayFrame) {
            // Moved beside the game, so that no frame waits while xdotool starts on a busy
            // machine: that would be a pause of its own. The focus stays away a fixed second:
            // the pause it makes is what this test measures.
            focusMoved = !window.empty() &&
                         std::system(("(xdotool windowfocus " + root + "; sleep 1; xdotool " +
                                      "windowfocus " + window + ") >/dev/null 2>&1 &")
                                         .c_str()) == 0;
        }
        if (game.frames == closeFrame) {
            sdlhooks::PushWindowClose();
        }
        lastHandler = std::chrono::steady_clock::now();
    };
    ASSERT_EQ(player::RunGame(game), 0);
    ASSERT_TRUE(focusMoved);
    const std::vector<double> times = sdlhooks::PresentTimes();
    ASSERT_EQ(times.size(), craftX.size());
    // The pause looked for comes after the focus was moved; frame 1 looks up the windows.
    std::size_t gap = kAwayFrame;
    for (std::size_t i = kAwayFrame; i < times.size(); ++i) {
        if (times[i] - times[i - 1] > times[gap] - times[gap - 1]) {
            gap = i;
        }
    }
    ASSERT_LT(gap + 1, times.size());
    const double awayMs = (times[gap] - times[gap - 1]) * 1000.0;
    const double backMs = (times[gap + 1] - times[gap]) * 1000.0;
    std::printf(
        "no frame for %.0f ms (frame %zu); the next frame came %.2f ms after the first "
        "frame back\n",
        awayMs, gap, backMs);
    EXPECT_GT(awayMs, 500.0);
    EXPECT_GE(gap, static_cast<std::size_t>(kAwayFrame - 1));
    EXPECT_EQ(craftX[gap] - craftX[gap - 1], 2);
    EXPECT_LT(backMs, kFloorMs - 4.0);
    EXPECT_EQ(sdlhooks::FailedPresents(), 0) << sdlhooks::LastPresentError();
    EXPECT_EQ(game.screenState, PlayScreen);
}

}  // namespace
