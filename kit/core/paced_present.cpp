// Holding each presented frame until the refresh the pacer picks; the made-up refresh for trying
// it where the machine has none.
#include "kit/core/paced_present.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace kit {
namespace {

// A made-up refresh asked for as "HZ" or "HZ/virtual", from 1 to 1000 Hz.
void ReadFakeRefresh(PacedPresent* p, const char* text) {
    if (text == nullptr || *text == '\0') {
        return;
    }
    char* end = nullptr;
    const double hz = std::strtod(text, &end);
    const bool virtualClock = std::strcmp(end, "/virtual") == 0;
    if (!(hz >= 1.0 && hz <= 1000.0) || (*end != '\0' && !virtualClock)) {
        std::fprintf(stderr, "brakka: BRAKKA_FAKE_REFRESH=%s is not HZ or HZ/virtual; ignored\n",
                     text);
        return;
    }
    p->fakePeriodMs = 1000.0 / hz;
    p->virtualClock = virtualClock;
}

double NowMs(const PacedPresent& p) {
    return p.virtualClock ? p.virtualMs : p.clockMs();
}

// Waits for the made-up refresh after now; the time it came.
double WaitFakeRefresh(PacedPresent* p) {
    const double now = NowMs(*p);
    // Just past a tick, floating error must not make it the one waited for.
    const double at = (std::floor(now / p->fakePeriodMs + 1e-6) + 1.0) * p->fakePeriodMs;
    if (p->virtualClock) {
        p->virtualMs = at;
        return at;
    }
    for (double left = at - now; left > 0.0; left = at - p->clockMs()) {
        p->sleepMs(static_cast<int>(std::ceil(left)));
    }
    return p->clockMs();
}

bool PacesFrames(const PacedPresent& p) {
    return (p.verticalBlank || p.fakePeriodMs > 0.0) && InStepWithDisplay(p.pacer);
}

void Note(PacedPresent* p, double at, bool nextMayGo) {
    if (p->log != nullptr) {
        std::fprintf(p->log, "%.3f %d %d\n", at, p->framesShown, nextMayGo ? 1 : 0);
    }
    p->framesShown = 0;
}

// The pacer's answer for a refresh at `at`, noted in the log.
bool FrameRunsAfter(PacedPresent* p, double at) {
    const bool runs = PaceRefresh(&p->pacer, at);
    Note(p, at, runs);
    return runs;
}

}  // namespace

void StartPacing(PacedPresent* p, bool verticalBlank, double (*clockMs)(), void (*sleepMs)(int)) {
    StopPacing(p);
    *p = PacedPresent{};
    p->verticalBlank = verticalBlank;
    p->clockMs = clockMs;
    p->sleepMs = sleepMs;
    ReadFakeRefresh(p, std::getenv("BRAKKA_FAKE_REFRESH"));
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

void HoldFrame(PacedPresent* p, bool (*showAgain)()) {
    ++p->framesShown;
    if (!PacesFrames(*p)) {
        Note(p, NowMs(*p), true);
        return;
    }
    const bool fake = p->fakePeriodMs > 0.0;
    // A real present has already waited for its refresh; a made-up one is waited for here.
    double at = fake ? WaitFakeRefresh(p) : p->clockMs();
    while (!FrameRunsAfter(p, at) && InStepWithDisplay(p->pacer)) {
        if (fake) {
            at = WaitFakeRefresh(p);
        } else if (showAgain()) {
            at = p->clockMs();
        } else {
            // The vertical blank has gone (composition turned off, say): the floor takes over.
            p->verticalBlank = false;
            return;
        }
    }
}

bool SleepPaced(PacedPresent* p, int ms) {
    if (PacesFrames(*p)) {
        return true;
    }
    if (p->virtualClock) {
        p->virtualMs += ms > 0 ? ms : 0;
        return true;
    }
    return false;
}

std::uint32_t PacedMilliseconds(const PacedPresent& p, std::uint32_t own) {
    return p.virtualClock ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(p.virtualMs))
                          : own;
}

}  // namespace kit
