// A straight line through points (a refresh's count, the time it was read) by least squares,
// every point before weighing a share less at each new one: its slope is the refresh's period,
// and it follows a display that drifts.
#pragma once

namespace kit {

struct BeatLine {
    double weight = 0.0;
    double meanIndex = 0.0;
    double meanMs = 0.0;
    double sxx = 0.0;
    double sxy = 0.0;
};

// Adds a point after the points before it have lost `forget` of their weight.
void AddToLine(BeatLine* line, double index, double ms, double forget);

}  // namespace kit
