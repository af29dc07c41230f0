// The frame loop: its pacing, its end, and the set-up and shutdown around it.
#include <gtest/gtest.h>

#include "app/frame.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/game_harness.h"

namespace {

// A game object that only counts what Run asks of it.
class CountingFrame : public CFrame {
  public:
    // Counts the call before throwing, so a failed load still shows as attempted. The thrown value
    // is an int, like the codes CGame's load steps throw.
    void LoadData() override {
        ++loads;
        if (failLoad) {
            throw -3;
        }
    }
    void SaveData() override { ++saves; }
    void Start() override { ++starts; }
    void OnOpening() override {}
    void Reset() override {}
    // The index is the screen state's number, which lets the tests compare a state directly with
    // the handler it ran.
    void Title() override { ++handlerCalls[0]; }
    void Option() override { ++handlerCalls[1]; }
    void Opening() override { ++handlerCalls[2]; }
    void Play() override { ++handlerCalls[3]; }
    void Clear() override { ++handlerCalls[4]; }
    void GameOver() override { ++handlerCalls[5]; }

    // Has to be set before Run, since loading happens once during start-up.
    bool failLoad = false;
    int loads = 0, saves = 0, starts = 0;
    int handlerCalls[6] = {};
};

// Frames whose work takes the given times on the virtual clock.
class TimedScript : public headless::Script {
  public:
    explicit TimedScript(std::vector<int> costs) : costs_(std::move(costs)) {}
    // The window stays open for as many frames as there are costs, so the length of the list sets
    // the length of the run.
    bool WindowOpen(int frame) override { return frame < static_cast<int>(costs_.size()); }
    int FrameCostMs(int frame) override { return costs_[static_cast<std::size_t>(frame)]; }
    // Ignores the frame number: with escape set, the key is already down when the loop first
    // looks.
    bool KeyHeld(int /*frame*/, int scanCode) override {
        return escape && scanCode == harness::kEscapeKey;
    }
    void Presented(int /*frame*/, const std::uint32_t* /*pixels*/, int /*width*/,
                   int /*height*/) override {
        ++presented;
    }
    bool escape = false;
    int presented = 0;

  private:
    std::vector<int> costs_;
};

// Configures the kit before Run, as the clock and script must be in place when it starts. The kit
// gets a pointer to the script, which therefore has to live through the run.
int RunWith(CountingFrame& frame, headless::Script& script, std::uint32_t clockStart = 1000000) {
    headless::Options options;
    options.script = &script;
    options.clockStartMs = clockStart;
    headless::Configure(options);
    return frame.Run();
}

TEST(FrameLoopTest, WaitsOnlyToTopAFrameUpToSixteenMilliseconds) {
    // The first frame never waits; 5 ms of work is followed by 11 of sleep, 16 or more by none.
    TimedScript script({5, 16, 30, 5, 0, 15});
    CountingFrame frame;
    EXPECT_EQ(RunWith(frame, script, 5000000), 0);
    // Of six frames, three sleep: the later 5 ms frame waits 11, the 0 ms frame 16 and the 15 ms
    // frame 1. The first is exempt, and 16 and 30 have used up their time.
    EXPECT_EQ(headless::Sleeps(), (std::vector<int>{11, 16, 1}));
}

TEST(FrameLoopTest, ClockWrappingBetweenFramesStillWaitsAtMostSixteen) {
    // The 31-bit clock wraps during the second frame: 8 ms elapsed, 8 to wait.
    TimedScript script({5, 8, 16});
    CountingFrame frame;
    // The clock starts at 0x7ffffff6 and reads 0x7ffffffb after the first 5 ms. Eight more carry
    // it past 0x7fffffff to 3, and the wait must still come from the 8 ms elapsed.
    RunWith(frame, script, 0x7fffffffu - 9);
    EXPECT_EQ(headless::Sleeps(), (std::vector<int>{8}));
    struct Case {
        // Elapsed time is counted across the wrap: from 0x7ffffffa to 1 is 7 ms, which leaves 9,
        // while 0x7ffffff0 to 2 is 18 and leaves none. A clock that steps back, 100 to 95, must
        // not cause a wait.
        std::int32_t last, now;
        int wait;
    } cases[] = {{0x7ffffff0, 0x00000002, 0},
                 {0x7ffffffa, 0x00000001, 9},
                 {0x7fffffff, 0x7fffffff, 16},
                 {1000, 1005, 11},
                 {100, 95, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(FrameWaitMs(c.last, c.now), c.wait) << c.last << " -> " << c.now;
    }
}

TEST(FrameLoopTest, RunStartsInTheTitleStateAndShutsDownOnce) {
    // Three frames of 16 ms fill their time, so the run involves no sleeping and ends when the
    // window closes.
    TimedScript script({16, 16, 16});
    CountingFrame frame;
    EXPECT_EQ(RunWith(frame, script), 0);
    EXPECT_EQ(frame.handlerCalls[0], 3) << "every frame is a title frame";
    EXPECT_EQ(script.presented, 3);
    EXPECT_EQ(frame.loads, 1);
    EXPECT_EQ(frame.starts, 1);
    EXPECT_EQ(frame.saves, 1);
    EXPECT_EQ(headless::StopCount(), 1);
}

TEST(FrameLoopTest, EachStateRunsItsOwnHandlerAndEveryFrameIsPresentedOnce) {
    // The handler of state n is the operation in slot 5 + n; past 0..5 no handler runs.
    struct Case {
        // Covers the numbers just outside 0..5 and both ends of the 32-bit range, since an
        // out-of-range state must run no handler and still present its frame.
        std::int32_t state;
        int handler;  // index into handlerCalls, or -1 for none
    } cases[] = {{0, 0},
                 {1, 1},
                 {2, 2},
                 {3, 3},
                 {4, 4},
                 {5, 5},
                 {-1, -1},
                 {6, -1},
                 {11, -1},
                 {0x7fffffff, -1},
                 {-0x7fffffff - 1, -1}};
    for (const Case& c : cases) {
        // One more cost than the three frames run below, so the window is still open for the last
        // of them.
        TimedScript script({16, 16, 16, 16});
        headless::Options options;
        options.script = &script;
        headless::Configure(options);
        CountingFrame frame;
        ASSERT_TRUE(frame.StartRun());
        // Set once start-up is done and before the first frame. The counting handlers leave the
        // state alone, so it holds for all three frames.
        frame.screenState = c.state;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(frame.RunFrame()) << "state " << c.state;
        }
        for (int h = 0; h < 6; ++h) {
            EXPECT_EQ(frame.handlerCalls[h], h == c.handler ? 3 : 0)
                << "state " << c.state << ", handler of state " << h;
        }
        EXPECT_EQ(script.presented, 3) << "state " << c.state;
        EXPECT_EQ(frame.EndRun(), 0);
        EXPECT_EQ(frame.saves, 1);
    }
}

TEST(FrameLoopTest, EscapeHeldAtTheTopEndsBeforeAnyFrame) {
    // The window would stay open for two frames, so a run without any title frame shows that
    // Escape ended it.
    TimedScript script({16, 16});
    script.escape = true;
    CountingFrame frame;
    EXPECT_EQ(RunWith(frame, script), 0);
    EXPECT_EQ(frame.handlerCalls[0], 0);
    EXPECT_EQ(frame.saves, 1) << "SaveData still runs";
    EXPECT_EQ(headless::StopCount(), 1) << "EndKit still runs";
}

TEST(FrameLoopTest, LoadFailureShowsTheMessageAndEndsWithoutShutdown) {
    TimedScript script({16});
    CountingFrame frame;
    frame.failLoad = true;
    // Run answers -1 although the load threw -3: the code itself does not reach the caller.
    EXPECT_EQ(RunWith(frame, script), -1);
    EXPECT_EQ(headless::MessageBoxes(), (std::vector<std::string>{"MESSAGE: LOAD FILE ERROR"}));
    EXPECT_EQ(frame.starts, 0);
    EXPECT_EQ(frame.saves, 0);
    EXPECT_EQ(frame.handlerCalls[0], 0);
    EXPECT_EQ(headless::StopCount(), 0) << "EndKit is not called after a load failure";
    // Run left the kit started, so the test shuts it down itself before the next one.
    EndKit();
}

TEST(FrameLoopTest, KitThatCannotStartEndsTheRunAtOnce) {
    TimedScript script({16});
    CountingFrame frame;
    // Set up by hand because RunWith has no way to ask for a failed start. No EndKit follows, as
    // the kit did not start.
    headless::Options options;
    options.script = &script;
    options.failStart = true;
    headless::Configure(options);
    EXPECT_EQ(frame.Run(), -1);
    EXPECT_EQ(frame.loads, 0);
    EXPECT_TRUE(headless::MessageBoxes().empty());
    EXPECT_EQ(headless::StopCount(), 0);
}

}  // namespace
