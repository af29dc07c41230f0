// The frame pacer against the rule players see, over a table of displays and of the ways their
// refreshes reach the game: 60 frames a second on any display of 60 Hz or more, every gap the
// same on a whole multiple of 60 Hz and within one refresh elsewhere, one frame a refresh below
// 60 Hz, never two frames on one refresh, nothing made up after a stall.
#include "kit/core/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPlaySeconds = 60.0;
constexpr double kHalfway = 30.0;
constexpr double kStallSeconds = 2.0;
// The first half second teaches the pacer the display; so does the one after a change of rate.
constexpr double kSettleSeconds = 0.5;

enum class Feed { kExact, kJittered, kCoarse, kMissedRefresh, kRateChange, kStall };

struct Row {
    double hz;
    Feed feed;
};

const char* FeedName(Feed feed) {
    constexpr const char* kNames[] = {"exact",          "jittered",    "whole ms",
                                      "missed refresh", "rate change", "2 s stall"};
    return kNames[static_cast<int>(feed)];
}

// The rate the display switches to halfway, as a phone does between 60 and 120 Hz.
double SecondRate(double hz) {
    return hz >= 90.0 ? 60.0 : 2.0 * hz;
}

// A refresh as the backend sees it: the time it reads and the display's own count.
struct Refresh {
    double ms;
    long index;
};

// A stretch of the run judged on its own: the display's rate there, from when to when.
struct Stretch {
    double hz;
    double fromS;
    double toS;
};

struct Trial {
    std::vector<Refresh> refreshes;
    std::vector<Stretch> stretches;
    long missedIndex = -1;
};

Trial MakeTrial(const Row& row) {
    Trial trial;
    std::mt19937 jitter(23);
    std::uniform_real_distribution<double> within(-0.5, 0.5);
    const double second = row.feed == Feed::kRateChange ? SecondRate(row.hz) : row.hz;
    // The display's clock does not start at 0.
    double t = 1234.5;
    const double start = t;
    long index = 0;
    for (; t - start < kPlaySeconds * 1000.0; ++index) {
        const double at = (t - start) / 1000.0;
        t += 1000.0 / (at < kHalfway ? row.hz : second);
        if (row.feed == Feed::kStall && at >= kHalfway && at < kHalfway + kStallSeconds) {
            continue;
        }
        if (row.feed == Feed::kMissedRefresh && trial.missedIndex < 0 && at >= kHalfway) {
            trial.missedIndex = index;
            continue;
        }
        double seen = t;
        if (row.feed == Feed::kJittered) {
            seen += within(jitter);
        } else if (row.feed == Feed::kCoarse) {
            seen = std::floor(seen);
        }
        trial.refreshes.push_back({seen, index});
    }
    switch (row.feed) {
        case Feed::kRateChange:
            trial.stretches = {{row.hz, kSettleSeconds, kHalfway},
                               {second, kHalfway + kSettleSeconds, kPlaySeconds}};
            break;
        case Feed::kStall:
            trial.stretches = {{row.hz, kSettleSeconds, kHalfway},
                               {row.hz, kHalfway + kStallSeconds, kPlaySeconds}};
            break;
        default:
            trial.stretches = {{row.hz, kSettleSeconds, kPlaySeconds}};
            break;
    }
    return trial;
}

struct Frame {
    double seconds;
    long refresh;
};

// Every refresh to the pacer, as the page's refresh callback and a waiting present give them.
std::vector<Frame> PaceDisplay(const Trial& trial) {
    kit::Pacer pacer;
    std::vector<Frame> frames;
    const double start = trial.refreshes.front().ms;
    for (const Refresh& r : trial.refreshes) {
        if (kit::PaceRefresh(&pacer, r.ms)) {
            frames.push_back({(r.ms - start) / 1000.0, r.index});
        }
    }
    return frames;
}

// The three figures over one stretch: frames a second over each 10 s within it (the fewest and
// the most), the gaps between frames in refreshes (shortest, longest), and the most frames on
// one refresh.
struct Figures {
    double fewestPerSecond = 1e9;
    double mostPerSecond = 0.0;
    long shortestGap = 1000000;
    long longestGap = 0;
    int mostOnARefresh = 0;
};

Figures Measure(const std::vector<Frame>& frames, const Stretch& s, long missedIndex) {
    Figures f;
    for (double from = s.fromS; from + 10.0 <= s.toS + 1e-9; from += 1.0) {
        const auto n = std::count_if(frames.begin(), frames.end(), [&](const Frame& x) {
            return x.seconds >= from && x.seconds < from + 10.0;
        });
        f.fewestPerSecond = std::min(f.fewestPerSecond, static_cast<double>(n) / 10.0);
        f.mostPerSecond = std::max(f.mostPerSecond, static_cast<double>(n) / 10.0);
    }
    int onThisRefresh = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        onThisRefresh = i > 0 && frames[i].refresh == frames[i - 1].refresh ? onThisRefresh + 1 : 1;
        f.mostOnARefresh = std::max(f.mostOnARefresh, onThisRefresh);
        if (i == 0 || frames[i - 1].seconds < s.fromS || frames[i].seconds > s.toS) {
            continue;
        }
        // A refresh the display never delivered makes a gap no pacer can help.
        if (frames[i - 1].refresh < missedIndex && frames[i].refresh > missedIndex) {
            continue;
        }
        const long gap = frames[i].refresh - frames[i - 1].refresh;
        f.shortestGap = std::min(f.shortestGap, gap);
        f.longestGap = std::max(f.longestGap, gap);
    }
    return f;
}

// N when the rate is within a hair of N times 60 Hz, else 0.
int WholeMultiple(double hz) {
    const long n = std::lround(hz / 60.0);
    return n >= 1 && std::fabs(hz / (60.0 * static_cast<double>(n)) - 1.0) < 0.002
               ? static_cast<int>(n)
               : 0;
}

class PacerTable : public ::testing::TestWithParam<Row> {};

TEST_P(PacerTable, SixtyFramesASecondAsEvenlyAsTheDisplayAllows) {
    const Row row = GetParam();
    const Trial trial = MakeTrial(row);
    const std::vector<Frame> frames = PaceDisplay(trial);
    for (const Stretch& s : trial.stretches) {
        const Figures f = Measure(frames, s, trial.missedIndex);
        std::printf(
            "pacer %7.2f Hz %-15s %5.1f-%4.1fs: %6.2f-%6.2f frames/s, gaps %ld-%ld "
            "refreshes, at most %d frame a refresh\n",
            s.hz, FeedName(row.feed), s.fromS, s.toS, f.fewestPerSecond, f.mostPerSecond,
            f.shortestGap, f.longestGap, f.mostOnARefresh);
        EXPECT_EQ(f.mostOnARefresh, 1);
        const int n = WholeMultiple(s.hz);
        if (s.hz < 59.0) {
            // One frame a refresh, every refresh.
            EXPECT_EQ(f.shortestGap, 1);
            EXPECT_EQ(f.longestGap, 1);
            EXPECT_GE(f.fewestPerSecond, s.hz - 0.25);
            EXPECT_LE(f.mostPerSecond, s.hz + 0.15);
            continue;
        }
        EXPECT_GE(f.fewestPerSecond, 59.4);
        EXPECT_LE(f.mostPerSecond, 60.6);
        if (n > 0) {
            EXPECT_EQ(f.shortestGap, n) << "a doubled frame";
            EXPECT_EQ(f.longestGap, n) << "a skipped frame";
        } else {
            EXPECT_LE(f.longestGap - f.shortestGap, 1);
        }
    }
}

constexpr double kRates[] = {48,     50,  59.94, 60,  72,  75,  90, 100,
                             119.88, 120, 144,   165, 180, 240, 360};
constexpr Feed kFeeds[] = {Feed::kExact,         Feed::kJittered,   Feed::kCoarse,
                           Feed::kMissedRefresh, Feed::kRateChange, Feed::kStall};

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    for (Feed feed : kFeeds) {
        for (double hz : kRates) {
            rows.push_back({hz, feed});
        }
    }
    return rows;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name = std::to_string(static_cast<int>(std::lround(info.param.hz * 100))) + "cHz_";
    for (const char* c = FeedName(info.param.feed); *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Displays, PacerTable, ::testing::ValuesIn(AllRows()), RowName);

// A vsync that does not wait: the present returns at once, so the game would run as fast as
// the machine goes. The pacer says so within a few presents, and the frame loop's 16 ms floor
// paces the game from then on: never sooner than 16 ms, 62.5 frames a second.
TEST(PacerNoWait, APresentThatDoesNotWaitFallsBackToTheFloor) {
    for (const double presentMs : {0.0, 0.05, 0.4}) {
        kit::Pacer pacer;
        constexpr double kWorkMs = 0.3;
        constexpr double kFloorMs = 16.0;
        double now = 0.0;
        double frameEnd = 0.0;
        std::vector<double> frameEnds;
        int presents = 0;
        while (now < kPlaySeconds * 1000.0) {
            now += kWorkMs;
            // The present loop of a backend: present again while the pacer holds the frame.
            do {
                now += presentMs;
                ++presents;
            } while (!kit::PaceRefresh(&pacer, std::floor(now)) && kit::InStepWithDisplay(pacer));
            if (!kit::InStepWithDisplay(pacer)) {
                now = std::max(now, frameEnd + kFloorMs);
            }
            frameEnd = now;
            frameEnds.push_back(frameEnd);
        }
        EXPECT_FALSE(kit::InStepWithDisplay(pacer));
        double shortest = 1e9;
        for (std::size_t i = 1; i < frameEnds.size(); ++i) {
            shortest = std::min(shortest, frameEnds[i] - frameEnds[i - 1]);
        }
        const double perSecond = static_cast<double>(frameEnds.size()) / kPlaySeconds;
        std::printf(
            "pacer no-wait vsync (%.2f ms a present): %.2f frames/s, shortest gap %.2f ms, "
            "%d presents for %zu frames\n",
            presentMs, perSecond, shortest, presents, frameEnds.size());
        EXPECT_NEAR(perSecond, 62.5, 0.2);
        EXPECT_GE(shortest, kFloorMs - 1e-9);
    }
}

}  // namespace
