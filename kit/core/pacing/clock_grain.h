// The grain of the clock the refreshes are read on. A coarse clock (a browser that resists
// fingerprinting) gives one time to several refreshes; it stays coarse while every step is a
// whole number of its grain, and its grain is noise on every reading.
#pragma once

#include <bitset>

namespace kit {

struct ClockGrain {
    double finestStepMs = 0.0;
    std::bitset<32> sameLately;  // which of the last steps were 0
    double noiseMs = 0.0;        // the noise on a reading: 0 for a fine clock
};

// Notes a step between two readings; true when the clock turned coarse or fine with it.
// sameForCoarse: the repeated readings lately that show a coarse clock.
bool NoteClockStep(ClockGrain* clock, double stepMs, int sameForCoarse);

}  // namespace kit
