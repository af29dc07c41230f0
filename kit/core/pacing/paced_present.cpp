// Holding each presented frame until the refresh the pacer picks.
#include "kit/core/pacing/paced_present.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace kit {
namespace {

// Readings closer than this came from a present that did not wait; this many in a row and
// the frame loop's floor takes over.
constexpr double kNoWaitMs = 0.5;
constexpr int kNoWaitsForFloor = 3;
constexpr int kProbeEvery = 30;

double NowMs(const PacedPresent& p) {
    return p.fake.virtualClock ? p.virtualMs : p.source.clockMs();
}

// Waits for the made-up display's next refresh; the time it came.
double WaitFakeRefresh(PacedPresent* p) {
    const double now = NowMs(*p);
    const double at = NextFakeRefresh(&p->fake, now);
    if (p->fake.virtualClock) {
        p->virtualMs = at;
        return at;
    }
    for (double left = at - now; left > 0.0; left = at - p->source.clockMs()) {
        p->source.sleepMs(static_cast<int>(std::ceil(left)));
    }
    return p->source.clockMs();
}

// Shows the frame once more and waits for the refresh; false when the present cannot.
bool ShowAgain(PacedPresent* p, double* at) {
    if (p->fake.on) {
        if (FakePresentFails(p->fake, NowMs(*p))) {
            return false;
        }
        *at = WaitFakeRefresh(p);
        return true;
    }
    if (p->source.showAgain == nullptr || !p->source.showAgain()) {
        return false;
    }
    *at = NowMs(*p);
    return true;
}

void Note(PacedPresent* p, double at, bool nextMayGo) {
    if (p->log != nullptr) {
        std::fprintf(p->log, "%.3f %d %d\n", at, p->framesShown, nextMayGo ? 1 : 0);
    }
    p->framesShown = 0;
}

bool MayWait(const PacedPresent& p) {
    return p.source.window && (p.fake.on || p.source.presentWaits);
}

void WaitUntil(PacedPresent* p, double ms) {
    if (p->fake.virtualClock) {
        p->virtualMs = std::max(p->virtualMs, ms);
        return;
    }
    // Half of what is left at a time: a sleep overruns, and the time read just after a present
    // may be off by a little.
    for (double left = ms - p->source.clockMs(); left >= 1.0; left = ms - p->source.clockMs()) {
        p->source.sleepMs(std::max(1, static_cast<int>(left / 2.0)));
    }
}

// The frame delay: after the refresh the next frame runs on, a wait, so that it starts as late
// as its work allows and still makes the refresh that shows it.
void DelayNextFrame(PacedPresent* p) {
    FrameDelay& d = p->delay;
    double target = 0.0;
    if (!d.on || !p->pacer.NextRefresh(&d.periodMs, &target)) {
        return;
    }
    // The pacer sees the display only where presents return: a delayed frame's lands where the
    // beat says, even where the rate has changed (three 144 Hz refreshes and two look like
    // one of 60 Hz). One frame in kProbeEvery is not delayed, and its present shows whether
    // the refresh after it still comes where the beat says.
    if (++d.sinceProbe >= kProbeEvery) {
        d.sinceProbe = 0;
        return;
    }
    const double now = NowMs(*p);
    // The wait may overrun, as a busy machine's sleep does: the frame is measured from where it
    // should have started, so that the overrun counts in its need.
    d.wokeMs = DelayedStart(d, now, target);
    WaitUntil(p, d.wokeMs);
    d.wokeMs = std::min(d.wokeMs, NowMs(*p));
    d.presentFromMs = NowMs(*p);
    d.targetMs = target;
    d.underWay = true;
}

// The delayed frame's measure, as its present returns (shownMs) and the first refresh after it
// comes (at): the frame's work, the present's own cost where it does not wait for the refresh,
// and whether the picture missed the refresh it aimed at.
void MeasureDelayedFrame(PacedPresent* p, double shownMs, double at) {
    FrameDelay& d = p->delay;
    if (!d.underWay) {
        return;
    }
    d.underWay = false;
    const double work = (p->fake.on ? shownMs : d.presentFromMs) - d.wokeMs;
    NoteDelayedFrame(&d, work, at > d.targetMs + d.periodMs / 2);
}

}  // namespace

void StartPacing(PacedPresent* p, const RefreshSource& source) {
    StopPacing(p);
    *p = PacedPresent{};
    p->source = source;
    if (!source.window) {
        return;
    }
    std::string why;
    if (!ReadFakeRefresh(std::getenv("BRAKKA_FAKE_REFRESH"), &p->fake, &why)) {
        std::fprintf(stderr, "brakka: %s; ignored\n", why.c_str());
        p->fake = FakeRefresh{};
    }
    const char* delay = std::getenv("BRAKKA_FRAME_DELAY");
    p->delay.on = delay == nullptr || std::string(delay) != "off";
    const char* log = std::getenv("BRAKKA_REFRESH_LOG");
    if (log != nullptr && *log != '\0') {
        // Binary: the same lines on every system, "\n" alone at their end.
        p->log = std::fopen(log, "wb");
    }
}

void StopPacing(PacedPresent* p) {
    if (p->log != nullptr) {
        std::fclose(p->log);
        p->log = nullptr;
    }
}

void BeginPresent(PacedPresent* p) {
    if (p->delay.underWay) {
        p->delay.presentFromMs = NowMs(*p);
    }
}

void HoldFrame(PacedPresent* p) {
    ++p->framesShown;
    if (!MayWait(*p)) {
        if (p->source.window) {
            Note(p, NowMs(*p), true);
        }
        return;
    }
    // A real present has already waited for its refresh; a made-up one is waited for here.
    const double shown = NowMs(*p);
    double at = p->fake.on ? WaitFakeRefresh(p) : shown;
    MeasureDelayedFrame(p, shown, at);
    if (p->onFloor) {
        // The floor paced this frame; one more present says whether the wait is back.
        p->pacer.UnpacedFrame(at);
        Note(p, at, true);
        double again = 0.0;
        if (!ShowAgain(p, &again) || again - at < kNoWaitMs) {
            return;
        }
        p->onFloor = false;
        at = again;
    }
    for (;;) {
        const bool runs = p->pacer.Refresh(at);
        Note(p, at, runs);
        if (runs) {
            DelayNextFrame(p);
            return;
        }
        if (p->pacer.FastInRow() >= kNoWaitsForFloor || !ShowAgain(p, &at)) {
            p->onFloor = true;
            return;
        }
    }
}

bool KeepsBeat(const PacedPresent& p) {
    return MayWait(p) && !p.onFloor;
}

void PacedSleep(PacedPresent* p, int ms) {
    if (ms <= 0 || KeepsBeat(*p)) {
        return;
    }
    if (p->fake.virtualClock) {
        p->virtualMs += ms;
        return;
    }
    p->source.sleepMs(ms);
}

std::uint32_t PacedMilliseconds(const PacedPresent& p, std::uint32_t own) {
    return p.fake.virtualClock ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.virtualMs))
                               : own;
}

}  // namespace kit
