// The pace judge against logs whose faults are known: it passes a good pace and names each
// broken part of the rule.
#include "tests/support/pacing/pace_judge.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/pacing/display_text.h"

namespace {

using pacing::DisplayOf;

// A log of every refresh of the display that reaches the game over its run, as a window writes
// it, with the frames `shown` puts on each (by the display's count, from 1).
std::vector<pacing::Seen> LogOf(const kit::FakeDisplay& d, const std::function<int(long)>& shown) {
    kit::FakeRefresh f = kit::StartFakeRefresh(d);
    std::vector<pacing::Seen> log;
    kit::FakeEvent e;
    while (kit::NextFakeEvent(&f, &e) && kit::FakeSeconds(d, e.atMs) < d.runS) {
        if (e.fastRun == 0 && e.reachesGame) {
            log.push_back({e.readingMs, shown(e.index)});
        }
    }
    return log;
}

std::string Broken(const pacing::Judged& j) {
    std::string out;
    for (const std::string& line : j.lines) {
        if (line.find("BROKEN") != std::string::npos) {
            out += line + "\n";
        }
    }
    return out;
}

// 60 frames a second at 144 Hz: five frames every twelve refreshes.
int At144(long n) {
    const long k = n % 12;
    return k == 0 || k == 2 || k == 5 || k == 7 || k == 10 ? 1 : 0;
}

TEST(PaceJudge, NamesWhatBreaksTheRule) {
    const struct {
        const char* display;
        std::function<int(long)> shown;
        const char* broken;  // "" for a pace that keeps the rule
    } cases[] = {
        // 120 Hz: every other refresh keeps it; gaps of 1 and 3 do not, though 60 a second.
        {"120 Hz\n", [](long n) { return n % 2 == 0 ? 1 : 0; }, ""},
        {"120 Hz\n", [](long n) { return n % 4 == 0 || n % 4 == 1 ? 1 : 0; }, "want 2 each"},
        // 144 Hz: gaps of 2 and 3, 60 a second; 2 and 4 are more than one apart.
        {"144 Hz\n", At144, ""},
        {"144 Hz\n", [](long n) { return n % 12 == 0 || n % 12 == 2 || n % 12 == 6 ? 1 : 0; },
         "more than one apart"},
        // A frame lost every second.
        {"60 Hz\n", [](long n) { return n % 60 == 59 ? 0 : 1; }, "not within 1%"},
        // Two frames on one refresh.
        {"60 Hz\n", [](long n) { return n == 300   ? 2
                                        : n == 301 ? 0
                                                   : 1; }, "2 frames on one"},
        // Below 60 Hz, a frame every refresh.
        {"48 Hz\n", [](long) { return 1; }, ""},
        {"48 Hz\n", [](long n) { return n % 2; }, "want 1 each"},
        // A missed refresh is no gap the pacer made: the frame due there shows at the next.
        {"120 Hz\nmiss every 5\n",
         [](long n) { return (n % 2 == 0 && n % 5 != 0) || (n % 10 == 1) ? 1 : 0; }, ""},
        // A freeze where the rate jumps: nothing for 60 ms at 12 s.
        {"60 Hz for 12 s\n144 Hz\nrun 26 s\n",
         [](long n) { return n == 720  ? 1
                             : n < 720 ? 1
                                       : (n > 729 && n % 12 < 5 ? 1 : 0); },
         "a freeze"},
    };
    for (const auto& c : cases) {
        const kit::FakeDisplay d = DisplayOf(c.display);
        const pacing::Judged j = pacing::Judge(&d, LogOf(d, c.shown));
        const std::string broken = Broken(j);
        if (*c.broken == '\0') {
            EXPECT_TRUE(j.ok) << c.display << broken;
        } else {
            EXPECT_FALSE(j.ok) << c.display;
            EXPECT_NE(broken.find(c.broken), std::string::npos) << c.display << broken;
        }
    }
}

// A present that returned at once shows its picture at the next refresh: a frame there too is
// two on one refresh.
TEST(PaceJudge, PlacesAPresentThatReturnedAtOnceOnTheNextRefresh) {
    const kit::FakeDisplay d = DisplayOf("60 Hz\n");
    std::vector<pacing::Seen> log = LogOf(d, [](long) { return 1; });
    log.insert(log.begin() + 300, {log[299].ms + 0.05, 1});
    const pacing::Judged j = pacing::Judge(&d, log);
    EXPECT_NE(Broken(j).find("2 frames on one refresh"), std::string::npos) << Broken(j);
}

// A display the judge does not know (the browser's own): its rate from the log, and only the
// frames a second and one frame a refresh held.
TEST(PaceJudge, OnADisplayItDoesNotKnowHoldsTheRateAlone) {
    std::vector<pacing::Seen> log;
    for (int i = 0; i < 700; ++i) {
        log.push_back({5000.0 + i * 1000.0 / 60.0, 1});
    }
    EXPECT_TRUE(pacing::Judge(nullptr, log).ok);
    log[400].shown = 2;
    EXPECT_FALSE(pacing::Judge(nullptr, log).ok);
    EXPECT_FALSE(pacing::Judge(nullptr, {{0.0, 1}}).ok);
}

}  // namespace
