// The pacing figures of a run and the rule they are judged by, for every C++ pacing test: over
// any 10 s of a stretch, 60 frames a second within 1% on a display of 60 Hz or more and one a
// refresh below; never two frames on one refresh; the gaps between frames all alike on a whole
// multiple of 60 Hz and within one refresh of each other elsewhere.
#pragma once

#include <string>
#include <vector>

namespace pacing {

// A frame as the player sees it: when it reached the display and on which refresh (the
// display's own count, missed refreshes included).
struct ShownFrame {
    double seconds;
    long refresh;
};

// A stretch of the run judged on its own: the display's rate there (0 for a display without a
// steady rate, which is held to the frames a second alone), from when to when.
struct Stretch {
    double hz;
    double fromS;
    double toS;
};

struct Figures {
    double fewestPerSecond = 1e9;
    double mostPerSecond = 0.0;
    long shortestGap = 1000000;
    long longestGap = 0;
    double longestGapMs = 0.0;
    int mostOnARefresh = 0;
};

// The figures over one stretch. Gaps across a refresh in `missed` (which the display never
// delivered) are left out: no pacer can help them.
Figures Measure(const std::vector<ShownFrame>& frames, const Stretch& stretch,
                const std::vector<long>& missed = {});

// What of the rule the figures break, or "" when they keep it. evenGaps: the gaps must all be
// alike on a whole multiple of 60 Hz (a steady, exact display), else within one refresh.
std::string BrokenRule(const Figures& f, double hz, bool evenGaps);

// One line of figures for the record.
std::string Describe(const Figures& f);

// The frames of a kit's refresh log (BRAKKA_REFRESH_LOG), each refresh its line's number, from
// the first line's time.
std::vector<ShownFrame> FramesOfRefreshLog(const std::string& path);

}  // namespace pacing
