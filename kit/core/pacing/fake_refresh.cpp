// The made-up display: a steady rate, or a walk through a description of its refreshes.
#include "kit/core/pacing/fake_refresh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kit {
namespace {

// A present that returns at once still takes a moment.
constexpr double kFastPresentMs = 0.05;
// How far times may differ and still be the same moment.
constexpr double kSameMs = 1e-6;

// The jitter's numbers, the same on every system (no library distribution in between).
std::uint64_t Mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

double Uniform(std::uint64_t* state) {
    *state += 0x9e3779b97f4a7c15ull;
    return static_cast<double>(Mix(*state) >> 11) * 0x1.0p-53;
}

double OriginMs(const FakeDisplay& d) {
    return d.hasStart ? d.startMs : 0.0;
}

bool Within(const std::vector<FakeDisplay::Span>& spans, double displayMs) {
    return std::any_of(spans.begin(), spans.end(), [&](const FakeDisplay::Span& s) {
        return displayMs >= s.fromMs - kSameMs && displayMs < s.toMs - kSameMs;
    });
}

bool HasInterval(const FakeDisplay& d) {
    return std::any_of(d.steps.begin(), d.steps.end(),
                       [](const FakeDisplay::Step& s) { return s.intervalMs > 0.0; });
}

// The run of fast presents the walk stands at joins the events ahead, and the walk passes it;
// true for a run that lasts for ever (the last entry).
bool PassFastRun(FakeRefresh* f) {
    const FakeDisplay& d = f->display;
    FakeEvent run;
    run.atMs = f->started ? f->lastMs : -1e300;
    run.readingMs = run.atMs;
    run.fastRun = f->step + 1 == d.steps.size() && !d.again ? -1 : d.steps[f->step].count;
    run.step = static_cast<int>(f->step);
    f->ahead.push_back(run);
    if (run.fastRun < 0) {
        return true;
    }
    ++f->step;
    f->used = 0;
    return false;
}

// The interval to the next refresh; 0 where the list has none left (fast presents from then
// on). Runs of fast presents met on the way join the events ahead.
double TakeInterval(FakeRefresh* f) {
    const FakeDisplay& d = f->display;
    if (d.followToMs > 0.0) {
        return d.followFromMs + (d.followToMs - d.followFromMs) * Uniform(&f->random);
    }
    const double displayMs = f->lastMs - OriginMs(d);
    for (;;) {
        if (f->step == d.steps.size()) {
            if (!HasInterval(d)) {
                return 0.0;
            }
            if (d.again) {
                f->step = 0;
                ++f->pass;
            } else {
                // The last interval repeats.
                f->step = d.steps.size() - 1;
                while (d.steps[f->step].intervalMs == 0.0) {
                    --f->step;
                }
                f->used = 0;
                return d.steps[f->step].intervalMs;
            }
            f->used = 0;
            f->stepFromMs = displayMs;
        }
        const FakeDisplay::Step& s = d.steps[f->step];
        if (s.intervalMs == 0.0) {
            if (PassFastRun(f)) {
                return 0.0;
            }
            f->stepFromMs = displayMs;
            continue;
        }
        const bool last = f->step + 1 == d.steps.size() && !d.again;
        const bool room = s.forMs > 0.0
                              ? displayMs + s.intervalMs - f->stepFromMs <= s.forMs + kSameMs
                              : f->used < s.count;
        if (room || (last && f->used > 0)) {
            ++f->used;
            return s.intervalMs;
        }
        ++f->step;
        f->used = 0;
        f->stepFromMs = displayMs;
    }
}

double Reading(FakeRefresh* f, double atMs) {
    const FakeDisplay& d = f->display;
    double seen = atMs;
    if (d.jitterMs > 0.0) {
        seen += (Uniform(&f->random) * 2.0 - 1.0) * d.jitterMs;
    }
    if (d.lateAtMs >= 0.0 && !f->lateDone && atMs - OriginMs(d) >= d.lateAtMs - kSameMs) {
        f->lateDone = true;
        seen += d.lateMs;
    }
    return ReadFakeClock(*f, seen);
}

// One more refresh joins the events ahead; false where there are none left.
bool Generate(FakeRefresh* f) {
    if (f->ended) {
        return false;
    }
    const FakeDisplay& d = f->display;
    FakeEvent e;
    if (!f->started && d.hasStart) {
        // Fast presents before the first refresh come first.
        while (f->step < d.steps.size() && d.steps[f->step].intervalMs == 0.0) {
            if (PassFastRun(f)) {
                f->ended = true;
                return false;
            }
        }
        e.atMs = d.startMs;
    } else {
        const double interval = TakeInterval(f);
        if (interval == 0.0) {
            f->ended = true;
            return false;
        }
        e.atMs = f->lastMs + interval;
    }
    f->started = true;
    f->lastMs = e.atMs;
    e.index = ++f->count;
    e.step = static_cast<int>(std::min(f->step, d.steps.empty() ? 0 : d.steps.size() - 1));
    const double displayMs = e.atMs - OriginMs(d);
    e.reachesGame =
        !(d.missEvery > 0 && e.index % d.missEvery == 0) && !Within(d.stalls, displayMs);
    e.readingMs = Reading(f, e.atMs);
    f->ahead.push_back(e);
    return true;
}

FakeEvent FastPresent(FakeRefresh* f, double nowMs) {
    if (f->fastLeft > 0) {
        --f->fastLeft;
    }
    FakeEvent e;
    e.atMs = nowMs + kFastPresentMs;
    e.readingMs = ReadFakeClock(*f, e.atMs);
    e.fastRun = 1;
    for (const FakeEvent& next : f->ahead) {
        if (next.fastRun == 0) {
            e.index = next.index;
            break;
        }
    }
    return e;
}

// A display that follows the present: it refreshes when shown, followFromMs at the soonest
// after the last refresh, and by itself followToMs after it.
FakeEvent FollowPresent(FakeRefresh* f, double nowMs) {
    const FakeDisplay& d = f->display;
    if (!f->started) {
        f->started = true;
        f->lastMs = OriginMs(d);
    }
    while (f->lastMs + d.followToMs < nowMs) {
        f->lastMs += d.followToMs;
        ++f->count;
    }
    FakeEvent e;
    e.atMs = std::max(nowMs, f->lastMs + d.followFromMs);
    f->lastMs = e.atMs;
    e.index = ++f->count;
    e.readingMs = Reading(f, e.atMs);
    return e;
}

}  // namespace

FakeRefresh StartFakeRefresh(const FakeDisplay& display) {
    FakeRefresh f;
    f.on = true;
    f.virtualClock = true;
    f.display = display;
    f.random = Mix(display.seed);
    return f;
}

bool ReadFakeRefresh(const char* text, FakeRefresh* out, std::string* why) {
    *out = FakeRefresh{};
    if (text == nullptr || *text == '\0') {
        return true;
    }
    if (std::strncmp(text, "list:", 5) == 0) {
        FakeDisplay display;
        if (!ReadFakeDisplay(text + 5, &display, why)) {
            return false;
        }
        *out = StartFakeRefresh(display);
        return true;
    }
    char* end = nullptr;
    const double hz = std::strtod(text, &end);
    const bool virtualClock = std::strcmp(end, "/virtual") == 0;
    if (!(hz >= 1.0 && hz <= 1000.0) || (*end != '\0' && !virtualClock)) {
        *why = std::string("BRAKKA_FAKE_REFRESH=") + text +
               " is not HZ, HZ/virtual, list:PATH or list:PATH#ROW";
        return false;
    }
    out->on = true;
    out->periodMs = 1000.0 / hz;
    out->virtualClock = virtualClock;
    return true;
}

bool NextFakeEvent(FakeRefresh* f, FakeEvent* event) {
    if (f->ahead.empty() && !Generate(f)) {
        return false;
    }
    *event = f->ahead.front();
    f->ahead.pop_front();
    return true;
}

FakeEvent PresentOnFake(FakeRefresh* f, double nowMs) {
    if (f->display.followToMs > 0.0) {
        return FollowPresent(f, nowMs);
    }
    for (;;) {
        if (f->ahead.empty() && !Generate(f)) {
            // Nothing but presents that return at once from here.
            return FastPresent(f, nowMs);
        }
        const FakeEvent& next = f->ahead.front();
        if (next.fastRun != 0 && next.atMs <= nowMs + kSameMs) {
            f->fastLeft = next.fastRun < 0 ? -1 : f->fastLeft + next.fastRun;
        } else if (next.fastRun == 0 && next.atMs <= nowMs + kSameMs) {
            // Gone by before this present.
        } else {
            break;
        }
        f->ahead.pop_front();
    }
    if (f->fastLeft != 0) {
        return FastPresent(f, nowMs);
    }
    for (;;) {
        if (f->ahead.empty() && !Generate(f)) {
            return FastPresent(f, nowMs);
        }
        const FakeEvent next = f->ahead.front();
        f->ahead.pop_front();
        if (next.fastRun != 0) {
            // A run that starts while this present waits: the presents after it.
            f->fastLeft = next.fastRun < 0 ? -1 : f->fastLeft + next.fastRun;
        } else if (next.reachesGame) {
            return next;
        }
    }
}

bool FakePresentFails(const FakeRefresh& f, double nowMs) {
    return Within(f.display.fails, nowMs - OriginMs(f.display));
}

double ReadFakeClock(const FakeRefresh& f, double ms) {
    const double q = f.display.clockMs;
    if (q <= 0.0) {
        return ms;
    }
    double step = std::floor(ms / q);
    // Each step of a jittered coarse clock begins somewhere within its grain.
    if (f.display.clockJittered) {
        std::uint64_t at =
            Mix(f.display.seed) ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(step));
        if (ms - step * q < Uniform(&at) * q) {
            step -= 1.0;
        }
    }
    return step * q;
}

double FakeSeconds(const FakeDisplay& display, double ms) {
    return (ms - OriginMs(display)) / 1000.0;
}

double NextFakeRefresh(FakeRefresh* f, double nowMs) {
    if (f->periodMs > 0.0) {
        // Just past a tick, floating error must not make it the one waited for.
        return (std::floor(nowMs / f->periodMs + 1e-6) + 1.0) * f->periodMs;
    }
    // The virtual clock is the display's: a reading late by its jitter moved it on, as the time
    // taken to read it would; one early does not take it back.
    return std::max(PresentOnFake(f, nowMs).readingMs, nowMs);
}

}  // namespace kit
