// The frame pacer, and the home of the game's pacing policy: 60 frames a second on any display
// of 60 Hz or more, as evenly as its rate allows (every Nth refresh at a whole multiple N of
// 60 Hz, else the refresh nearest each sixtieth of a second: 2, 3, 2, 3, 2 at 144 Hz), one a
// refresh below 60 Hz, never two on one refresh, nothing made up after a stall or a slow frame.
// The rate is learned from the refreshes as a beat (their phase and period), never taken from
// what the display reports, and followed as it changes; a late or jittered reading, a clock's
// grain, a missed refresh or the frame's own work moves no frame. Where there is no beat (a
// present that does not wait, a display that follows the present), frames run 60 a second by
// the clock, and a desktop's frame loop keeps its 16 ms floor (kit/core/pacing/paced_present.h).
// It never calls the platform.
#pragma once

#include "kit/core/pacing/refresh_beat.h"

namespace kit {

class Pacer {
  public:
    // eachCallARefresh: every call is a refresh of its own (a page's refresh callback), unlike
    // a present that may return at once; a reading equal to or short of the one before is then
    // the next refresh read on a coarse clock, never the same refresh seen again.
    Pacer() = default;
    explicit Pacer(bool eachCallARefresh)
        : eachCallARefresh_(eachCallARefresh), beat_(eachCallARefresh) {}

    // Called with the time (ms, any origin, the same clock each time) of every display refresh
    // the backend sees: a page's refresh callback, or the return of a present that waits for
    // the vertical blank. True when the game runs its next frame on this refresh.
    bool Refresh(double nowMs);
    // Called when a frame ran without the pacer (the frame loop's floor paced it) at nowMs: the
    // next is due a frame later, and the beat is found afresh from the refreshes that come next.
    void UnpacedFrame(double nowMs);
    // Readings in a row that came too soon after the one before to be a refresh of their own:
    // a present that did not wait.
    int FastInRow() const { return fastInRow_; }
    // Where the last reading sat on a beat: its period and when the refresh after it comes.
    bool NextRefresh(double* periodMs, double* atMs) const;

  private:
    void FramesOnBeat();
    bool RunByCount();
    bool RunByTime(double nowMs);
    void Restart(double nowMs, bool keepRate);

    bool eachCallARefresh_ = false;
    RefreshBeat beat_;
    bool seen_ = false;
    double lastReadMs_ = 0.0;
    int fastInRow_ = 0;
    bool lastOnBeat_ = false;
    // The frames, counted in refreshes on the beat (the refresh the next is due on, the last
    // one's), and in ms for the clock's rule where there is no beat.
    double nextFrame_ = 0.0;
    double lastFrame_ = 0.0;
    int wholeMultiple_ = 0;
    // Refreshes from the last frame to the one that showed it; the next such refresh is due.
    double lastShown_ = 1.0;
    bool shownPending_ = false;
    double dueMs_ = 0.0;
    double lastFrameMs_ = 0.0;
};

}  // namespace kit
