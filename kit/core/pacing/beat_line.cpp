// The line kept as running means and sums of squares, one point at a time.
#include "kit/core/pacing/beat_line.h"

namespace kit {

void AddToLine(BeatLine* line, double index, double ms, double forget) {
    const double kept = line->weight * (1.0 - forget);
    const double weight = kept + 1.0;
    const double di = index - line->meanIndex;
    const double dt = ms - line->meanMs;
    line->meanIndex += di / weight;
    line->meanMs += dt / weight;
    line->sxx = line->sxx * (1.0 - forget) + di * di * kept / weight;
    line->sxy = line->sxy * (1.0 - forget) + di * dt * kept / weight;
    line->weight = weight;
}

}  // namespace kit
