// The frame pacer: 60 game frames a second on the display's own beat, learned from its refreshes.
#include "kit/core/pacer.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Readings closer than this are one refresh: no display refreshes faster than 1000 Hz.
constexpr double kSameRefreshMs = 0.5;
// No display's period is shorter than this.
constexpr double kShortestPeriodMs = 0.9;
// A gap this long is a stall (a hidden page, a window being dragged, a busy machine), not a
// run of missed refreshes: the game goes on where it was, with nothing made up.
constexpr double kStallMs = 100.0;
// A clock whose steps are this coarse, and which gave one time to several refreshes lately.
constexpr double kCoarseGrainMs = 4.0;
constexpr int kSameForCoarse = 3;
// Steps of a coarse clock a line must span before it tells a refresh skipped.
constexpr double kStepsToTellSkips = 32.0;
// Readings needed to find a beat, and how well they must sit on it (in periods).
constexpr int kReadingsForBeat = 8;
constexpr double kBeatRms = 0.2;
constexpr double kBeatWorst = 0.45;
// A reading is taken for the refresh before it until this far past it, since a reading can only
// come late; one further off the beat than kOffBeat is left out of the period.
constexpr double kLateBias = 0.4;
constexpr double kOffBeat = 0.35;
// Of the last 8 readings, this many off the beat: the rate has changed.
constexpr int kOffBeatToLose = 3;
// A beat lost within this many readings was lost young; a beat kept this long is a display's.
constexpr int kYoungBeat = 32;
constexpr int kSteadyBeat = 128;
// After two young losses in a row: a whole ring of readings, twice as close on the beat.
constexpr int kYoungLossesForStrict = 2;
// How fast old readings are forgotten: a fine clock's beat follows a drifting display within a
// second; a coarse clock's readings are averaged over several seconds.
constexpr double kForgetFine = 1.0 / 64.0;
constexpr double kForgetCoarse = 1.0 / 512.0;
// A reading this close short of a frame's time runs it, where there is no beat to snap it to.
constexpr double kUnbeatSlackMs = 1.0;

int Count(std::uint32_t bits) {
    int n = 0;
    for (; bits != 0; bits &= bits - 1) {
        ++n;
    }
    return n;
}

double Slope(const Pacer& p) {
    return p.sxx > 0.0 ? p.sxy / p.sxx : 0.0;
}

double BeatAt(const Pacer& p, double index) {
    return p.meanMs + Slope(p) * (index - p.meanIndex);
}

void ClearBeat(Pacer* p) {
    p->locked = false;
    p->weight = 0.0;
    p->meanIndex = 0.0;
    p->meanMs = 0.0;
    p->sxx = 0.0;
    p->sxy = 0.0;
    p->offBeat = 0;
}

// One more refresh on the line, the old ones weighing less.
void AddToBeat(Pacer* p, double index, double ms, double forget) {
    const double kept = p->weight * (1.0 - forget);
    const double weight = kept + 1.0;
    const double di = index - p->meanIndex;
    const double dt = ms - p->meanMs;
    p->meanIndex += di / weight;
    p->meanMs += dt / weight;
    p->sxx = p->sxx * (1.0 - forget) + di * di * kept / weight;
    p->sxy = p->sxy * (1.0 - forget) + di * dt * kept / weight;
    p->weight = weight;
}

// The ring's readings, oldest first.
int Readings(const Pacer& p, double* out) {
    for (int j = 0; j < p.ringCount; ++j) {
        out[j] = p.ring[(p.ringNext - p.ringCount + j + Pacer::kRing) % Pacer::kRing];
    }
    return p.ringCount;
}

void Remember(Pacer* p, double ms) {
    p->ring[p->ringNext] = ms;
    p->ringNext = (p->ringNext + 1) % Pacer::kRing;
    p->ringCount = std::min(p->ringCount + 1, Pacer::kRing);
}

// How well the readings sit on a beat of about `period`: each given the refresh the beat puts
// it on, then the line fitted through them. False when they do not sit on it, within `within`
// of the usual closeness.
bool FitBeat(const double* r, int n, double period, double within, double* index, double* slope) {
    for (int pass = 0; pass < 2; ++pass) {
        index[0] = 0.0;
        double phase = r[0];
        for (int j = 1; j < n; ++j) {
            const double ahead = (r[j] - (phase + period * index[j - 1])) / period;
            index[j] = index[j - 1] + static_cast<double>(std::max(1L, std::lround(ahead)));
            phase += (r[j] - period * index[j] - phase) / static_cast<double>(j + 1);
        }
        double mi = 0.0;
        double mt = 0.0;
        for (int j = 0; j < n; ++j) {
            mi += index[j] / n;
            mt += r[j] / n;
        }
        double sxx = 0.0;
        double sxy = 0.0;
        for (int j = 0; j < n; ++j) {
            sxx += (index[j] - mi) * (index[j] - mi);
            sxy += (index[j] - mi) * (r[j] - mt);
        }
        if (sxx <= 0.0) {
            return false;
        }
        period = sxy / sxx;
        if (period < kShortestPeriodMs) {
            return false;
        }
        if (pass == 1) {
            double squares = 0.0;
            double worst = 0.0;
            for (int j = 0; j < n; ++j) {
                const double off = std::fabs(r[j] - (mt + period * (index[j] - mi))) / period;
                squares += off * off;
                worst = std::max(worst, off);
            }
            *slope = period;
            return std::sqrt(squares / n) <= kBeatRms * within && worst <= kBeatWorst;
        }
    }
    return false;
}

// The slowest beat the recent readings all sit on: a multiple of the period would leave some
// readings halfway, and the frame's own work or a missed refresh makes only whole multiples.
bool FindBeat(Pacer* p) {
    double r[Pacer::kRing];
    const int n = Readings(*p, r);
    const bool strict = p->youngLosses >= kYoungLossesForStrict;
    if (n < (strict ? Pacer::kRing : kReadingsForBeat)) {
        return false;
    }
    double candidates[Pacer::kRing * 4];
    int count = 0;
    for (int j = 1; j < n; ++j) {
        for (int k = 1; k <= 4; ++k) {
            const double period = (r[j] - r[j - 1]) / k;
            if (period >= kShortestPeriodMs) {
                candidates[count++] = period;
            }
        }
    }
    std::sort(candidates, candidates + count, [](double a, double b) { return a > b; });
    double index[Pacer::kRing];
    double tried = 0.0;
    for (int c = 0; c < count; ++c) {
        if (tried > 0.0 && candidates[c] > tried * 0.99) {
            continue;
        }
        tried = candidates[c];
        double slope = 0.0;
        if (!FitBeat(r, n, candidates[c], strict ? 0.5 : 1.0, index, &slope)) {
            continue;
        }
        ClearBeat(p);
        for (int j = 0; j < n; ++j) {
            AddToBeat(p, index[j], r[j], kForgetFine);
        }
        p->locked = true;
        p->index = index[n - 1];
        p->beatAge = 0;
        return true;
    }
    return false;
}

// Where this reading's refresh sits on the beat (its time), learning from it; the raw reading
// when there is no beat to put it on. *period is the beat's, 0 without one.
double PlaceFine(Pacer* p, double nowMs, double* period) {
    *period = 0.0;
    Remember(p, nowMs);
    if (p->locked) {
        const double beat = Slope(*p);
        const double ahead = (nowMs - BeatAt(*p, p->index)) / beat;
        const long n = static_cast<long>(std::floor(ahead + kLateBias));
        const double index = p->index + static_cast<double>(std::max(1L, n));
        const double off = (nowMs - BeatAt(*p, index)) / beat;
        if (p->eachCallARefresh && n < 1 && off * beat >= -p->grainMs - kSameRefreshMs) {
            // The next refresh, read early by no more than the clock's grain: it stands on the
            // beat where it should be, and teaches the beat nothing.
            p->offBeat = (p->offBeat << 1) & 0xffu;
            p->index = index;
            if (++p->beatAge == kSteadyBeat) {
                p->youngLosses = 0;
            }
            *period = beat;
            return BeatAt(*p, index);
        }
        const bool onBeat = n >= 1 && std::fabs(off) <= kOffBeat;
        p->offBeat = (p->offBeat << 1 | (onBeat ? 0u : 1u)) & 0xffu;
        p->index = index;
        if (++p->beatAge == kSteadyBeat) {
            p->youngLosses = 0;
        }
        if (Count(p->offBeat) >= kOffBeatToLose) {
            // A new rate: found afresh from the last few readings, which are of it.
            p->youngLosses = p->beatAge < kYoungBeat ? p->youngLosses + 1 : 0;
            ClearBeat(p);
            p->ringCount = std::min(p->ringCount, kOffBeatToLose);
        } else if (onBeat) {
            *period = beat;
            AddToBeat(p, index, nowMs, kForgetFine);
            return BeatAt(*p, index);
        } else if (n >= 1 && off > 0.0 && off < 1.0 - kLateBias) {
            // A late reading still stands for its refresh.
            *period = beat;
            return BeatAt(*p, index);
        } else {
            // Off the beat (a new rate, say): the reading stands for itself.
            return nowMs;
        }
    }
    if (FindBeat(p)) {
        *period = Slope(*p);
        return BeatAt(*p, p->index);
    }
    return nowMs;
}

// A coarse clock: every call is the next refresh, unless the clock has moved on further than
// its grain allows; the beat's line averages the coarse readings out.
double PlaceCoarse(Pacer* p, double nowMs, double* period) {
    if (!p->locked) {
        ClearBeat(p);
        p->locked = true;
        p->index = 0.0;
        p->coarseFromMs = nowMs;
        // A call is a refresh after the last frame's, however early its time reads.
        p->coarseAtMs = p->eachCallARefresh ? std::max(nowMs, p->lastFrameMs + kFrameMs) : nowMs;
        p->coarseLearned = false;
        AddToBeat(p, 0.0, nowMs, kForgetCoarse);
        *period = kFrameMs;
        return p->coarseAtMs;
    }
    const bool learned = nowMs - p->coarseFromMs >= 3.0 * p->grainMs && Slope(*p) > 0.0;
    const double beat = learned ? Slope(*p) : kFrameMs;
    // A refresh the browser skipped is told only once the line has seen many of the clock's
    // steps: a line through a few coarse readings would see skips that never were, and learn
    // from them a period too short.
    const bool tellsSkips = learned && (!p->eachCallARefresh ||
                                        nowMs - p->coarseFromMs >= kStepsToTellSkips * p->grainMs);
    const double past = nowMs - (tellsSkips ? BeatAt(*p, p->index + 1.0) : nowMs) - p->grainMs;
    const double steps = past > 0.0 ? 1.0 + std::ceil(past / beat) : 1.0;
    p->index += steps;
    AddToBeat(p, p->index, nowMs, kForgetCoarse);
    *period = learned ? Slope(*p) : kFrameMs;
    p->coarseAtMs += steps * *period;
    if (learned) {
        double shift = (BeatAt(*p, p->index) - p->coarseAtMs) * kForgetCoarse / 4.0;
        if (!p->coarseLearned) {
            // Onto the line once it is learned, the frames' times with it, so no frame moves.
            p->coarseLearned = true;
            shift = BeatAt(*p, p->index) - p->coarseAtMs;
            p->dueMs += shift;
            p->lastFrameMs += shift;
        }
        // Else drawn slowly to the line, so that a period learned a little off drifts nowhere.
        p->coarseAtMs += shift;
    }
    return p->coarseAtMs;
}

// Whether the refresh at `at` (on the beat of `period`, or 0 for none) runs the next frame: the
// one nearest each frame's time, no sooner than the display's own gaps allow.
bool FrameDue(Pacer* p, double at, double period) {
    double step = kFrameMs;
    double lateBy = 1.5 * kFrameMs;
    if (period > 0.0) {
        const double ratio = kFrameMs / period;
        const long n = std::lround(ratio);
        // Once locked, a wider bound: the learned period's last digits must not make it waver.
        double within = n == p->wholeMultiple ? 0.01 : 0.005;
        if (p->coarseClock) {
            // A period learned from a coarse clock is only as close as its grain over the
            // readings it was learned from.
            const double span = std::min(p->lastReadMs - p->coarseFromMs, period / kForgetCoarse);
            within = std::max(within, p->grainMs / std::max(span, 1.0));
        }
        p->wholeMultiple = n >= 1 && std::fabs(ratio / static_cast<double>(n) - 1.0) <= within
                               ? static_cast<int>(n)
                               : 0;
        const int fewest = p->wholeMultiple > 0
                               ? std::max(1, p->wholeMultiple - 1)
                               : std::max(1, static_cast<int>(std::ceil(ratio - 1e-6)) - 1);
        if (p->wholeMultiple > 0) {
            step = p->wholeMultiple * period;
        }
        const double slack = period * 1e-6;
        if (at < p->dueMs - period / 2.0 - slack ||
            at - p->lastFrameMs < (fewest - 0.5) * period - slack) {
            return false;
        }
        lateBy = 1.5 * period;
    } else if (at < p->dueMs - kUnbeatSlackMs) {
        return false;
    }
    // More than a refresh behind its time (a slow frame, a display under 60 Hz): nothing is
    // made up, the frames go on from here.
    if (at - p->dueMs > lateBy) {
        p->dueMs = at;
    }
    p->dueMs += step;
    p->lastFrameMs = at;
    p->justRan = true;
    return true;
}

// The first refresh seen after a frame's shows it: later than usual, and the frame's place is
// taken to be where it was shown.
void NoteShown(Pacer* p, double at, double period) {
    if (!p->justRan) {
        return;
    }
    p->justRan = false;
    if (period <= 0.0) {
        return;
    }
    const long offset = std::lround((at - p->lastFrameMs) / period);
    const long previous = p->offsetCount > 0
                              ? p->offsets[(p->offsetNext + Pacer::kOffsets - 1) % Pacer::kOffsets]
                              : offset;
    p->offsets[p->offsetNext] = offset;
    p->offsetNext = (p->offsetNext + 1) % Pacer::kOffsets;
    p->offsetCount = std::min(p->offsetCount + 1, Pacer::kOffsets);
    const long usual = *std::min_element(p->offsets, p->offsets + p->offsetCount);
    // Only one refresh later than the frame before's, which was shown as usual: a frame's work
    // that varies moves the pictures by itself, and holding the next back for it costs frames.
    if (offset == usual + 1 && previous == usual) {
        p->lastFrameMs += period;
    }
}

void NoteClock(Pacer* p, double step) {
    p->sameReadings = (p->sameReadings << 1) | (step == 0.0 ? 1u : 0u);
    if (step > 0.0 && (p->grainMs == 0.0 || step < p->grainMs)) {
        p->grainMs = step;
    }
    // Where each call is a refresh, one time given twice is proof enough.
    const int same = p->eachCallARefresh ? 1 : kSameForCoarse;
    bool coarse = p->grainMs >= kCoarseGrainMs && Count(p->sameReadings) >= same;
    if (p->coarseClock) {
        // A coarse clock stays so while every step is a whole number of its grain.
        const double steps = step / p->grainMs;
        coarse = std::fabs(steps - std::round(steps)) < 0.05;
    }
    if (coarse != p->coarseClock) {
        p->coarseClock = coarse;
        ClearBeat(p);
        p->ringCount = 0;
    }
}

}  // namespace

bool PaceRefresh(Pacer* p, double nowMs) {
    const double step = nowMs - p->lastReadMs;
    const double stall = kStallMs + (p->coarseClock ? p->grainMs : 0.0);
    if (!p->seen || step < 0.0 || step > stall) {
        const bool first = !p->seen;
        p->seen = true;
        p->lastReadMs = nowMs;
        p->fastInRow = 0;
        p->dueMs = nowMs + kFrameMs;
        p->lastFrameMs = nowMs;
        p->justRan = true;
        if (first || p->coarseClock || !p->locked) {
            ClearBeat(p);
            p->ringCount = 0;
            if (!p->coarseClock) {
                Remember(p, nowMs);
            }
        } else {
            // The display keeps its rate across a stall: the beat is moved to this refresh.
            const double beat = Slope(*p);
            p->index += 1.0;
            p->meanIndex = p->index;
            p->meanMs = nowMs;
            p->sxy = beat * p->sxx;
            p->offBeat = 0;
        }
        return true;
    }
    p->lastReadMs = nowMs;
    NoteClock(p, step);
    if (!p->coarseClock && step < kSameRefreshMs && !p->eachCallARefresh) {
        ++p->fastInRow;
        return false;
    }
    p->fastInRow = 0;
    double period = 0.0;
    const double at =
        p->coarseClock ? PlaceCoarse(p, nowMs, &period) : PlaceFine(p, nowMs, &period);
    NoteShown(p, at, period);
    return FrameDue(p, at, period);
}

void NoteUnpacedFrame(Pacer* p, double nowMs) {
    p->seen = true;
    p->lastReadMs = nowMs;
    p->fastInRow = 0;
    p->dueMs = nowMs + kFrameMs;
    p->lastFrameMs = nowMs;
    ClearBeat(p);
    p->ringCount = 0;
    Remember(p, nowMs);
}

}  // namespace kit
