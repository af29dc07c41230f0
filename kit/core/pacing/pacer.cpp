// The frame pacer: frames counted in refreshes on the display's beat, or by the clock where
// there is none.
#include "kit/core/pacing/pacer.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// Readings closer than this are one refresh: no display refreshes faster than 1000 Hz.
constexpr double kSameRefreshMs = 0.5;
// A gap this long is a stall (a hidden page, a window being dragged, a busy machine), not a
// run of missed refreshes: the game goes on where it was, with nothing made up.
constexpr double kStallMs = 100.0;
// A reading this close short of a frame's time runs it, where there is no beat.
constexpr double kUnbeatSlackMs = 1.0;

}  // namespace

// The frames' times as refreshes on the beat.
void Pacer::FramesOnBeat() {
    const double index = beat_.Index();
    nextFrame_ = index + (dueMs_ - beat_.At(index)) / beat_.Period();
    lastFrame_ = index + (lastFrameMs_ - beat_.At(index)) / beat_.Period();
}

// The frame rule counted in refreshes: every Nth at a whole multiple N of 60 Hz, else the one
// nearest each sixtieth of a second, every refresh below 60 Hz; never sooner after the last
// frame than the display's own gaps allow.
bool Pacer::RunByCount() {
    const double index = beat_.Index();
    if (shownPending_) {
        // The first refresh after a frame shows it: one later than the frame before's was (a
        // missed refresh) moves the frame's place with it, so the next keeps its distance.
        shownPending_ = false;
        const double shown = index - lastFrame_;
        if (std::fabs(shown - lastShown_ - 1.0) < 0.5) {
            lastFrame_ += 1.0;
        }
        lastShown_ = shown;
    }
    const double ratio = kFrameMs / beat_.Period();
    const long n = std::lround(ratio);
    // A rate once taken for a whole multiple stays one a little further off.
    const double within = (n == wholeMultiple_ ? 0.01 : 0.005) + beat_.PeriodError(lastReadMs_);
    const bool whole = n >= 1 && std::fabs(ratio / static_cast<double>(n) - 1.0) <= within;
    wholeMultiple_ = whole ? static_cast<int>(n) : 0;
    const double step = whole ? static_cast<double>(n) : std::max(1.0, ratio);
    const double fewest =
        whole ? std::max(1.0, step - 1.0) : std::max(1.0, std::ceil(ratio - 1e-6) - 1.0);
    if (index < nextFrame_ - 0.5 - 1e-6 || index - lastFrame_ < fewest - 0.5) {
        return false;
    }
    // More than a refresh behind (a slow frame, a display under 60 Hz): the frames go on from
    // here.
    if (index - nextFrame_ > 1.5) {
        nextFrame_ = index;
    }
    nextFrame_ += step;
    lastFrame_ = index;
    shownPending_ = true;
    dueMs_ = beat_.At(nextFrame_);
    lastFrameMs_ = beat_.At(index);
    return true;
}

// Where there is no beat: a frame every sixtieth of a second by the clock.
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
void Pacer::Restart(double nowMs, bool keepRate) {
    seen_ = true;
    lastReadMs_ = nowMs;
    fastInRow_ = 0;
    dueMs_ = nowMs + kFrameMs;
    lastFrameMs_ = nowMs;
    beat_.Restart(nowMs, keepRate);
    if (beat_.Found()) {
        FramesOnBeat();
    }
}

bool Pacer::Refresh(double nowMs) {
    lastOnBeat_ = false;
    const double step = nowMs - lastReadMs_;
    if (!seen_ || step < 0.0 || step > kStallMs + beat_.NoiseMs()) {
        Restart(nowMs, seen_);
        return true;
    }
    lastReadMs_ = nowMs;
    beat_.NoteStep(step);
    if (beat_.NoiseMs() == 0.0 && step < kSameRefreshMs && !eachCallARefresh_) {
        ++fastInRow_;
        return false;
    }
    fastInRow_ = 0;
    const bool hadBeat = beat_.Found();
    if (beat_.Place(nowMs)) {
        if (!hadBeat) {
            FramesOnBeat();
        }
        lastOnBeat_ = true;
        return RunByCount();
    }
    // Off the beat: the reading stands for itself, and the frames' places on the beat with it.
    const bool runs = RunByTime(nowMs);
    if (beat_.Found()) {
        FramesOnBeat();
    }
    return runs;
}

void Pacer::UnpacedFrame(double nowMs) {
    Restart(nowMs, false);
}

bool Pacer::NextRefresh(double* periodMs, double* atMs) const {
    // A beat only lately found, or whose readings fell off it lately, may be a rate gone.
    if (!lastOnBeat_ || !beat_.Settled()) {
        return false;
    }
    *periodMs = beat_.Period();
    *atMs = beat_.At(beat_.Index() + 1.0);
    return true;
}

}  // namespace kit
