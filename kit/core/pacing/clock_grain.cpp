// Telling a coarse clock from its steps.
#include "kit/core/pacing/clock_grain.h"

#include <cmath>

namespace kit {
namespace {

// No finer clock is taken for coarse.
constexpr double kCoarseGrainMs = 4.0;

}  // namespace

bool NoteClockStep(ClockGrain* clock, double stepMs, int sameForCoarse) {
    clock->sameLately <<= 1;
    clock->sameLately[0] = stepMs == 0.0;
    if (stepMs > 0.0 && (clock->finestStepMs == 0.0 || stepMs < clock->finestStepMs)) {
        clock->finestStepMs = stepMs;
    }
    bool coarse = clock->finestStepMs >= kCoarseGrainMs &&
                  static_cast<int>(clock->sameLately.count()) >= sameForCoarse;
    // noiseMs is above 0 only once a positive finest step is stored, so the division has a nonzero
    // divisor. With a grain of 16 ms a step of 32 gives 2 and the clock stays coarse, while 40
    // gives 2.5 and turns it fine.
    if (clock->noiseMs > 0.0) {
        const double steps = stepMs / clock->finestStepMs;
        coarse = std::fabs(steps - std::round(steps)) < 0.05;
    }
    if (coarse == (clock->noiseMs > 0.0)) {
        return false;
    }
    clock->noiseMs = coarse ? clock->finestStepMs : 0.0;
    return true;
}

}  // namespace kit
