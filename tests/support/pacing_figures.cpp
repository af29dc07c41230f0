// The pacing figures and the rule, once for every C++ pacing test.
#include "tests/support/pacing_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pacing {

// Reduces a run's shown frames to a few extremes and judges them against the display's rate.
// FramesOfRefreshLog can supply the frames, Measure takes the figures over one stretch, and
// BrokenRule names the first breach it finds. Frames must be in time order, since Measure compares
// neighbours. It does not read the stretch's hz; the caller passes the rate to BrokenRule.
Figures Measure(const std::vector<ShownFrame>& frames, const Stretch& s,
                const std::vector<long>& missed) {
    Figures f;
    // The 10 s window slides by half a second; 1e-9 keeps rounding from losing the last one. A
    // stretch under 10 s has no window and leaves the starting values.
    for (double from = s.fromS; from + 10.0 <= s.toS + 1e-9; from += 0.5) {
        const auto n = std::count_if(frames.begin(), frames.end(), [&](const ShownFrame& x) {
            return x.seconds >= from && x.seconds < from + 10.0;
        });
        f.fewestPerSecond = std::min(f.fewestPerSecond, static_cast<double>(n) / 10.0);
        f.mostPerSecond = std::max(f.mostPerSecond, static_cast<double>(n) / 10.0);
    }
    int onThisRefresh = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Refreshes 4, 4, 5 count 1, 2, 1. Frames before the stretch count too, so a run crossing
        // its start is not cut short.
        onThisRefresh = i > 0 && frames[i].refresh == frames[i - 1].refresh ? onThisRefresh + 1 : 1;
        if (frames[i].seconds < s.fromS || frames[i].seconds >= s.toS) {
            continue;
        }
        f.mostOnARefresh = std::max(f.mostOnARefresh, onThisRefresh);
        if (i == 0 || frames[i - 1].seconds < s.fromS) {
            continue;
        }
        // Taken before the missed test, so this figure includes gaps across missed refreshes.
        f.longestGapMs =
            std::max(f.longestGapMs, (frames[i].seconds - frames[i - 1].seconds) * 1000.0);
        const bool acrossMissed = std::any_of(missed.begin(), missed.end(), [&](long m) {
            return frames[i - 1].refresh < m && m < frames[i].refresh;
        });
        if (acrossMissed) {
            continue;
        }
        const long gap = frames[i].refresh - frames[i - 1].refresh;
        f.shortestGap = std::min(f.shortestGap, gap);
        f.longestGap = std::max(f.longestGap, gap);
    }
    return f;
}

std::string BrokenRule(const Figures& f, double hz, bool evenGaps) {
    char why[160];
    if (f.mostOnARefresh > 1) {
        std::snprintf(why, sizeof why, "%d frames on one refresh", f.mostOnARefresh);
        return why;
    }
    // The 59.5 limit lets a 59.94 Hz display count as 60.
    const bool below60 = hz > 0.0 && hz < 59.5;
    const double want = below60 ? hz : 60.0;
    if (f.fewestPerSecond < want * 0.99 || f.mostPerSecond > want * 1.01) {
        std::snprintf(why, sizeof why, "%.2f-%.2f frames a second, want %.2f within 1%%",
                      f.fewestPerSecond, f.mostPerSecond, want);
        return why;
    }
    if (hz <= 0.0) {
        return "";
    }
    // 120 Hz gives n = 2 and is whole; 144 Hz also gives 2, but is 20% off 120, so it is not.
    const long n = below60 ? 1 : std::lround(hz / 60.0);
    const bool whole = below60 || std::fabs(hz / (60.0 * static_cast<double>(n)) - 1.0) < 0.002;
    if ((below60 || (whole && evenGaps)) && (f.shortestGap != n || f.longestGap != n)) {
        std::snprintf(why, sizeof why, "gaps of %ld-%ld refreshes, want %ld each", f.shortestGap,
                      f.longestGap, n);
        return why;
    }
    // At 144 Hz, gaps of 2 and 3 pass; 2 and 4 do not.
    if (f.longestGap - f.shortestGap > 1) {
        std::snprintf(why, sizeof why, "gaps of %ld-%ld refreshes, more than one apart",
                      f.shortestGap, f.longestGap);
        return why;
    }
    return "";
}

std::string Describe(const Figures& f) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%6.2f-%6.2f frames/s, gaps %ld-%ld refreshes (longest %.1f ms), at most %d "
                  "frame a refresh",
                  f.fewestPerSecond, f.mostPerSecond, f.shortestGap, f.longestGap, f.longestGapMs,
                  f.mostOnARefresh);
    return line;
}

std::vector<ShownFrame> FramesOfRefreshLog(const std::string& path) {
    std::vector<ShownFrame> frames;
    std::ifstream log(path);
    std::string line;
    double first = -1.0;
    for (long refresh = 0; std::getline(log, line); ++refresh) {
        std::istringstream words(line);
        double ms = 0.0;
        int shown = 0;
        int next = 0;
        // An incomplete line ends the reading and keeps the frames so far.
        if (!(words >> ms >> shown >> next)) {
            break;
        }
        if (first < 0.0) {
            first = ms;
        }
        // A line showing 0 adds no frame but still advances refresh, widening the next gap; 2 adds
        // two frames on one refresh.
        for (int i = 0; i < shown; ++i) {
            frames.push_back({(ms - first) / 1000.0, refresh});
        }
    }
    return frames;
}

}  // namespace pacing
