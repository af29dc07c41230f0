// The frame pacer: on which of the display's refreshes the game runs its next frame, so that it
// runs 60 frames a second on any display of 60 Hz or faster, as evenly as the display allows, and
// one a refresh below 60 Hz. It follows the refreshes as a beat: where they should fall, with a
// period learned from the refreshes themselves, so that a late reading, jitter, a missed refresh
// or the frame's own work moves no frame. It never calls the platform.
#pragma once

#include <cstdint>

namespace kit {

struct Pacer {
    // Set by a backend whose every call is a refresh of its own (a page's refresh callback,
    // which the browser calls once a refresh), unlike a present that may return at once: a
    // reading equal to or short of the one before is then the next refresh read on a coarse
    // clock, never the same refresh seen again.
    bool eachCallARefresh = false;
    bool seen = false;
    double lastReadMs = 0.0;
    // Readings that came this close after the one before, in a row: the same refresh seen again,
    // or a present that did not wait.
    int fastInRow = 0;

    // The clock's grain: the smallest step seen between two readings, and which of the last 32
    // readings equalled the one before. A clock of 4 ms or coarser (a browser that resists
    // fingerprinting) gives the same time to several refreshes; each call is then a refresh.
    double grainMs = 0.0;
    std::uint32_t sameReadings = 0;
    bool coarseClock = false;
    double coarseFromMs = 0.0;
    // On a coarse clock, the refresh's time as the beat's period added up call by call: the
    // line through coarse readings wavers by more than half a fast display's period.
    double coarseAtMs = 0.0;
    bool coarseLearned = false;

    // The last readings, oldest overwritten first, from which a beat is found.
    static constexpr int kRing = 16;
    double ring[kRing] = {};
    int ringCount = 0;
    int ringNext = 0;

    // The beat: refresh `index` on a line through the readings (a least-squares fit that forgets
    // old readings), whose slope is the period.
    bool locked = false;
    double index = 0.0;
    double weight = 0.0;
    double meanIndex = 0.0;
    double meanMs = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
    // Which of the last 8 readings fell off the beat; enough of them and it is found afresh.
    std::uint32_t offBeat = 0;
    // Readings since the beat was found, and how many beats in a row were lost young: a display
    // without a steady rate (one that follows the present) seems to have one now and then, and
    // a beat is then found only from more readings that sit closer on it.
    int beatAge = 0;
    int youngLosses = 0;

    // When the next frame is due (ms), 60 a second from the first; and the refresh of the last.
    double dueMs = 0.0;
    double lastFrameMs = 0.0;
    // N while the display runs at a whole multiple N of 60 Hz, where every Nth refresh carries
    // a frame; else 0.
    int wholeMultiple = 0;
    // How many refreshes after the frame's refresh its picture usually reaches the display (the
    // first refresh seen after it), over the last frames: one seen later was held up by a
    // missed refresh, and the next frame keeps its distance from where it really was shown.
    static constexpr int kOffsets = 8;
    long offsets[kOffsets] = {};
    int offsetCount = 0;
    int offsetNext = 0;
    bool justRan = false;
};

// Called with the time (ms, any origin, the same clock each time) of every display refresh the
// backend sees: a page's refresh callback, or the return of a present that waits for the
// vertical blank. True when the game runs its next frame on this refresh; never twice for one
// refresh, and nothing made up after a stall.
bool PaceRefresh(Pacer* pacer, double nowMs);

// Called when a frame ran without the pacer (the frame loop's own floor paced it) at nowMs: the
// next is due a frame later, and the beat is found afresh from the refreshes that come next.
void NoteUnpacedFrame(Pacer* pacer, double nowMs);

}  // namespace kit
