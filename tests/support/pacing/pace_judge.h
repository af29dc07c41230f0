// The one judge of the game's pace, for every pacing test and bench in every language (the
// shell and the page's programs call it as the program pace-judge): a refresh log judged on the
// made-up display it ran on. The rule: over any 10 s of a settled stretch, 60 frames a second
// within 1% on a display of 60 Hz or more and one a refresh below; never two frames on one
// refresh; the gaps between frames, in refreshes, all alike on a whole multiple of 60 Hz read
// cleanly (no jitter, no misses, a fine clock) and within one refresh of each other elsewhere;
// and no freeze where the rate changes: no gap longer than a frame gap of the old rate and one
// refresh of the new. A stretch settles for the display's "settle" seconds after the start and
// after each change, stall, failure or run of fast presents.
#pragma once

#include <string>
#include <vector>

#include "kit/core/pacing/fake_refresh.h"

namespace pacing {

// A line of a refresh log (BRAKKA_REFRESH_LOG, "MS SHOWN [NEXT]"): a refresh the game saw, or a
// present that returned at once, as the game's clock read it, and the frames shown since the
// line before.
struct Seen {
    double ms;
    int shown;
};

bool ReadRefreshLog(const std::string& path, std::vector<Seen>* out, std::string* why);

struct Judged {
    bool ok = true;
    std::vector<std::string> lines;  // a line a verdict, "...: ok" or "...: BROKEN, why"
    // The first stretch's figures, for a bench's table.
    double fewestPerSecond = 0.0;
    double mostPerSecond = 0.0;
    long shortestGap = 0;
    long longestGap = 0;
};

// The log judged on the display (null: one not known, whose rate the log's own refreshes give
// and on which only the frames a second and one frame a refresh are held).
Judged Judge(const kit::FakeDisplay* display, const std::vector<Seen>& log);

}  // namespace pacing
