// The display's beat, learned from the times its refreshes are read at: their period and phase,
// as a line through the readings (each refresh's count against its time), found afresh when the
// rate changes. A late reading, a missed refresh, the frame's own work and a clock's grain are
// noise on it; the rate the display reports is never asked.
#pragma once

#include <bitset>
#include <cstddef>

#include "kit/core/pacing/beat_line.h"
#include "kit/core/pacing/clock_grain.h"

namespace kit {

class RefreshBeat {
  public:
    // eachCallARefresh: every reading is a refresh of its own (kit/core/pacing/pacer.h).
    explicit RefreshBeat(bool eachCallARefresh = false) : eachCallARefresh_(eachCallARefresh) {}

    // The step from the reading before, for the clock's grain.
    void NoteStep(double stepMs);
    // Places a reading on the beat, learning from it: false while there is no beat or the
    // reading fell off it.
    bool Place(double nowMs);
    // Readings start again at nowMs; keepRate: the display kept its rate (a stall), and nowMs
    // is the refresh after the last one.
    void Restart(double nowMs, bool keepRate);

    bool Found() const { return found_; }
    double NoiseMs() const { return clock_.noiseMs; }
    // Where there is a beat: the refresh the last reading was placed on, any refresh's time,
    // and the period.
    double Index() const { return index_; }
    double At(double index) const;
    double Period() const;
    // How far off the period may be, as a share of it: a coarse clock's grain over the span
    // of readings the period was learned from.
    double PeriodError(double nowMs) const;
    // Found a while ago, and every reading of late on it.
    bool Settled() const;

  private:
    static constexpr std::size_t kRing = 16;

    void Remember(double ms);
    void KeepLast(std::size_t readings);
    void Learn(double index, double ms);
    void Clear();
    bool PlaceOnCoarseClock(double nowMs);
    bool Seed();

    bool eachCallARefresh_ = false;
    ClockGrain clock_;
    // The last readings of a fine clock, from which a beat is seeded.
    double ring_[kRing] = {};
    std::size_t ringCount_ = 0;
    // Refresh index_ on the line; the coarse clock's line spans the readings from fitFromMs_.
    bool found_ = false;
    double index_ = 0.0;
    BeatLine line_;
    double fitFromMs_ = 0.0;
    // Which of the last 8 readings fell off the beat; readings since it was seeded, and beats
    // lost in a row that soon.
    std::bitset<8> offBeat_;
    int age_ = 0;
    int youngLosses_ = 0;
};

}  // namespace kit
