// Learning the display's beat: seeded against multiples of the period, then followed reading by
// reading until it is lost.
#include "kit/core/pacing/refresh_beat.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

// No display's period is shorter than this.
constexpr double kShortestPeriodMs = 0.9;
// Repeated readings lately that show a coarse clock, where a present may return at once.
constexpr int kSameForCoarse = 3;
// Steps of a coarse clock a line must span before it tells a refresh the page skipped.
constexpr double kStepsToTellSkips = 32.0;
// Readings needed to seed a beat, and how well they must sit on it (in periods).
constexpr std::size_t kReadingsForBeat = 8;
constexpr double kBeatRms = 0.2;
constexpr double kBeatWorst = 0.45;
// A reading can only come late: it is taken for the refresh before it until this far past it.
// One further off the beat than kOffBeat teaches the period nothing; 3 of the last 8 so, and
// the rate has changed.
constexpr double kLateBias = 0.4;
constexpr double kOffBeat = 0.35;
constexpr std::size_t kOffBeatToLose = 3;
// A beat lost within this many readings was lost young; one kept this long is a display's.
constexpr int kYoungBeat = 32;
constexpr int kSteadyBeat = 128;
// How fast old readings are forgotten: a fine clock's beat follows a drifting display within a
// second; a coarse clock's readings are averaged over several seconds.
constexpr double kForgetFine = 1.0 / 64.0;
constexpr double kForgetCoarse = 1.0 / 512.0;

}  // namespace

double RefreshBeat::Period() const {
    return found_ && line_.sxx > 0.0 ? line_.sxy / line_.sxx : 0.0;
}

double RefreshBeat::At(double index) const {
    return line_.meanMs + Period() * (index - line_.meanIndex);
}

double RefreshBeat::PeriodError(double nowMs) const {
    if (clock_.noiseMs == 0.0) {
        return 0.0;
    }
    const double spanMs = std::min(nowMs - fitFromMs_, Period() / kForgetCoarse);
    return clock_.noiseMs / std::max(spanMs, 1.0);
}

bool RefreshBeat::Settled() const {
    return offBeat_.none() && age_ >= static_cast<int>(kReadingsForBeat);
}

void RefreshBeat::Remember(double ms) {
    KeepLast(kRing - 1);
    ring_[ringCount_++] = ms;
}

void RefreshBeat::KeepLast(std::size_t readings) {
    const std::size_t drop = ringCount_ - std::min(ringCount_, readings);
    std::copy(ring_ + drop, ring_ + ringCount_, ring_);
    ringCount_ -= drop;
}

void RefreshBeat::Learn(double index, double ms) {
    AddToLine(&line_, index, ms, clock_.noiseMs > 0.0 ? kForgetCoarse : kForgetFine);
}

void RefreshBeat::Clear() {
    found_ = false;
    line_ = BeatLine{};
    offBeat_.reset();
}

void RefreshBeat::NoteStep(double stepMs) {
    // A page's call is a refresh of its own: one repeated reading shows a coarse clock.
    if (NoteClockStep(&clock_, stepMs, eachCallARefresh_ ? 1 : kSameForCoarse)) {
        Clear();
        ringCount_ = 0;
    }
}

void RefreshBeat::Restart(double nowMs, bool keepRate) {
    if (keepRate && found_ && clock_.noiseMs == 0.0) {
        index_ += 1.0;
        line_.meanIndex = index_;
        line_.meanMs = nowMs;
        offBeat_.reset();
        return;
    }
    Clear();
    ringCount_ = 0;
    if (clock_.noiseMs == 0.0) {
        Remember(nowMs);
    }
}

// On a coarse clock every call is the next refresh until the line spans a few of its steps.
bool RefreshBeat::PlaceOnCoarseClock(double nowMs) {
    if (line_.weight == 0.0) {
        index_ = -1.0;
        fitFromMs_ = nowMs;
    }
    index_ += 1.0;
    Learn(index_, nowMs);
    found_ = nowMs - fitFromMs_ >= 3.0 * clock_.noiseMs && line_.sxy > 0.0;
    return false;
}

bool RefreshBeat::Place(double nowMs) {
    const double noise = clock_.noiseMs;
    if (noise == 0.0) {
        Remember(nowMs);
    } else if (!found_) {
        return PlaceOnCoarseClock(nowMs);
    }
    if (!found_) {
        return Seed();
    }
    const double period = Period();
    const double ahead = (nowMs - At(index_)) / period;
    long n = static_cast<long>(std::floor(ahead + kLateBias - noise / period));
    if (noise > 0.0 && eachCallARefresh_ && nowMs - fitFromMs_ < kStepsToTellSkips * noise) {
        // A line through a few coarse readings would see skips that never were.
        n = std::min(n, 1L);
    }
    index_ += static_cast<double>(std::max(1L, n));
    // A page's call read early is still the next refresh; a coarse clock's reading may fall two
    // of its steps off the line.
    const bool onBeat = (n >= 1 || eachCallARefresh_) &&
                        std::fabs(nowMs - At(index_)) <= kOffBeat * period + 2.0 * noise;
    offBeat_ <<= 1;
    offBeat_[0] = !onBeat;
    if (++age_ == kSteadyBeat) {
        youngLosses_ = 0;
    }
    if (offBeat_.count() >= kOffBeatToLose) {
        youngLosses_ = age_ < kYoungBeat ? youngLosses_ + 1 : 0;
        // A new rate: seeded afresh from the last few readings, which are of it.
        Clear();
        KeepLast(kOffBeatToLose);
        return false;
    }
    if (onBeat && (n >= 1 || noise > 0.0)) {
        Learn(index_, nowMs);
    }
    return onBeat;
}

// Seeding against multiples of the period: the frame's work and missed refreshes leave whole
// multiples of it between readings, so it is the slowest whole part of a gap between them on
// which every recent reading sits.
bool RefreshBeat::Seed() {
    // A display without a steady rate (one that follows the present) seems to have one now and
    // then: after two beats lost young, a beat is seeded only from more readings, closer on it.
    const bool strict = youngLosses_ >= 2;
    const std::size_t count = ringCount_;
    if (count < (strict ? kRing : kReadingsForBeat)) {
        return false;
    }
    // Every gap's whole parts, and the mean gap's where a clock's grain has cut the gaps.
    double periods[kRing * 4 + 4];
    std::size_t tries = 0;
    for (std::size_t j = 1; j <= count; ++j) {
        const double gap = j < count
                               ? ring_[j] - ring_[j - 1]
                               : (ring_[count - 1] - ring_[0]) / static_cast<double>(count - 1);
        for (int k = 1; k <= 4 && gap / k >= kShortestPeriodMs; ++k) {
            periods[tries++] = gap / k;
        }
    }
    std::sort(periods, periods + tries, [](double a, double b) { return a > b; });
    double index[kRing];
    double tried = 0.0;
    for (std::size_t c = 0; c < tries; ++c) {
        if (tried > 0.0 && periods[c] > tried * 0.99) {
            continue;
        }
        double period = tried = periods[c];
        // Each reading put on the refresh the period puts it on, then once more on the period
        // of the line through them.
        for (int pass = 0; pass < 2; ++pass) {
            Clear();
            found_ = true;
            index[0] = 0.0;
            for (std::size_t j = 0; j < count; ++j) {
                if (j > 0) {
                    const double steps = std::round((ring_[j] - ring_[j - 1]) / period);
                    index[j] = index[j - 1] + std::max(1.0, steps);
                }
                Learn(index[j], ring_[j]);
            }
            period = Period();
        }
        double squares = 0.0;
        double worst = 0.0;
        for (std::size_t j = 0; j < count; ++j) {
            const double off = std::fabs(ring_[j] - At(index[j])) / period;
            squares += off * off;
            worst = std::max(worst, off);
        }
        const double rms = std::sqrt(squares / static_cast<double>(count));
        if (period >= kShortestPeriodMs && rms <= kBeatRms * (strict ? 0.5 : 1.0) &&
            worst <= kBeatWorst) {
            index_ = index[count - 1];
            age_ = 0;
            return true;
        }
    }
    Clear();
    return false;
}

}  // namespace kit
