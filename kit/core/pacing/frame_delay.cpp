// The frame delay's margin, learned from the frames.
#include "kit/core/pacing/frame_delay.h"

#include <algorithm>

namespace kit {
namespace {

// The margin: never narrower than kNarrowest nor wider than half a refresh, widened by kWiden
// at a miss, narrowed by kNarrowStep after kGoodRun frames in a row that made their refresh;
// the floor a miss set sinks by a step after kFloorRun such frames.
constexpr double kNarrowestMs = 1.0;
constexpr double kWidenMs = 2.0;
constexpr double kNarrowStepMs = 0.25;
constexpr int kGoodRun = 60;
constexpr int kFloorRun = 4 * kGoodRun;
// How fast the peak of the frames' work sinks back: 1.2 ms a second at 60 frames a second, so
// that a busy machine's late wake-ups, which come again within seconds, stay in it.
constexpr double kNeedSinksMs = 0.02;
// A wait shorter than this is not worth a sleep.
constexpr double kLeastLeftMs = 0.5;

}  // namespace

double DelayedStart(const FrameDelay& d, double nowMs, double targetMs) {
    const double start = targetMs - d.needMs - d.marginMs;
    return start - nowMs < kLeastLeftMs ? nowMs : start;
}

void NoteDelayedFrame(FrameDelay* d, double workMs, bool missed) {
    ++d->frames;
    // A frame that worked longer than any lately missed for its work; one that did not, for
    // the margin, which then keeps above where it missed for a while.
    const bool longerWork = workMs > d->needMs;
    d->needMs = std::max(workMs, d->needMs - kNeedSinksMs);
    if (missed) {
        ++d->missed;
        if (!longerWork) {
            d->floorMs = std::max(d->floorMs, d->marginMs + kNarrowStepMs);
        }
        d->marginMs = std::min(d->marginMs + kWidenMs, std::max(kNarrowestMs, d->periodMs / 2));
        d->goodInRow = 0;
        return;
    }
    ++d->goodInRow;
    if (d->goodInRow % kFloorRun == 0) {
        d->floorMs = std::max(kNarrowestMs, d->floorMs - kNarrowStepMs);
    }
    if (d->goodInRow % kGoodRun == 0) {
        d->marginMs = std::max(d->floorMs, d->marginMs - kNarrowStepMs);
    }
}

}  // namespace kit
