// A made-up display, for trying the paced present where the machine has no vertical blank to
// give (a virtual X server, Wine), asked for with BRAKKA_FAKE_REFRESH:
// - HZ: the present waits for the next of HZ ticks a second (1 to 1000) of the real clock;
// - HZ/virtual: of a virtual clock, which only these waits and the kit's sleeps move and which
//   the kit's millisecond clock then reads, so that a frame lands on the same refreshes however
//   busy the machine is;
// - list:PATH: on the virtual clock, refreshes whose intervals the file lists, from virtual
//   time 0: one entry a line, "MS" (an interval of MS ms to the next refresh, 0.5 to 1000),
//   "MS xN" or "MS x N" (N such intervals), or "fast N" (the next N presents return at once,
//   0.05 ms each, as a window not yet shown gives them; the intervals go on from the last of
//   them). Blank lines and lines from "#" are skipped. After the last entry its interval repeats.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

struct FakeRefresh {
    struct Entry {
        double intervalMs = 0.0;  // 0 for a run of presents that return at once
        long count = 1;
    };
    bool on = false;
    bool virtualClock = false;
    double periodMs = 0.0;  // a steady rate; 0 for a list
    std::vector<Entry> list;
    // Where the list stands: the entry, how many of its intervals are used, the last refresh.
    std::size_t entry = 0;
    long used = 0;
    double lastMs = 0.0;
    long fastLeft = 0;
};

// Reads BRAKKA_FAKE_REFRESH's text (empty or null: none). False, with *why set, for text that
// is none of the forms above or a list file that cannot be read or holds a bad line.
bool ReadFakeRefresh(const char* text, FakeRefresh* out, std::string* why);

// The time of the made-up display's first refresh after nowMs.
double NextFakeRefresh(FakeRefresh* fake, double nowMs);

}  // namespace kit
