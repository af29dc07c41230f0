// The made-up display: a steady rate, or a list of refresh intervals.
#include "kit/core/fake_refresh.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kit {
namespace {

// A present that returns at once still takes a moment.
constexpr double kFastPresentMs = 0.05;

// Appends one entry for each line that holds words and stops at the first bad one, so entries
// already read stay in the list on failure.
bool ReadList(const char* path, FakeRefresh* out, std::string* why) {
    std::ifstream file(path);
    if (!file) {
        *why = std::string("cannot read the refresh list ") + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        const std::size_t hash = line.find('#');
        std::istringstream words(line.substr(0, hash));
        std::string first;
        if (!(words >> first)) {
            continue;
        }
        FakeRefresh::Entry entry;
        std::string second;
        bool good = true;
        if (first == "fast") {
            // The interval stays 0 here, which is how TakeInterval knows a fast run. Timed entries
            // are at least 0.5, so the two cannot be confused.
            good = static_cast<bool>(words >> entry.count) && entry.count >= 1;
        } else {
            char* end = nullptr;
            entry.intervalMs = std::strtod(first.c_str(), &end);
            good = *end == '\0' && entry.intervalMs >= 0.5 && entry.intervalMs <= 1000.0;
            if (good && words >> second) {
                // "xN" or "x N"
                std::string count = second.substr(second[0] == 'x' ? 1 : 0);
                // For "x3" the count is already "3"; for "x 3" it is the next word. With no word
                // after the "x" the count is empty and the scan below refuses it.
                if (second == "x" && !(words >> count)) {
                    count.clear();
                }
                good = second[0] == 'x' && std::sscanf(count.c_str(), "%ld", &entry.count) == 1 &&
                       entry.count >= 1;
            }
        }
        if (!good || words >> second) {
            *why = std::string("line ") + std::to_string(number) + " of " + path +
                   " is not \"MS\", \"MS xN\" or \"fast N\"";
            return false;
        }
        out->list.push_back(entry);
    }
    // TakeInterval reads the current entry without a bounds check, so an empty list must be
    // refused.
    if (out->list.empty()) {
        *why = std::string("the refresh list ") + path + " holds no interval";
        return false;
    }
    return true;
}

// The list's next interval, or a fast run it starts (0).
double TakeInterval(FakeRefresh* f) {
    // The last entry is never passed, which keeps the index in range. A list of "10 x2" and "20"
    // gives 10, 10, 20 and then 20 for good.
    const FakeRefresh::Entry& e = f->list[f->entry];
    if (f->entry + 1 == f->list.size() && f->used >= e.count) {
        if (e.intervalMs == 0.0) {
            // A list that ends in a fast run: presents return at once from then on.
            f->fastLeft = 1;
            return 0.0;
        }
        return e.intervalMs;
    }
    if (f->used >= e.count) {
        ++f->entry;
        f->used = 0;
        // Goes only one call deep, since the new entry has used 0 and a count of at least 1.
        return TakeInterval(f);
    }
    if (e.intervalMs == 0.0) {
        f->fastLeft = e.count;
        // The whole run is handed to fastLeft at once, so the next call moves on.
        f->used = e.count;
        return 0.0;
    }
    ++f->used;
    return e.intervalMs;
}

}  // namespace

bool ReadFakeRefresh(const char* text, FakeRefresh* out, std::string* why) {
    *out = FakeRefresh{};
    if (text == nullptr || *text == '\0') {
        return true;
    }
    if (std::strncmp(text, "list:", 5) == 0) {
        if (!ReadList(text + 5, out, why)) {
            return false;
        }
        out->on = true;
        out->virtualClock = true;
        return true;
    }
    char* end = nullptr;
    const double hz = std::strtod(text, &end);
    const bool virtualClock = std::strcmp(end, "/virtual") == 0;
    // Written as a negated range so that a NaN is refused as well. Text without a number parses as
    // 0 and fails here too.
    if (!(hz >= 1.0 && hz <= 1000.0) || (*end != '\0' && !virtualClock)) {
        *why = std::string("BRAKKA_FAKE_REFRESH=") + text + " is not HZ, HZ/virtual or list:PATH";
        return false;
    }
    out->on = true;
    out->periodMs = 1000.0 / hz;
    out->virtualClock = virtualClock;
    return true;
}

// Needs a display that is on: without a period it reads the list, which must then hold an entry.
double NextFakeRefresh(FakeRefresh* f, double nowMs) {
    // With a period of 10, a time of 25 gives 30, and exactly 30 gives 40.
    if (f->periodMs > 0.0) {
        // Just past a tick, floating error must not make it the one waited for.
        return (std::floor(nowMs / f->periodMs + 1e-6) + 1.0) * f->periodMs;
    }
    for (;;) {
        if (f->fastLeft > 0) {
            --f->fastLeft;
            // Counted from now rather than the last refresh, so later intervals continue from
            // here: at 100 this gives 100.05, and an interval of 10 then gives 110.05.
            f->lastMs = nowMs + kFastPresentMs;
            return f->lastMs;
        }
        const double interval = TakeInterval(f);
        if (interval == 0.0) {
            continue;
        }
        f->lastMs += interval;
        // Refreshes already missed are used up and skipped: from 20 with intervals of 10, a time
        // of 47 passes 30 and 40 and returns 50.
        if (f->lastMs > nowMs + 1e-9) {
            return f->lastMs;
        }
    }
}

}  // namespace kit
