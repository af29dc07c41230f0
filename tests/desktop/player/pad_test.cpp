// The first pad in the real game through the SDL backend: present, pulled out, plugged back.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/kit.h"
#include "tests/desktop/player/player_game.h"
#include "tests/desktop/player/x_display.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

using sdlhooks::PadKind;

constexpr int kHalfTravel = 16384;

// Where a kind of pad has the controls the game uses.
struct PadLayout {
    int startButton;
    int bombButton;
    int axisX;
    int axisY;
};

PadLayout LayoutOf(PadKind kind) {
    if (kind == PadKind::kJoystick) {
        return {4, 0, 0, 1};
    }
    // A recognised controller: A is button 1 and Start also presses button 5.
    return {sdlhooks::ControllerButton("start"), sdlhooks::ControllerButton("a"),
            sdlhooks::ControllerAxis("leftx"), sdlhooks::ControllerAxis("lefty")};
}

// The d-pad: a hat on a joystick, four buttons on a controller.
void SetDpad(PadKind kind, bool up, bool down, bool left, bool right) {
    if (kind == PadKind::kJoystick) {
        sdlhooks::SetHat(up, down, left, right);
        return;
    }
    sdlhooks::SetButton(sdlhooks::ControllerButton("dpup"), up);
    sdlhooks::SetButton(sdlhooks::ControllerButton("dpdown"), down);
    sdlhooks::SetButton(sdlhooks::ControllerButton("dpleft"), left);
    sdlhooks::SetButton(sdlhooks::ControllerButton("dpright"), right);
}

// Pumps, outside any frame, until the keyboard reads as these bits: a real key event takes a
// moment to come through the X server, and no frame of the game may run meanwhile.
bool WaitForKeyboardBits(int bits) {
    for (int waited = 0; waited < fixtures::ScaledMilliseconds(3000); waited += 10) {
        if (PumpMessages() != 0) {
            return false;
        }
        if (ReadPadInput(0x1000) == bits) {
            return true;
        }
        SleepMilliseconds(10);
    }
    return false;
}

class PadInTheGame : public ::testing::TestWithParam<PadKind> {
  protected:
    void SetUp() override { harness::ResetProcessTables(); }
    void TearDown() override {
        player::HoldKey("Up", false);
        player::HoldKey("Left", false);
        frames.reset();
        sdlhooks::DetachPad();
    }

    // Runs one frame and checks how far the craft moved in it.
    void ExpectStep(int dx, int dy, const std::string& what) {
        const int x = game.Craft().x;
        const int y = game.Craft().y;
        ASSERT_TRUE(frames->Frame()) << what;
        EXPECT_EQ(game.Craft().x - x, dx) << what;
        EXPECT_EQ(game.Craft().y - y, dy) << what;
    }

    player::GameFolder folder;
    CGame game;
    std::unique_ptr<player::FrameByFrame> frames;
};

TEST_P(PadInTheGame, StartsSteersBombsAndOutlivesBeingPulledOut) {
    const PadKind kind = GetParam();
    const PadLayout pad = LayoutOf(kind);
    // Plugged in before the game opens its window.
    ASSERT_TRUE(sdlhooks::AttachPad(kind));
    frames = std::make_unique<player::FrameByFrame>(game);
    ASSERT_TRUE(frames->Started());

    ASSERT_TRUE(frames->Frame());
    ASSERT_EQ(game.screenState, TitleScreen);
    sdlhooks::SetButton(pad.startButton, true);
    ASSERT_TRUE(frames->Frame());
    EXPECT_EQ(game.screenState, PlayScreen) << "button 5 starts a round";
    sdlhooks::SetButton(pad.startButton, false);
    ExpectStep(0, 0, "first frame of the round, stick centred");

    // The stick moves the craft only from half its travel on: right is 2 pixels a frame.
    struct Stick {
        int x, y, dx, dy;
    };
    const Stick sticks[] = {
        {kHalfTravel - 1, 0, 0, 0},    {kHalfTravel, 0, 2, 0},     {-(kHalfTravel - 1), 0, 0, 0},
        {-kHalfTravel, 0, -1, 0},      {0, kHalfTravel - 1, 0, 0}, {0, kHalfTravel, 0, 1},
        {0, -(kHalfTravel - 1), 0, 0}, {0, -kHalfTravel, 0, -1},   {32767, -32768, 2, -1},
    };
    for (const Stick& s : sticks) {
        sdlhooks::SetAxis(pad.axisX, s.x);
        sdlhooks::SetAxis(pad.axisY, s.y);
        ExpectStep(s.dx, s.dy, "stick at " + std::to_string(s.x) + ", " + std::to_string(s.y));
        sdlhooks::SetAxis(pad.axisX, 0);
        sdlhooks::SetAxis(pad.axisY, 0);
        ExpectStep(0, 0, "stick back at the centre");
    }

    // The d-pad steers as the stick does.
    struct Dpad {
        bool up, down, left, right;
        int dx, dy;
    };
    const Dpad dpads[] = {
        {true, false, false, false, 0, -1}, {false, true, false, false, 0, 1},
        {false, false, true, false, -1, 0}, {false, false, false, true, 2, 0},
        {true, false, false, true, 2, -1},
    };
    for (const Dpad& d : dpads) {
        SetDpad(kind, d.up, d.down, d.left, d.right);
        ExpectStep(d.dx, d.dy,
                   std::string("d-pad") + (d.up ? " up" : "") + (d.down ? " down" : "") +
                       (d.left ? " left" : "") + (d.right ? " right" : ""));
        SetDpad(kind, false, false, false, false);
        ExpectStep(0, 0, "d-pad let go");
    }

    ASSERT_EQ(game.Craft().bombActive, 0);
    sdlhooks::SetButton(pad.bombButton, true);
    ASSERT_TRUE(frames->Frame());
    EXPECT_EQ(game.Craft().bombActive, 1) << "button 1 releases a bomb";
    sdlhooks::SetButton(pad.bombButton, false);

    // Keyboard and pad together: Up from the keyboard, right from the stick.
    player::HoldKey("Up", true);
    ASSERT_TRUE(WaitForKeyboardBits(0x8));
    sdlhooks::SetAxis(pad.axisX, 32767);
    ExpectStep(2, -1, "keyboard Up with the stick right");
    player::HoldKey("Up", false);
    ASSERT_TRUE(WaitForKeyboardBits(0));
    ExpectStep(2, 0, "the stick right alone");

    // Pulled out with the stick still pushed: the craft stops, the keyboard flies it on.
    sdlhooks::DetachPad();
    ExpectStep(0, 0, "the pad pulled out with its stick pushed");
    player::HoldKey("Left", true);
    ASSERT_TRUE(WaitForKeyboardBits(0x2));
    ExpectStep(-1, 0, "keyboard Left with no pad");
    player::HoldKey("Left", false);
    ASSERT_TRUE(WaitForKeyboardBits(0));
    ExpectStep(0, 0, "nothing held");

    // Plugged in again mid-round, it is taken again.
    ASSERT_TRUE(sdlhooks::AttachPad(kind));
    sdlhooks::SetAxis(pad.axisX, 32767);
    ExpectStep(2, 0, "the stick of the pad plugged in again");
    sdlhooks::SetAxis(pad.axisX, 0);
    SetDpad(kind, true, false, false, false);
    ExpectStep(0, -1, "the d-pad of the pad plugged in again");

    EXPECT_EQ(game.screenState, PlayScreen);
    EXPECT_EQ(game.Craft().state, Flying);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, PadInTheGame,
                         ::testing::Values(PadKind::kJoystick, PadKind::kController),
                         [](const ::testing::TestParamInfo<PadKind>& param) {
                             return param.param == PadKind::kJoystick ? "Joystick" : "Controller";
                         });

// Every button of a raw pad sets its own bit: button n as 1 << (n + 3).
TEST(PadButtons, OneToTwentyFourSetTheirBits) {
    harness::ResetProcessTables();
    player::GameFolder folder;
    CGame game;
    player::FrameByFrame frames(game);
    ASSERT_TRUE(frames.Started());
    ASSERT_TRUE(sdlhooks::AttachPad(PadKind::kJoystick));
    for (int n = 1; n <= 24; ++n) {
        sdlhooks::SetButton(n - 1, true);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(ReadPadInput(0x1001), 1 << (n + 3)) << "button " << n;
        sdlhooks::SetButton(n - 1, false);
    }
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadInput(0x1001), 0);
    sdlhooks::DetachPad();
}

}  // namespace
