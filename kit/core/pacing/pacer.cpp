// The frame pacer: one estimator of the refresh's phase and period, and frames counted on it.
#include "kit/core/pacing/pacer.h"

#include <algorithm>
#include <bitset>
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
// A clock whose steps are this coarse, and which gave one time to several refreshes lately,
// puts a grain's noise on every reading.
constexpr double kCoarseGrainMs = 4.0;
constexpr int kSameForCoarse = 3;
// Steps of a coarse clock a line must span before it tells a refresh the page skipped.
constexpr double kStepsToTellSkips = 32.0;
// Readings needed to seed a beat, and how well they must sit on it (in periods).
constexpr int kReadingsForBeat = 8;
constexpr double kBeatRms = 0.2;
constexpr double kBeatWorst = 0.45;
// A reading can only come late: it is taken for the refresh before it until this far past it.
// One further off the beat than kOffBeat teaches the period nothing; 3 of the last 8 so, and
// the rate has changed.
constexpr double kLateBias = 0.4;
constexpr double kOffBeat = 0.35;
constexpr int kOffBeatToLose = 3;
// A beat lost within this many readings was lost young; one kept this long is a display's.
constexpr int kYoungBeat = 32;
constexpr int kSteadyBeat = 128;
// How fast old readings are forgotten: a fine clock's beat follows a drifting display within a
// second; a coarse clock's readings are averaged over several seconds.
constexpr double kForgetFine = 1.0 / 64.0;
constexpr double kForgetCoarse = 1.0 / 512.0;
// A reading this close short of a frame's time runs it, where there is no beat.
constexpr double kUnbeatSlackMs = 1.0;

int Count(std::uint32_t bits) {
    return static_cast<int>(std::bitset<32>(bits).count());
}

}  // namespace

double Pacer::Period() const {
    return locked_ && sxx_ > 0.0 ? sxy_ / sxx_ : kFrameMs;
}

double Pacer::BeatAt(double index) const {
    return meanMs_ + Period() * (index - meanIndex_);
}

void Pacer::ClearBeat() {
    locked_ = false;
    weight_ = meanIndex_ = meanMs_ = sxx_ = sxy_ = 0.0;
    offBeat_ = 0;
}

void Pacer::AddToBeat(double index, double ms) {
    const double forget = noiseMs_ > 0.0 ? kForgetCoarse : kForgetFine;
    const double kept = weight_ * (1.0 - forget);
    const double weight = kept + 1.0;
    const double di = index - meanIndex_;
    const double dt = ms - meanMs_;
    meanIndex_ += di / weight;
    meanMs_ += dt / weight;
    sxx_ = sxx_ * (1.0 - forget) + di * di * kept / weight;
    sxy_ = sxy_ * (1.0 - forget) + di * dt * kept / weight;
    weight_ = weight;
}

void Pacer::Remember(double ms) {
    if (ringCount_ == kRing) {
        std::copy(ring_ + 1, ring_ + kRing, ring_);
        --ringCount_;
    }
    ring_[ringCount_++] = ms;
}

// The clock's grain: a coarse clock (a browser that resists fingerprinting) gives one time to
// several refreshes, and stays coarse while every step is a whole number of its grain.
void Pacer::NoteClock(double step) {
    sameReadings_ = (sameReadings_ << 1) | (step == 0.0 ? 1u : 0u);
    if (step > 0.0 && (grainMs_ == 0.0 || step < grainMs_)) {
        grainMs_ = step;
    }
    bool coarse = grainMs_ >= kCoarseGrainMs &&
                  Count(sameReadings_) >= (eachCallARefresh_ ? 1 : kSameForCoarse);
    if (noiseMs_ > 0.0) {
        const double steps = step / grainMs_;
        coarse = std::fabs(steps - std::round(steps)) < 0.05;
    }
    if (coarse != (noiseMs_ > 0.0)) {
        noiseMs_ = coarse ? grainMs_ : 0.0;
        ClearBeat();
        ringCount_ = 0;
    }
}

// Puts the reading on the beat (index_), learning from it; false while there is no beat or the
// reading fell off it.
bool Pacer::Place(double nowMs) {
    if (noiseMs_ == 0.0) {
        Remember(nowMs);
    }
    if (noiseMs_ > 0.0 && !locked_) {
        // On a coarse clock every call is the next refresh until the line spans a few steps.
        if (weight_ == 0.0) {
            index_ = -1.0;
            fitFromMs_ = nowMs;
        }
        index_ += 1.0;
        AddToBeat(index_, nowMs);
        if (nowMs - fitFromMs_ >= 3.0 * noiseMs_ && sxy_ > 0.0) {
            locked_ = true;
            FramesFromTimes();
        }
        return false;
    }
    if (!locked_) {
        return SeedBeat();
    }
    const double period = Period();
    const double ahead = (nowMs - BeatAt(index_)) / period;
    long n = static_cast<long>(std::floor(ahead + kLateBias - noiseMs_ / period));
    if (noiseMs_ > 0.0 && eachCallARefresh_ && nowMs - fitFromMs_ < kStepsToTellSkips * noiseMs_) {
        // A line through a few coarse readings would see skips that never were.
        n = std::min(n, 1L);
    }
    index_ += static_cast<double>(std::max(1L, n));
    const double off = nowMs - BeatAt(index_);
    // A page's call read early is still the next refresh; a coarse clock's reading may fall two
    // of its steps off the line.
    const bool onBeat =
        (n >= 1 || eachCallARefresh_) && std::fabs(off) <= kOffBeat * period + 2.0 * noiseMs_;
    offBeat_ = ((offBeat_ << 1) | (onBeat ? 0u : 1u)) & 0xffu;
    if (++beatAge_ == kSteadyBeat) {
        youngLosses_ = 0;
    }
    if (Count(offBeat_) >= kOffBeatToLose) {
        youngLosses_ = beatAge_ < kYoungBeat ? youngLosses_ + 1 : 0;
        // A new rate: seeded afresh from the last few readings, which are of it.
        ClearBeat();
        const int keep = std::min(ringCount_, kOffBeatToLose);
        std::copy(ring_ + ringCount_ - keep, ring_ + ringCount_, ring_);
        ringCount_ = keep;
        return false;
    }
    if (onBeat && (n >= 1 || noiseMs_ > 0.0)) {
        AddToBeat(index_, nowMs);
    }
    return onBeat;
}

// Seeding against multiples of the period: the frame's work and missed refreshes leave whole
// multiples of it between readings, so it is the slowest whole part of a gap between them on
// which every recent reading sits.
bool Pacer::SeedBeat() {
    // A display without a steady rate (one that follows the present) seems to have one now and
    // then: after two beats lost young, a beat is seeded only from more readings, closer on it.
    const bool strict = youngLosses_ >= 2;
    if (ringCount_ < (strict ? kRing : kReadingsForBeat)) {
        return false;
    }
    // Every gap's whole parts, and the mean gap's where a clock's grain has cut the gaps.
    double candidates[kRing * 4 + 4];
    int count = 0;
    for (int j = 1; j <= ringCount_; ++j) {
        const double gap =
            j < ringCount_ ? ring_[j] - ring_[j - 1] : (ring_[j - 1] - ring_[0]) / (ringCount_ - 1);
        for (int k = 1; k <= 4 && gap / k >= kShortestPeriodMs; ++k) {
            candidates[count++] = gap / k;
        }
    }
    std::sort(candidates, candidates + count, [](double a, double b) { return a > b; });
    double index[kRing];
    double tried = 0.0;
    for (int c = 0; c < count; ++c) {
        if (tried > 0.0 && candidates[c] > tried * 0.99) {
            continue;
        }
        double period = tried = candidates[c];
        for (int pass = 0; pass < 2; ++pass) {
            ClearBeat();
            locked_ = true;
            index[0] = 0.0;
            for (int j = 0; j < ringCount_; ++j) {
                if (j > 0) {
                    const double steps = std::round((ring_[j] - ring_[j - 1]) / period);
                    index[j] = index[j - 1] + std::max(1.0, steps);
                }
                AddToBeat(index[j], ring_[j]);
            }
            period = Period();
        }
        double squares = 0.0;
        double worst = 0.0;
        for (int j = 0; j < ringCount_; ++j) {
            const double off = std::fabs(ring_[j] - BeatAt(index[j])) / period;
            squares += off * off;
            worst = std::max(worst, off);
        }
        if (period >= kShortestPeriodMs &&
            std::sqrt(squares / ringCount_) <= kBeatRms * (strict ? 0.5 : 1.0) &&
            worst <= kBeatWorst) {
            index_ = index[ringCount_ - 1];
            beatAge_ = 0;
            FramesFromTimes();
            return true;
        }
    }
    ClearBeat();
    return false;
}

// A beat found: the frames' times become refreshes on it.
void Pacer::FramesFromTimes() {
    const double period = Period();
    nextFrame_ = index_ + (dueMs_ - BeatAt(index_)) / period;
    lastFrame_ = index_ + (lastFrameMs_ - BeatAt(index_)) / period;
}

// The frame rule counted in refreshes: every Nth at a whole multiple N of 60 Hz, else the one
// nearest each sixtieth of a second, every refresh below 60 Hz; never sooner after the last
// frame than the display's own gaps allow.
bool Pacer::RunByCount() {
    if (shownPending_) {
        // The first refresh after a frame shows it: one later than the frame before's was (a
        // missed refresh) moves the frame's place with it, so the next keeps its distance.
        shownPending_ = false;
        const double shown = index_ - lastFrame_;
        if (std::fabs(shown - lastShown_ - 1.0) < 0.5) {
            lastFrame_ += 1.0;
        }
        lastShown_ = shown;
    }
    const double ratio = kFrameMs / Period();
    const long n = std::lround(ratio);
    // A period learned from a coarse clock is only as close as its grain over its span.
    const double span = std::min(lastReadMs_ - fitFromMs_, Period() / kForgetCoarse);
    const double within = (n == wholeMultiple_ ? 0.01 : 0.005) +
                          (noiseMs_ > 0.0 ? noiseMs_ / std::max(span, 1.0) : 0.0);
    wholeMultiple_ = n >= 1 && std::fabs(ratio / static_cast<double>(n) - 1.0) <= within
                         ? static_cast<int>(n)
                         : 0;
    const double step = wholeMultiple_ > 0 ? wholeMultiple_ : std::max(1.0, ratio);
    const double fewest = wholeMultiple_ > 0 ? std::max(1, wholeMultiple_ - 1)
                                             : std::max(1.0, std::ceil(ratio - 1e-6) - 1.0);
    if (index_ < nextFrame_ - 0.5 - 1e-6 || index_ - lastFrame_ < fewest - 0.5) {
        return false;
    }
    // More than a refresh behind (a slow frame, a display under 60 Hz): the frames go on from
    // here.
    if (index_ - nextFrame_ > 1.5) {
        nextFrame_ = index_;
    }
    nextFrame_ += step;
    lastFrame_ = index_;
    shownPending_ = true;
    dueMs_ = BeatAt(nextFrame_);
    lastFrameMs_ = BeatAt(index_);
    return true;
}

bool Pacer::RunByTime(double nowMs) {
    if (nowMs < dueMs_ - kUnbeatSlackMs) {
        return false;
    }
    if (nowMs - dueMs_ > 1.5 * kFrameMs) {
        dueMs_ = nowMs;
    }
    dueMs_ += kFrameMs;
    lastFrameMs_ = nowMs;
    return true;
}

// A first reading, one after a stall, or a frame the floor paced: the next frame is due a frame
// from now. The display keeps its rate across a stall: a fine clock's beat moves to this refresh.
void Pacer::Restart(double nowMs, bool keepBeat) {
    seen_ = true;
    lastReadMs_ = nowMs;
    fastInRow_ = 0;
    dueMs_ = nowMs + kFrameMs;
    lastFrameMs_ = nowMs;
    if (keepBeat && locked_ && noiseMs_ == 0.0) {
        index_ += 1.0;
        sxy_ = Period() * sxx_;
        meanIndex_ = index_;
        meanMs_ = nowMs;
        offBeat_ = 0;
        FramesFromTimes();
        return;
    }
    ClearBeat();
    ringCount_ = 0;
    if (noiseMs_ == 0.0) {
        Remember(nowMs);
    }
}

bool Pacer::Refresh(double nowMs) {
    lastOnBeat_ = false;
    const double step = nowMs - lastReadMs_;
    if (!seen_ || step < 0.0 || step > kStallMs + noiseMs_) {
        Restart(nowMs, seen_);
        return true;
    }
    lastReadMs_ = nowMs;
    NoteClock(step);
    if (noiseMs_ == 0.0 && step < kSameRefreshMs && !eachCallARefresh_) {
        ++fastInRow_;
        return false;
    }
    fastInRow_ = 0;
    if (Place(nowMs)) {
        lastOnBeat_ = true;
        return RunByCount();
    }
    // Off the beat: the reading stands for itself, and the frames' places on the beat with it.
    const bool runs = RunByTime(nowMs);
    if (locked_) {
        FramesFromTimes();
    }
    return runs;
}

void Pacer::UnpacedFrame(double nowMs) {
    Restart(nowMs, false);
}

bool Pacer::NextRefresh(double* periodMs, double* atMs) const {
    // A beat only lately found, or whose readings fell off it lately, may be a rate gone.
    if (!lastOnBeat_ || offBeat_ != 0 || beatAge_ < kReadingsForBeat) {
        return false;
    }
    *periodMs = Period();
    *atMs = BeatAt(index_ + 1.0);
    return true;
}

}  // namespace kit
