// The paced present: where a window's present can wait for the display's refresh, the game's
// frame is held there, refresh after refresh, until the one the pacer picks (the pace:
// kit/core/pacing/pacer.h), and the frame loop's 16 ms floor is kept from breaking that beat.
// Presents that do not wait (no compositor, a window not yet shown or covered, a failed present)
// put the floor on for as long as they last: each frame then asks the present once more. A backend
// gives its clock, a present that shows the frame again, its sleep and where its refreshes come
// from (RefreshSource). BRAKKA_FAKE_REFRESH (kit/core/pacing/fake_refresh.h) stands in a made-up
// display; BRAKKA_REFRESH_LOG=PATH writes a line for every refresh the present saw: its time in ms,
// the game's frames shown since the line before (0 or 1), and 1 when the game's next frame runs
// after it, else 0. Where nothing paces the present, a line for every frame: "MS 1 1".
#pragma once

#include <cstdint>
#include <cstdio>

#include "kit/core/pacing/fake_refresh.h"
#include "kit/core/pacing/frame_delay.h"
#include "kit/core/pacing/pacer.h"

namespace kit {

// Where a backend's refreshes come from, told to the kit as it opens its window.
struct RefreshSource {
    // A desktop window, whose presents the kit may hold (a made-up display may stand in);
    // false headless and on the page, whose refresh callback calls the pacer itself.
    bool window = false;
    // Its present returns at the display's next refresh (a vsync renderer, the compositor).
    bool presentWaits = false;
    // Its finest clock (ms), and a present of the last frame once more that returns at the
    // display's next refresh; false when it cannot (the wait gone, the present failed).
    double (*clockMs)() = nullptr;
    bool (*showAgain)() = nullptr;
    // Its sleep.
    void (*sleepMs)(int ms) = nullptr;
};

struct PacedPresent {
    Pacer pacer;
    FrameDelay delay;
    RefreshSource source;
    FakeRefresh fake;
    double virtualMs = 0.0;
    // The presents do not wait now: the frame loop's floor paces the frames.
    bool onFloor = false;
    std::FILE* log = nullptr;
    int framesShown = 0;
};

// Called by InitKit once the window is open. Reads BRAKKA_FAKE_REFRESH, BRAKKA_REFRESH_LOG and
// BRAKKA_FRAME_DELAY (kit/core/pacing/frame_delay.h) for a window; a bad BRAKKA_FAKE_REFRESH is
// said on stderr and ignored.
void StartPacing(PacedPresent* p, const RefreshSource& source);
// Called by EndKit.
void StopPacing(PacedPresent* p);

// Called by PresentFrame before the backend presents: the end of the frame's own work.
void BeginPresent(PacedPresent* p);
// Called by PresentFrame once the backend showed the frame: holds it until the refresh the
// pacer picks for the next frame, where the present keeps step with one, and then for the frame
// delay, so that the frame loop reads the keys as late as the next frame's work allows.
void HoldFrame(PacedPresent* p);
// Called by SleepMilliseconds: returns at once while the present keeps the display's beat, moves
// the virtual clock, or sleeps.
void PacedSleep(PacedPresent* p, int ms);
// Called by NowMilliseconds with the backend's own reading: the virtual clock's where it stands.
std::uint32_t PacedMilliseconds(const PacedPresent& p, std::uint32_t own);
// True while the present keeps the display's beat (the frame loop's sleep returns at once).
bool KeepsBeat(const PacedPresent& p);

}  // namespace kit
