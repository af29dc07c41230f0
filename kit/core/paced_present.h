// The present of a backend whose present waits for the display's vertical blank: the game's
// frame is held there, refresh after refresh, until the one the pacer picks, and the frame loop's
// 16 ms floor is kept from breaking that beat. Where the machine has no vertical blank to give
// (a virtual X server, Wine), a made-up one stands in for trying it:
// - BRAKKA_FAKE_REFRESH=HZ: the present waits for the next of HZ ticks a second of the real
//   clock; HZ/virtual: of a virtual clock, which only these waits and the kit's sleeps move and
//   which the kit's millisecond clock then reads, so that a frame lands on the same refreshes
//   however busy the machine is.
// - BRAKKA_REFRESH_LOG=PATH: a line for every refresh given to the pacer: its time in ms, the
//   game's frames shown since the line before (0 or 1), and 1 when the game's next frame runs
//   after it, else 0. Where nothing paces the present, a line for every frame: "MS 1 1".
#pragma once

#include <cstdint>
#include <cstdio>

#include "kit/core/pacer.h"

namespace kit {

struct PacedPresent {
    Pacer pacer;
    // The backend's own clock (ms, fine-grained) and sleep.
    double (*clockMs)() = nullptr;
    void (*sleepMs)(int ms) = nullptr;
    // The backend's present waits for the display's vertical blank.
    bool verticalBlank = false;
    // The made-up refresh's period (ms), 0 when none stands in; its clock.
    double fakePeriodMs = 0.0;
    bool virtualClock = false;
    double virtualMs = 0.0;
    std::FILE* log = nullptr;
    int framesShown = 0;
};

// Called by a backend as it opens its window, with whether its present waits for the vertical
// blank and its clock and sleep. Reads BRAKKA_FAKE_REFRESH and BRAKKA_REFRESH_LOG.
void StartPacing(PacedPresent* p, bool verticalBlank, double (*clockMs)(), void (*sleepMs)(int));
// Called by the backend as it closes its window.
void StopPacing(PacedPresent* p);

// Called by the backend's present right after it showed the frame. With a vertical blank to
// keep step with, it waits refresh by refresh (showAgain presents the frame once more and waits
// for the display's next refresh; false when that failed) until the pacer picks one.
void HoldFrame(PacedPresent* p, bool (*showAgain)());

// Called by the backend's sleep: true when it is done, as it returns at once while the present
// paces the frames, or moves the virtual clock; false when the backend sleeps itself.
bool SleepPaced(PacedPresent* p, int ms);
// Called by the backend's clock with its own reading: the virtual clock's where it stands in.
std::uint32_t PacedMilliseconds(const PacedPresent& p, std::uint32_t own);

}  // namespace kit
