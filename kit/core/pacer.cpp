// The frame pacer: 60 game frames a second on the display's own beat, learned from its refreshes.
#include "kit/core/pacer.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Where there is no vertical blank to keep step with, the frame loop's own floor.
constexpr double kFloorMs = 16.0;
// A refresh owed this little short of a frame runs it: floating error, not the display.
constexpr double kSlackMs = kFrameMs * 0.005;
// A gap this long is a stall (a hidden page, a window being dragged, a busy machine), not a
// run of missed refreshes: the game goes on where it was, with nothing made up.
constexpr double kStallMs = 100.0;
// No display refreshes faster than 500 Hz: refreshes closer than this are a present that does
// not wait.
constexpr double kFastestPeriodMs = 2.0;
// The recent refreshes set apart from the learned period by more than this are a new rate
// (60 and 120 Hz on a phone, a window moved to another monitor).
constexpr double kNewRate = 0.08;
// A display this close to a whole multiple of 60 Hz gets every Nth refresh; once locked, it
// stays so while within the wider bound, so that the learned period's last digits cannot
// make it waver.
constexpr double kLockWithin = 0.005;
constexpr double kStayLockedWithin = 0.01;
// The learned period is the mean of the intervals since it was learned afresh, and then of
// about the last 256: an old clock's coarse readings average out.
constexpr int kMostSamples = 256;
// A longer gap than this many refreshes teaches nothing about the period.
constexpr int kLongestMissed = 8;

// The recent intervals' period: their median, with each interval counted as the whole number
// of such periods it spans (a missed refresh as two), then their sum over that count.
double RecentPeriod(const Pacer& p) {
    double sorted[Pacer::kRecent];
    std::copy(p.recent, p.recent + Pacer::kRecent, sorted);
    std::sort(sorted, sorted + Pacer::kRecent);
    const double median = (sorted[Pacer::kRecent / 2 - 1] + sorted[Pacer::kRecent / 2]) / 2.0;
    if (median < kFastestPeriodMs) {
        return median;
    }
    double spanned = 0.0;
    long periods = 0;
    for (double interval : p.recent) {
        spanned += interval;
        periods += std::max(1L, std::lround(interval / median));
    }
    return spanned / static_cast<double>(periods);
}

void ChooseBeat(Pacer* p) {
    const double ratio = kFrameMs / p->periodMs;
    const long n = std::lround(ratio);
    const double within = n == p->everyNth ? kStayLockedWithin : kLockWithin;
    const int nth = n >= 1 && std::fabs(ratio / static_cast<double>(n) - 1.0) <= within
                        ? static_cast<int>(n)
                        : 0;
    if (nth == 0 && p->everyNth != 0) {
        p->owedMs = std::min(p->sinceFrame * p->periodMs, kFrameMs);
    }
    p->everyNth = nth;
}

void Learn(Pacer* p, double interval) {
    p->recent[p->recentNext] = interval;
    p->recentNext = (p->recentNext + 1) % Pacer::kRecent;
    p->recentCount = std::min(p->recentCount + 1, Pacer::kRecent);
    if (p->recentCount == Pacer::kRecent) {
        const double recent = RecentPeriod(*p);
        if (recent < kFastestPeriodMs) {
            p->noVerticalBlank = true;
            return;
        }
        // Whole of refreshes since the rate was last learned: the first or a fresh start.
        const bool fresh = p->periodMs == 0.0 || p->samples <= Pacer::kRecent;
        if (fresh || std::fabs(recent - p->periodMs) > kNewRate * p->periodMs) {
            // A new rate: the window still holds some of the old one, so this is only a start
            // that the next refreshes outweigh, until the window holds new ones alone.
            p->samples = fresh ? Pacer::kRecent + 1 : 0;
            p->periodMs = recent;
            p->recentCount = 0;
            ChooseBeat(p);
            return;
        }
    }
    if (p->periodMs == 0.0) {
        return;
    }
    const long k = std::lround(interval / p->periodMs);
    if (k >= 1 && k <= kLongestMissed) {
        p->samples = std::min(p->samples + 1, kMostSamples);
        p->periodMs += (interval / static_cast<double>(k) - p->periodMs) / p->samples;
    }
    ChooseBeat(p);
}

bool FrameDue(Pacer* p, double nowMs, double interval) {
    if (p->noVerticalBlank) {
        return nowMs - p->lastFrameMs >= kFloorMs;
    }
    // While the period is still unknown the interval stands for itself.
    const long k = p->periodMs > 0.0 ? std::lround(interval / p->periodMs) : 1;
    if (k == 0) {
        return false;  // the same refresh seen early, through jitter
    }
    p->sinceFrame += static_cast<int>(std::min<long>(k, kMostSamples));
    if (p->everyNth > 0) {
        return p->sinceFrame >= p->everyNth;
    }
    const double step = p->periodMs > 0.0 ? static_cast<double>(k) * p->periodMs : interval;
    p->owedMs += step;
    if (p->owedMs < kFrameMs - kSlackMs) {
        return false;
    }
    // What is left carries to the next frame, which keeps the gaps even (2, 3, 2, 3, 2 at
    // 144 Hz); never more than a refresh's worth, so a late refresh brings no burst.
    p->owedMs = std::clamp(p->owedMs - kFrameMs, 0.0, step / static_cast<double>(k));
    return true;
}

}  // namespace

bool PaceRefresh(Pacer* p, double nowMs) {
    const double interval = nowMs - p->lastRefreshMs;
    if (!p->seen || interval < 0.0 || interval > kStallMs) {
        p->seen = true;
        p->lastRefreshMs = nowMs;
        p->lastFrameMs = nowMs;
        p->owedMs = 0.0;
        p->sinceFrame = 0;
        return true;
    }
    p->lastRefreshMs = nowMs;
    Learn(p, interval);
    if (!FrameDue(p, nowMs, interval)) {
        return false;
    }
    p->lastFrameMs = nowMs;
    p->sinceFrame = 0;
    return true;
}

bool InStepWithDisplay(const Pacer& pacer) {
    return !pacer.noVerticalBlank;
}

}  // namespace kit
