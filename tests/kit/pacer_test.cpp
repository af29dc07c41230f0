// The frame pacer against the rule players see, over the table of made-up displays
// (tests/support/displays/table.txt): steady rates, readings jittered, late or coarse, missed
// refreshes, the frame's own work, rates that jump, presents that return at once for a moment, a
// present that fails, stalls, and a display that follows the present. Each row runs through the
// page's frame loop (every refresh to the pacer) or through the desktop's paced present with Run's
// frame loop and its 16 ms floor around it, and the pace judge holds its frames to the rule.
#include "kit/core/pacing/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame.h"
#include "kit/core/pacing/fake_refresh.h"
#include "kit/core/pacing/paced_present.h"
#include "tests/support/pacing/pace_judge.h"

namespace {

enum class Loop { kPage, kPresent };

struct Row {
    std::string name;
    Loop loop = Loop::kPresent;
    kit::FakeDisplay display;
    std::string error;  // the table could not be read
};

double Origin(const kit::FakeDisplay& d) {
    return d.hasStart ? d.startMs : 0.0;
}

// The page: the browser calls the frame loop at each refresh that reaches it; a frame's work
// that outlasts a refresh makes the browser skip it.
std::vector<pacing::Seen> RunPage(const kit::FakeDisplay& d) {
    std::mt19937 random(31);
    std::uniform_real_distribution<double> work(d.workFromMs, d.workToMs);
    kit::FakeRefresh fake = kit::StartFakeRefresh(d);
    kit::Pacer pacer(true);
    std::vector<pacing::Seen> log;
    double busyUntil = -1e300;
    kit::FakeEvent e;
    while (kit::NextFakeEvent(&fake, &e) && kit::FakeSeconds(d, e.atMs) < d.runS) {
        if (e.fastRun != 0 || !e.reachesGame || e.atMs <= busyUntil) {
            continue;
        }
        const bool runs = pacer.Refresh(e.readingMs);
        log.push_back({e.readingMs, runs ? 1 : 0});
        if (runs) {
            busyUntil = e.atMs + work(random);
        }
    }
    return log;
}

// The desktop: Run's frame loop (the frame's work, the present, the 16 ms floor) on a window
// whose present waits for the made-up display.
struct Desktop {
    kit::FakeRefresh fake;
    double now = 0.0;
    double readAt = -1.0;  // the time of the last refresh a present returned at, and its reading
    double reading = 0.0;
    int presents = 0;
};
Desktop* desktop = nullptr;

// A present of the frame: the refresh it waits for, or at once.
void WaitForDisplay(Desktop* d) {
    ++d->presents;
    const kit::FakeEvent e = kit::PresentOnFake(&d->fake, d->now);
    d->now = e.atMs;
    d->readAt = e.fastRun != 0 ? -1.0 : e.atMs;
    d->reading = e.readingMs;
}

double DesktopClock() {
    return desktop->now == desktop->readAt ? desktop->reading
                                           : kit::ReadFakeClock(desktop->fake, desktop->now);
}

bool DesktopShowAgain() {
    if (kit::FakePresentFails(desktop->fake, desktop->now)) {
        return false;
    }
    WaitForDisplay(desktop);
    return true;
}

void DesktopSleep(int ms) {
    desktop->now += ms;
}

std::vector<pacing::Seen> RunDesktop(const kit::FakeDisplay& display, int* presents) {
    Desktop d;
    d.fake = kit::StartFakeRefresh(display);
    d.now = Origin(display);
    desktop = &d;
    std::mt19937 random(37);
    std::uniform_real_distribution<double> work(display.workFromMs, display.workToMs);
    kit::PacedPresent paced;
    kit::RefreshSource source;
    source.window = true;
    source.presentWaits = true;
    source.clockMs = DesktopClock;
    source.showAgain = DesktopShowAgain;
    source.sleepMs = DesktopSleep;
    kit::StartPacing(&paced, source);
    const auto ms = [&] { return static_cast<std::int32_t>(std::floor(DesktopClock())); };
    std::vector<pacing::Seen> log;
    std::int32_t lastFrameEnd = ms();
    while (kit::FakeSeconds(display, d.now) < display.runS) {
        d.now += work(random);
        kit::BeginPresent(&paced);
        WaitForDisplay(&d);
        // The frame's picture reaches the display at the refresh the present returned at, or,
        // returned at once, at the next.
        log.push_back({DesktopClock(), 1});
        if (!kit::FakePresentFails(d.fake, d.now)) {
            kit::HoldFrame(&paced);
        }
        const int wait = FrameWaitMs(lastFrameEnd, ms());
        if (wait > 0) {
            kit::PacedSleep(&paced, wait);
        }
        lastFrameEnd = ms();
    }
    kit::StopPacing(&paced);
    desktop = nullptr;
    *presents = d.presents;
    return log;
}

// The display's fastest rate.
double MostHz(const kit::FakeDisplay& d) {
    double hz = d.followFromMs > 0.0 ? 1000.0 / d.followFromMs : 0.0;
    for (const kit::FakeDisplay::Step& s : d.steps) {
        hz = s.intervalMs > 0.0 ? std::max(hz, 1000.0 / s.intervalMs) : hz;
    }
    return hz;
}

class PacerTable : public ::testing::TestWithParam<Row> {};

TEST_P(PacerTable, SixtyFramesASecondAsEvenlyAsTheDisplayAllows) {
    const Row& row = GetParam();
    ASSERT_EQ(row.error, "");
    int presents = 0;
    const std::vector<pacing::Seen> log =
        row.loop == Loop::kPage ? RunPage(row.display) : RunDesktop(row.display, &presents);
    const pacing::Judged judged = pacing::Judge(&row.display, log);
    std::string lines;
    for (const std::string& line : judged.lines) {
        std::printf("pacer %-40s %s\n", row.name.c_str(), line.c_str());
        lines += "\n" + line;
    }
    EXPECT_TRUE(judged.ok) << row.name << lines;
    if (row.loop == Loop::kPresent) {
        // Holding a frame costs a present a refresh at most, and the floor no more than two a
        // frame: no present spins.
        EXPECT_LE(presents, static_cast<int>(row.display.runS * MostHz(row.display) * 1.05) + 40)
            << row.name;
    }
}

std::vector<Row> AllRows() {
    std::ifstream file(BRAKKA_DISPLAYS, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    std::vector<Row> rows;
    for (const std::string& name : kit::FakeDisplayRows(text.str())) {
        Row row;
        if (!kit::ParseFakeDisplay(text.str(), name, BRAKKA_DISPLAYS, &row.display, &row.error)) {
            row.name = name;
            rows.push_back(row);
            continue;
        }
        for (Loop loop : {Loop::kPage, Loop::kPresent}) {
            if (loop == Loop::kPage ? row.display.onPage : row.display.onDesktop) {
                row.loop = loop;
                row.name = (loop == Loop::kPage ? "page " : "desktop ") + name;
                rows.push_back(row);
            }
        }
    }
    if (rows.empty()) {
        rows.push_back({"none", Loop::kPage, {}, std::string("no rows in ") + BRAKKA_DISPLAYS});
    }
    return rows;
}

// A row shows as its name in a test's output, not as its bytes.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    std::string name;
    for (char c : info.param.name) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Displays, PacerTable, ::testing::ValuesIn(AllRows()), RowName);

// A present that never waits (no compositor, a vsync that does not wait): the frame loop's 16 ms
// floor paces the game, 62.5 frames a second, never two frames sooner than 16 ms apart (on the
// kit's millisecond clock), and
// each frame asks the present once more at most, so nothing spins.
TEST(PacerNoWait, APresentThatNeverWaitsFallsBackToTheFloor) {
    kit::FakeDisplay display;
    std::string why;
    ASSERT_TRUE(kit::ParseFakeDisplay("fast 1\nrun 12 s\n", "", "a present that never waits",
                                      &display, &why))
        << why;
    int presents = 0;
    const std::vector<pacing::Seen> log = RunDesktop(display, &presents);
    double shortestMs = 1e9;
    int frames = 0;
    for (std::size_t i = 1; i < log.size(); ++i) {
        // The first presents tell that the present does not wait.
        if (log[i - 1].ms >= 100.0) {
            shortestMs = std::min(shortestMs, log[i].ms - log[i - 1].ms);
        }
        frames += log[i].ms >= 1000.0 && log[i].ms < 12000.0 ? 1 : 0;
    }
    const double perSecond = frames / 11.0;
    std::printf(
        "pacer no-wait present: %.2f frames a second, shortest %.2f ms, %d presents for "
        "%zu frames\n",
        perSecond, shortestMs, presents, log.size());
    EXPECT_NEAR(perSecond, 62.5, 0.7);
    // The floor counts the kit's whole milliseconds.
    EXPECT_GE(shortestMs, 15.0);
    EXPECT_LE(presents, 2 * static_cast<int>(log.size()) + 3);
}

// One time given twice is one refresh, however new the pacer.
TEST(Pacer, OneTimeTwiceIsOneRefresh) {
    kit::Pacer pacer;
    EXPECT_TRUE(pacer.Refresh(1000.0));
    EXPECT_TRUE(pacer.Refresh(1050.0));
    EXPECT_FALSE(pacer.Refresh(1050.0));
}

}  // namespace
