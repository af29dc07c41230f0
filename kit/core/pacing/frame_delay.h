// The frame delay: where the pacer keeps the display's beat, the frame loop waits after the
// refresh and reads the keys, runs the frame and presents as late as the frame's own work
// allows, so that the picture still makes the refresh that shows it and shows keys pressed
// just before. The time it leaves is the frame's work and the present's cost as measured
// lately (their peak, which sinks back slowly) and a margin on top: a missed refresh widens
// the margin at once, and a long run of frames that made theirs narrows it a little, never
// below where a miss that was the margin's came lately. BRAKKA_FRAME_DELAY=off turns it off.
#pragma once

namespace kit {

struct FrameDelay {
    bool on = true;
    double marginMs = 2.0;
    // The narrowest margin for now: just above the last one a refresh was missed with.
    double floorMs = 1.0;
    // The peak of the frames' work and their presents' cost, sinking back frame by frame.
    double needMs = 0.0;
    int goodInRow = 0;
    int sinceProbe = 0;
    // The frame under way: when it should have woken (or woke, if sooner), when its present
    // began, the refresh it aims at.
    double wokeMs = 0.0;
    double presentFromMs = 0.0;
    double targetMs = 0.0;
    double periodMs = 0.0;
    bool underWay = false;
    // Counted for the record.
    long frames = 0;
    long missed = 0;
};

// When the frame should start to make the refresh at targetMs, the one after the refresh it
// runs on: nowMs itself where its work and the margin leave too little to wait.
double DelayedStart(const FrameDelay& d, double nowMs, double targetMs);

// A delayed frame's measure: its work and its present's cost, and whether its picture missed
// the refresh it aimed at.
void NoteDelayedFrame(FrameDelay* d, double workMs, bool missed);

}  // namespace kit
