// A made-up display, for trying the paced present where the machine has no vertical blank to
// give (a virtual X server, Wine), asked for with BRAKKA_FAKE_REFRESH:
// - HZ: the present waits for the next of HZ ticks a second (1 to 1000) of the real clock;
// - HZ/virtual: of a virtual clock, which only these waits and the kit's sleeps move and which
//   the kit's millisecond clock then reads, so that a frame lands on the same refreshes however
//   busy the machine is;
// - list:PATH, or list:PATH#ROW for one row of a file of rows: on the virtual clock, the display
//   the file describes. The same text describes the displays of the pacer's table, the window
//   tests and the page's virtual display, so that each reads a row the same way.
//
// The text: one entry a line; blank lines and everything from "#" are skipped. "row NAME" begins
// a row of a file of rows. The refreshes, one interval after another from the clock's 0 (or from
// the first refresh at "start MS ms"); after the last entry its interval repeats, or with
// "again" the whole list:
//   MS [ms] [xN]         an interval of MS ms to the next refresh (0.5 to 1000), N of them
//   HZ Hz [for S s]      refreshes at HZ a second (1 to 2000), one or for S seconds
//   fast N               the next N presents return at once (0.05 ms each), as a window not
//                        yet shown gives them; the refreshes go on meanwhile. Last in the list:
//                        every present from then on
//   follow A-B ms        refreshes that follow the present: A ms at the soonest after the last,
//                        by themselves B ms after it; with no present (the page), A to B apart
// And what a real machine does to them (times from "start", or the clock's 0):
//   jitter MS ms         each reading of a refresh off by up to MS either way
//   late MS ms at S s    the reading of the first refresh from S s on, MS late
//   clock MS ms [jittered]  the clock's grain: readings in steps of MS (jittered: each step
//                        begins somewhere within its grain)
//   miss every N         every Nth refresh never reaches the game
//   stall S s at T s     no refresh reaches the game for S seconds (60 at most) from T
//   fail S s at T s      presents fail for S seconds (60 at most) from T, for a present that
//                        asks (FakePresentFails)
//   seed N               where the jitter and the random intervals start
// And for the tests that run a row: "work MS[-MS] ms" (the frame's own work, where a test
// models it), "run S s" (how long, 14 s), "settle S s" (how long the pace may take to settle at
// the start and after each change, 2 s), "on page" or "on desktop" (one frame loop only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace kit {

struct FakeDisplay {
    struct Step {
        double intervalMs = 0.0;  // 0 for a run of fast presents
        long count = 1;           // intervals, or fast presents (-1: every one from then on)
        double forMs = 0.0;       // with it, as many intervals as fit in forMs
    };
    struct Span {
        double fromMs;
        double toMs;
    };
    std::string name;
    std::vector<Step> steps;
    bool again = false;
    bool hasStart = false;
    double startMs = 0.0;
    double followFromMs = 0.0;  // a display that follows the present, when followToMs > 0
    double followToMs = 0.0;
    double jitterMs = 0.0;
    double lateMs = 0.0;
    double lateAtMs = -1.0;
    double clockMs = 0.0;
    bool clockJittered = false;
    long missEvery = 0;
    std::vector<Span> stalls;
    std::vector<Span> fails;
    std::uint64_t seed = 1;
    double workFromMs = 0.5;
    double workToMs = 0.5;
    double runS = 14.0;
    double settleS = 2.0;
    bool onPage = true;
    bool onDesktop = true;
};

// One refresh of a made-up display, or a present that returned at once.
struct FakeEvent {
    double atMs = 0.0;       // when it happened on the display's clock
    double readingMs = 0.0;  // what the game's clock reads for it
    bool reachesGame = true;
    long index = 0;    // the display's count of its refreshes, from 1
    long fastRun = 0;  // a run of fast presents starts here: how many (-1: all from then on)
    int step = 0;      // the entry it came from
};

struct FakeRefresh {
    bool on = false;
    bool virtualClock = false;
    double periodMs = 0.0;  // a steady rate of HZ or HZ/virtual; 0 for a described display
    FakeDisplay display;
    // Where the walk through the description stands.
    std::deque<FakeEvent> ahead;
    bool started = false;
    bool ended = false;  // nothing but fast presents from here on
    std::size_t step = 0;
    long used = 0;
    long pass = 0;
    double stepFromMs = 0.0;
    double lastMs = 0.0;
    long count = 0;
    bool lateDone = false;
    std::uint64_t random = 0;
    long fastLeft = 0;
};

// Reads a description (the text of a file; row: the row of a file of rows, or empty for a file
// of one display). False, with *why set, for a bad line or a row not there; `where` names the
// text in the message.
bool ParseFakeDisplay(const std::string& text, const std::string& row, const std::string& where,
                      FakeDisplay* out, std::string* why);
// The same from a file, PATH or PATH#ROW.
bool ReadFakeDisplay(const std::string& pathAndRow, FakeDisplay* out, std::string* why);
// The rows of a file of rows, in order.
std::vector<std::string> FakeDisplayRows(const std::string& text);

// Reads BRAKKA_FAKE_REFRESH's text (empty or null: none). False, with *why set, for text that
// is none of the forms above or a list file that cannot be read or holds a bad line.
bool ReadFakeRefresh(const char* text, FakeRefresh* out, std::string* why);
// A walk through a description, from its start.
FakeRefresh StartFakeRefresh(const FakeDisplay& display);

// The next refresh or present start of the walk, in time order, as a page or a judge sees
// them (a display that follows the present is A to B ms apart here). False past the last.
bool NextFakeEvent(FakeRefresh* fake, FakeEvent* event);
// A present made at nowMs on the display's clock: the refresh it returns at (the first after
// nowMs that reaches the game), or at once (fastRun set, index the next refresh).
FakeEvent PresentOnFake(FakeRefresh* fake, double nowMs);
// True while the presents fail, at nowMs on the display's clock.
bool FakePresentFails(const FakeRefresh& fake, double nowMs);
// What the game's clock reads at ms on the display's clock, between refreshes.
double ReadFakeClock(const FakeRefresh& fake, double ms);
// The display's time of ms on its clock (seconds), from "start" or the clock's 0: the times of
// the description count from there.
double FakeSeconds(const FakeDisplay& display, double ms);

// For the paced present: the made-up display's first refresh after nowMs that reaches the game
// (or a present that returns at once), as the game's clock reads it, never before nowMs.
double NextFakeRefresh(FakeRefresh* fake, double nowMs);

}  // namespace kit
