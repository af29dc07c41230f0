// The made-up display's description: what it refuses, the refreshes it walks through, the
// presents that wait on it, and the same numbers on every build.
#include "kit/core/pacing/fake_refresh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/pacing/display_text.h"

namespace {

using pacing::DisplayOf;

// The first refreshes of a walk: when each happens, and 0 for one that never reaches the game.
std::vector<double> Refreshes(const std::string& text, int n) {
    kit::FakeRefresh f = kit::StartFakeRefresh(DisplayOf(text));
    std::vector<double> out;
    kit::FakeEvent e;
    while (static_cast<int>(out.size()) < n && kit::NextFakeEvent(&f, &e)) {
        if (e.fastRun == 0) {
            out.push_back(e.reachesGame ? e.atMs : 0.0);
        }
    }
    return out;
}

TEST(FakeDisplay, RefusesWhatItCannotReadAndSaysWhere) {
    const struct {
        const char* text;
        const char* row;
        const char* says;
    } cases[] = {
        {"60 Hz\n60 Hz for\n", "", "line 2 of the text"},
        {"0.2 ms\n", "", "line 1"},
        {"16 ms x 0\n", "", "line 1"},
        {"fast 0\n", "", "line 1"},
        {"60 Hz\njitter -1 ms\n", "", "line 2"},
        {"60 Hz\nmiss every 1\n", "", "line 2"},
        {"60 Hz\nstall 2 s\n", "", "line 2"},
        {"60 Hz 3\n", "", "line 1"},
        {"wobble\n", "", "line 1"},
        {"# nothing\n\njitter 1 ms\n", "", "holds no refresh"},
        {"row a\n60 Hz\n", "b", "has no row b"},
    };
    for (const auto& c : cases) {
        kit::FakeDisplay d;
        std::string why;
        EXPECT_FALSE(kit::ParseFakeDisplay(c.text, c.row, "the text", &d, &why)) << c.text;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.text << ": " << why;
    }
    kit::FakeRefresh f;
    std::string why;
    EXPECT_FALSE(kit::ReadFakeRefresh("list:/no/such/display.txt", &f, &why));
    EXPECT_FALSE(kit::ReadFakeRefresh("60/real", &f, &why));
    EXPECT_NE(why.find("list:PATH#ROW"), std::string::npos);
}

TEST(FakeDisplay, ReadsRowsOfAFile) {
    const std::string text = "row a\n  60 Hz\n\nrow b # the second\n  10 ms x 2\n  20 ms\n";
    EXPECT_EQ(kit::FakeDisplayRows(text), (std::vector<std::string>{"a", "b"}));
    kit::FakeDisplay d;
    std::string why;
    ASSERT_TRUE(kit::ParseFakeDisplay(text, "b", "rows", &d, &why)) << why;
    ASSERT_EQ(d.steps.size(), 2u);
    EXPECT_EQ(d.steps[0].count, 2);
    EXPECT_EQ(d.steps[1].intervalMs, 20.0);
}

TEST(FakeDisplay, WalksItsIntervalsRatesAndRepeats) {
    // From the clock's 0, one interval in; the last interval repeats.
    EXPECT_EQ(Refreshes("10 ms x 2\n20\n", 4), (std::vector<double>{10, 20, 40, 60}));
    // A rate for a time, then the next; "again" goes round the list.
    EXPECT_EQ(Refreshes("start 100 ms\n100 Hz for 0.02 s\n50 Hz\n", 4),
              (std::vector<double>{100, 110, 120, 140}));
    EXPECT_EQ(Refreshes("10 ms\n30 ms\nagain\n", 5), (std::vector<double>{10, 40, 50, 80, 90}));
    // Presents that return at once take no interval.
    EXPECT_EQ(Refreshes("start 5 ms\nfast 3\n10 ms x 2\n1 ms\n", 4),
              (std::vector<double>{5, 15, 25, 26}));
    // Missed refreshes and a stall never reach the game; the display goes on.
    EXPECT_EQ(Refreshes("10 ms\nmiss every 3\n", 6), (std::vector<double>{10, 20, 0, 40, 50, 0}));
    EXPECT_EQ(Refreshes("10 ms\nstall 0.02 s at 0.02 s\n", 5),
              (std::vector<double>{10, 0, 0, 40, 50}));
}

TEST(FakeDisplay, PresentsWaitForTheNextRefreshThatReachesTheGame) {
    kit::FakeRefresh f = kit::StartFakeRefresh(DisplayOf("fast 2\n10 ms\nmiss every 3\n"));
    // A window not yet shown: at once, twice; the refreshes went on meanwhile.
    EXPECT_EQ(kit::PresentOnFake(&f, 0.0).fastRun, 1);
    EXPECT_EQ(kit::PresentOnFake(&f, 5.0).fastRun, 1);
    EXPECT_EQ(kit::PresentOnFake(&f, 12.0).atMs, 20.0);
    // The 3rd refresh, at 30, never comes.
    EXPECT_EQ(kit::PresentOnFake(&f, 20.0).atMs, 40.0);

    kit::FakeRefresh failing = kit::StartFakeRefresh(DisplayOf("10 ms\nfail 1 s at 2 s\n"));
    EXPECT_FALSE(kit::FakePresentFails(failing, 1999.0));
    EXPECT_TRUE(kit::FakePresentFails(failing, 2000.0));
    EXPECT_FALSE(kit::FakePresentFails(failing, 3000.0));

    // A display that follows the present: shown at once, 7 ms at the soonest after the last,
    // by itself 17 ms after it.
    kit::FakeRefresh follows = kit::StartFakeRefresh(DisplayOf("follow 7-17 ms\n"));
    EXPECT_EQ(kit::PresentOnFake(&follows, 10.0).atMs, 10.0);
    EXPECT_EQ(kit::PresentOnFake(&follows, 12.0).atMs, 17.0);
    EXPECT_EQ(kit::PresentOnFake(&follows, 60.0).atMs, 60.0);
}

// The paced present's clock is the readings: a reading early by the jitter must not make the
// next present return at the same refresh again.
TEST(FakeDisplay, AJitteredReadingIsOneRefresh) {
    kit::FakeRefresh f = kit::StartFakeRefresh(DisplayOf("10 ms\njitter 4 ms\n"));
    double clock = 0.0;
    for (int i = 1; i <= 200; ++i) {
        clock = kit::NextFakeRefresh(&f, clock);
        ASSERT_NEAR(clock, 10.0 * i, 4.0) << "refresh " << i;
    }
}

// Every build (Linux, Windows, the browser's) walks a description to the same numbers: the
// page's virtual display takes them from the judge built for Node, the windows from the game.
TEST(FakeDisplay, EveryBuildExpandsADisplayAlike) {
    kit::FakeDisplay d;
    std::string why;
    ASSERT_TRUE(kit::ReadFakeDisplay(BRAKKA_DISPLAYS_DIR "/every_entry.txt", &d, &why)) << why;
    std::ifstream golden(BRAKKA_DISPLAYS_DIR "/every_entry.refreshes");
    ASSERT_TRUE(golden);
    kit::FakeRefresh f = kit::StartFakeRefresh(d);
    kit::FakeEvent e;
    int line = 0;
    std::string text;
    while (kit::NextFakeEvent(&f, &e) && kit::FakeSeconds(d, e.atMs) <= d.runS) {
        if (e.fastRun != 0) {
            continue;
        }
        ++line;
        ASSERT_TRUE(std::getline(golden, text)) << "refresh " << line << " is not in the file";
        std::istringstream words(text);
        std::string at;
        std::string reading;
        int reaches = 0;
        ASSERT_TRUE(words >> at >> reading >> reaches) << text;
        // The numbers exactly, as the file's 17 digits give them.
        EXPECT_EQ(e.atMs, std::strtod(at.c_str(), nullptr)) << "refresh " << line;
        EXPECT_EQ(e.readingMs, std::strtod(reading.c_str(), nullptr)) << "refresh " << line;
        EXPECT_EQ(e.reachesGame, reaches == 1) << "refresh " << line;
    }
    ASSERT_TRUE(std::getline(golden, text));
    EXPECT_EQ(text.rfind("run ", 0), 0u) << "the file has more refreshes than " << line;
}

}  // namespace
