// The frame pacer: on which of the display's refreshes the game runs its next frame, so that it
// runs 60 frames a second on any display of 60 Hz or faster, as evenly as the display allows.
// It learns the display's period from the refreshes themselves; it never calls the platform.
#pragma once

namespace kit {

struct Pacer {
    // The refresh period learned so far (ms), 0 while too few refreshes have been seen; and how
    // many intervals it stands on since it was last learned afresh.
    double periodMs = 0.0;
    int samples = 0;
    // The last intervals between refreshes, oldest overwritten first, to notice a new rate.
    static constexpr int kRecent = 16;
    double recent[kRecent] = {};
    int recentCount = 0;
    int recentNext = 0;
    bool seen = false;
    double lastRefreshMs = 0.0;
    double lastFrameMs = 0.0;
    // Game time the display owes since the last frame (ms), where frames are spread evenly.
    double owedMs = 0.0;
    // Refreshes since the last frame, and N while every Nth refresh carries a frame (a display
    // at a whole multiple of 60 Hz), else 0.
    int sinceFrame = 0;
    int everyNth = 0;
    // Refreshes came faster than any display gives them: the present does not wait.
    bool noVerticalBlank = false;
};

// Called by a backend with the time (ms, any origin, the same clock each time) of every display
// refresh it sees: a page's refresh callback, or the return of a present that waits for the
// vertical blank. True when the game runs its next frame on this refresh; never twice for one
// refresh, and nothing made up after a stall.
bool PaceRefresh(Pacer* pacer, double nowMs);

// False once the refreshes came faster than any display's: a present that does not wait. The
// pacer then runs a frame on a refresh only when 16 ms have passed since the last, and a
// backend that can sleep leaves the pace to the frame loop's own 16 ms floor.
bool InStepWithDisplay(const Pacer& pacer);

}  // namespace kit
