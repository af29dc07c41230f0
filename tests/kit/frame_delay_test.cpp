// The frame delay on a made-up 60 Hz display, on a clock only the test moves: Run's frame loop
// around frames whose work changes (1, 5 and 12 ms, a 30 ms hiccup, a busy second of 1-13 ms)
// and a present that costs 0.3 ms. The margin widens at a miss and narrows back, no refresh is
// missed twice in a row, and a key read at a frame's start reaches the display within a few ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/frame.h"
#include "kit/core/pacing/paced_present.h"

namespace {

constexpr double kPeriodMs = 1000.0 / 60.0;
constexpr double kPresentMs = 0.3;

double clockMs = 0.0;

double Clock() {
    return clockMs;
}

void Sleep(int ms) {
    // A sleep oversleeps a little, as the system's does.
    clockMs += ms + 0.2;
}

struct Frame {
    double startMs;   // the frame reads the keys
    double marginMs;  // the delay's margin as the frame starts
    long shownOn;     // the refresh that shows its picture
    long ranAfter;    // the last refresh before it started
};

struct Stretch {
    double seconds;
    double fromMs;  // each frame's work, drawn from fromMs to toMs
    double toMs;
};

// The work model: a quiet start, heavier frames, a hiccup, a busy second, quiet again.
const std::vector<Stretch> kModel = {
    {4.0, 1.0, 1.0},          {3.0, 5.0, 5.0},  {3.0, 12.0, 12.0}, {4.0, 1.0, 1.0},
    {1.0 / 60.0, 30.0, 30.0}, {20.0, 1.0, 1.0}, {1.0, 1.0, 13.0},  {30.0, 1.0, 1.0},
};

long RefreshAtOrAfter(double ms) {
    return static_cast<long>(std::ceil(ms / kPeriodMs - 1e-9));
}

std::vector<Frame> RunModel(bool delay) {
    clockMs = 0.0;
    kit::PacedPresent paced;
    kit::RefreshSource source;
    source.window = true;
    source.clockMs = Clock;
    source.sleepMs = Sleep;
    kit::StartPacing(&paced, source);
    std::string why;
    EXPECT_TRUE(kit::ReadFakeRefresh("60", &paced.fake, &why)) << why;
    paced.delay.on = delay;
    std::mt19937 random(41);
    std::vector<Frame> frames;
    std::int32_t lastFrameEnd = 0;
    double stretchEnd = 0.0;
    for (const Stretch& s : kModel) {
        stretchEnd += s.seconds * 1000.0;
        std::uniform_real_distribution<double> work(s.fromMs, s.toMs);
        while (clockMs < stretchEnd) {
            const double start = clockMs;
            frames.push_back({start, paced.delay.marginMs, 0, RefreshAtOrAfter(start) - 1});
            clockMs += work(random);
            kit::BeginPresent(&paced);
            clockMs += kPresentMs;
            frames.back().shownOn = RefreshAtOrAfter(clockMs);
            kit::HoldFrame(&paced);
            const int wait = FrameWaitMs(lastFrameEnd, static_cast<std::int32_t>(clockMs));
            if (wait > 0) {
                kit::PacedSleep(&paced, wait);
            }
            lastFrameEnd = static_cast<std::int32_t>(clockMs);
        }
    }
    kit::StopPacing(&paced);
    return frames;
}

// A frame missed its refresh when the refresh after the one it started on did not show it.
bool Missed(const Frame& f) {
    return f.shownOn > f.ranAfter + 1;
}

// The median time from a frame's start (its key reading) to the refresh that shows it, over
// the frames that start from fromS to toS.
double MedianLatencyMs(const std::vector<Frame>& frames, double fromS, double toS) {
    std::vector<double> ms;
    for (const Frame& f : frames) {
        if (f.startMs >= fromS * 1000.0 && f.startMs < toS * 1000.0) {
            ms.push_back(static_cast<double>(f.shownOn) * kPeriodMs - f.startMs);
        }
    }
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 1e9 : ms[ms.size() / 2];
}

double MarginAt(const std::vector<Frame>& frames, double s) {
    for (const Frame& f : frames) {
        if (f.startMs >= s * 1000.0) {
            return f.marginMs;
        }
    }
    return frames.back().marginMs;
}

TEST(FrameDelay, TheMarginWidensAtAMissAndNarrowsBackWithNoRefreshMissedTwiceInARow) {
    const std::vector<Frame> on = RunModel(true);
    const std::vector<Frame> off = RunModel(false);
    const auto misses = [](const std::vector<Frame>& frames) {
        return std::count_if(frames.begin(), frames.end(), Missed);
    };
    std::printf(
        "frame delay: %zu frames, %ld missed (%ld without the delay); input to light "
        "%.1f ms median when quiet (%.1f without); margin %.2f before the hiccup, "
        "%.2f after, %.2f at the end\n",
        on.size(), static_cast<long>(misses(on)), static_cast<long>(misses(off)),
        MedianLatencyMs(on, 45.0, 65.0), MedianLatencyMs(off, 45.0, 65.0), MarginAt(on, 13.9),
        MarginAt(on, 14.1), on.back().marginMs);
    for (std::size_t i = 1; i < on.size(); ++i) {
        EXPECT_FALSE(Missed(on[i - 1]) && Missed(on[i]))
            << "two refreshes missed in a row, at " << on[i].startMs << " ms";
    }
    // The hiccup misses its refresh, and the margin is wider for the frames after it.
    EXPECT_GT(MarginAt(on, 14.1), MarginAt(on, 13.9));
    // Back to what it was before the hiccup once the frames are quiet again.
    EXPECT_LE(on.back().marginMs, MarginAt(on, 13.9) + 0.25);
    // The heavy frames and the hiccup cost a few misses, never a stutter.
    EXPECT_LE(misses(on), misses(off) + 6);
    // Quiet frames read the keys just before the refresh that shows them; without the delay,
    // almost a refresh before.
    EXPECT_LE(MedianLatencyMs(on, 45.0, 65.0), 4.0);
    EXPECT_GE(MedianLatencyMs(off, 45.0, 65.0), 12.0);
}

}  // namespace
