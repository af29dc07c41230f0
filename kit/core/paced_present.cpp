// Holding each presented frame until the refresh the pacer picks.
#include "kit/core/paced_present.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kit {
namespace {

// Readings closer than this came from a present that did not wait; this many in a row and
// the frame loop's floor takes over.
constexpr double kNoWaitMs = 0.5;
constexpr int kNoWaitsForFloor = 3;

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

void HoldFrame(PacedPresent* p) {
    ++p->framesShown;
    if (!MayWait(*p)) {
        if (p->source.window) {
            Note(p, NowMs(*p), true);
        }
        return;
    }
    // A real present has already waited for its refresh; a made-up one is waited for here.
    double at = p->fake.on ? WaitFakeRefresh(p) : NowMs(*p);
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
