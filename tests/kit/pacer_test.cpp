// The frame pacer against the rule players see, over a table of displays and of the ways a real
// machine gives their refreshes: steady rates, readings jittered, late or coarse, missed
// refreshes, the frame's own work, rates that jump, presents that return at once for a moment,
// a present that fails, stalls, and a display that follows the present. Each row runs through
// the page's frame loop (every refresh to the pacer) or through the desktop's paced present with
// Run's frame loop and its 16 ms floor around it, on a made-up display and clock.
#include "kit/core/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "app/frame.h"
#include "kit/core/paced_present.h"
#include "tests/support/pacing_figures.h"

namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// The display's clock does not start at 0.
constexpr double kOriginMs = 1234.5;

enum class Loop { kPage, kPresent };
enum class Burst { kNone, kElevenInARow, kNineOfSixteen, kElevenMidRun, kAlways };

struct Row {
    std::string name;
    Loop loop = Loop::kPresent;
    // The display's rate, and after `changeS` the second one (back and forth every `changeS`
    // when `alternate`).
    double hz = 60.0;
    double secondHz = 0.0;
    double changeS = 0.0;
    bool alternate = false;
    int missEvery = 0;      // every Nth refresh never reaches the game
    double jitterMs = 0.0;  // each reading off by up to this, either way
    double lateMs = 0.0;    // one reading, 5 s in, this late
    double grainMs = 0.0;   // the clock's steps (0: fine); grainJitter: where each step falls
    bool grainJitter = false;
    // When the first refresh falls: on a whole step of a coarse clock, refreshes of a display at
    // a whole multiple of its rate fall on its steps, and a reading a hair short of a step reads
    // a whole step early.
    double originMs = kOriginMs;
    bool gapsOnCoarseClock = false;  // a coarse clock's row judged on its gaps too
    double workFromMs = 0.5;         // the frame's own work
    double workToMs = 0.5;
    Burst burst = Burst::kNone;
    double stallAtS = 0.0;  // no refresh reaches the game for stallS
    double stallS = 0.0;
    double failAtS = 0.0;  // presents fail for failS
    double failS = 0.0;
    bool followsPresent = false;  // a display whose refreshes follow the present, 7-17 ms apart
    bool someShort = false;       // with it, 16.667 ms apart but one in ten 8 ms
    bool unevenWork = false;
    double seconds = 14.0;
    double judgeFromS = 2.0;
    bool evenGaps = false;
};

// The made-up display and clock one row runs on.
class Display {
  public:
    explicit Display(const Row& row) : row_(row), random_(29) {}

    double HzAt(double s) const {
        if (row_.secondHz <= 0.0 || s < row_.changeS) {
            return row_.hz;
        }
        if (!row_.alternate) {
            return row_.secondHz;
        }
        return static_cast<long>(s / row_.changeS) % 2 == 1 ? row_.secondHz : row_.hz;
    }

    double Seconds(double ms) const { return (ms - row_.originMs) / 1000.0; }

    // The first refresh after nowMs that reaches the game: its time and the display's count.
    double NextRefresh(double nowMs, long* index) {
        for (;;) {
            Advance();
            if (last_ > nowMs + 1e-9 && Delivered()) {
                *index = count_;
                return last_;
            }
        }
    }

    // A display that follows the present: it refreshes when shown, 7 ms at the soonest after the
    // last refresh, and by itself 17 ms after it.
    double FollowPresent(double nowMs, long* index) {
        while (last_ + 17.0 < nowMs) {
            last_ += 17.0;
            ++count_;
        }
        last_ = std::max(nowMs, last_ + 7.0);
        *index = ++count_;
        return last_;
    }

    // What the game's clock reads for a refresh at `ms`.
    double ReadRefresh(double ms, long index) {
        double seen = ms;
        if (row_.jitterMs > 0.0) {
            seen += std::uniform_real_distribution<double>(-row_.jitterMs, row_.jitterMs)(random_);
        }
        if (row_.lateMs > 0.0 && !lateDone_ && Seconds(ms) >= 5.0) {
            lateDone_ = true;
            seen += row_.lateMs;
        }
        (void)index;
        return Read(seen);
    }

    // The clock at any other moment.
    double Read(double ms) {
        if (row_.grainMs <= 0.0) {
            return ms;
        }
        const double q = row_.grainMs;
        long step = static_cast<long>(std::floor(ms / q));
        // Each step of a jittered coarse clock begins somewhere within its grain.
        if (row_.grainJitter && ms - static_cast<double>(step) * q < StepStart(step)) {
            --step;
        }
        return static_cast<double>(step) * q;
    }

    std::vector<long> missed;

  private:
    void Advance() {
        // A display that follows the page's frames refreshes anywhere from 7 to 17 ms apart.
        double period = 1000.0 / HzAt(Seconds(last_));
        if (row_.followsPresent && row_.someShort) {
            period =
                std::uniform_real_distribution<double>(0.0, 1.0)(random_) < 0.1 ? 8.0 : kFrameMs;
        } else if (row_.followsPresent) {
            period = std::uniform_real_distribution<double>(7.0, 17.0)(random_);
        }
        last_ = count_ == 0 && last_ == 0.0 ? row_.originMs : last_ + period;
        ++count_;
    }

    bool Delivered() {
        const double s = Seconds(last_);
        const bool stalled =
            row_.stallS > 0.0 && s >= row_.stallAtS && s < row_.stallAtS + row_.stallS;
        const bool skipped = row_.missEvery > 0 && count_ % row_.missEvery == 0;
        if (skipped) {
            missed.push_back(count_);
        }
        return !stalled && !skipped;
    }

    double StepStart(long step) const {
        std::mt19937 at(static_cast<std::uint32_t>(step * 2654435761u));
        return std::uniform_real_distribution<double>(0.0, row_.grainMs)(at);
    }

    const Row& row_;
    std::mt19937 random_;
    double last_ = 0.0;
    long count_ = 0;
    bool lateDone_ = false;
};

// The page: the browser calls the frame loop at each refresh; a frame's work that outlasts a
// refresh makes the browser skip it.
std::vector<pacing::ShownFrame> RunPage(const Row& row, Display* display) {
    std::mt19937 random(31);
    std::uniform_real_distribution<double> work(row.workFromMs, row.workToMs);
    kit::Pacer pacer(true);
    std::vector<pacing::ShownFrame> frames;
    double now = 0.0;
    long index = 0;
    while (display->Seconds(now) < row.seconds) {
        const double at = display->NextRefresh(now, &index);
        now = at;
        if (pacer.Refresh(display->ReadRefresh(at, index))) {
            // Shown at the next refresh.
            frames.push_back({display->Seconds(at), index + 1});
            now += work(random);
        }
    }
    return frames;
}

// The desktop: Run's frame loop (the frame's work, the present, the 16 ms floor) on a window
// whose present waits for the made-up display.
struct Desktop {
    const Row* row = nullptr;
    Display* display = nullptr;
    double now = 0.0;
    double readAt = -1.0;  // the time of the last refresh a present returned at, and its reading
    double reading = 0.0;
    int presents = 0;
    long shownOn = 0;  // the refresh the last present's picture reached
};
Desktop* desktop = nullptr;

bool FastPresent(const Desktop& d) {
    const int n = d.presents;
    switch (d.row->burst) {
        case Burst::kElevenInARow:
            return n < 11;
        case Burst::kNineOfSixteen:
            return n < 16 && ((1 << n) & 0b0101101101011011) != 0;
        case Burst::kAlways:
            return true;
        default:
            return false;
    }
}

bool Failing(const Desktop& d) {
    const double s = d.display->Seconds(d.now);
    return d.row->failS > 0.0 && s >= d.row->failAtS && s < d.row->failAtS + d.row->failS;
}

// A present of the frame: the refresh it waits for (or at once, in a burst).
void WaitForDisplay(Desktop* d, bool midRunBurst) {
    const bool fast = FastPresent(*d) || midRunBurst;
    ++d->presents;
    long index = 0;
    if (fast) {
        d->now += 0.05;
        d->readAt = -1.0;
        return;
    }
    const double at = d->row->followsPresent ? d->display->FollowPresent(d->now, &index)
                                             : d->display->NextRefresh(d->now, &index);
    d->now = at;
    d->readAt = at;
    d->reading = d->display->ReadRefresh(at, index);
    d->shownOn = index;
}

int midRunLeft = 0;

double DesktopClock() {
    return desktop->now == desktop->readAt ? desktop->reading
                                           : desktop->display->Read(desktop->now);
}

bool DesktopShowAgain() {
    if (Failing(*desktop)) {
        return false;
    }
    WaitForDisplay(desktop, midRunLeft > 0 && midRunLeft-- > 0);
    return true;
}

void DesktopSleep(int ms) {
    desktop->now += ms;
}

std::vector<pacing::ShownFrame> RunDesktop(const Row& row, Display* display, int* presents) {
    Desktop d;
    d.row = &row;
    d.display = display;
    d.now = row.originMs;
    desktop = &d;
    midRunLeft = 0;
    bool midRunDone = false;
    std::mt19937 random(37);
    std::uniform_real_distribution<double> work(row.workFromMs, row.workToMs);
    kit::PacedPresent paced;
    kit::RefreshSource source;
    source.window = true;
    source.presentWaits = true;
    source.clockMs = DesktopClock;
    source.showAgain = DesktopShowAgain;
    source.sleepMs = DesktopSleep;
    kit::StartPacing(&paced, source);
    const auto ms = [&] { return static_cast<std::int32_t>(std::floor(DesktopClock())); };
    std::vector<pacing::ShownFrame> frames;
    std::int32_t lastFrameEnd = ms();
    while (display->Seconds(d.now) < row.seconds) {
        d.now += work(random);
        kit::BeginPresent(&paced);
        if (row.burst == Burst::kElevenMidRun && !midRunDone && display->Seconds(d.now) >= 5.0) {
            midRunDone = true;
            midRunLeft = 11;
        }
        WaitForDisplay(&d, midRunLeft > 0 && midRunLeft-- > 0);
        if (d.readAt < 0.0) {
            // Returned at once: the picture reaches the display at its next refresh.
            Display copy = *display;
            long index = 0;
            copy.NextRefresh(d.now, &index);
            d.shownOn = index;
        }
        frames.push_back({display->Seconds(d.now), d.shownOn});
        if (!Failing(d)) {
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
    return frames;
}

// The longest the display's frames may be apart as the rate changes: a frame gap of the old
// rate and one refresh of the new.
double LongestGapAcrossChangeMs(double oldHz, double newHz) {
    const double oldPeriod = 1000.0 / oldHz;
    const double oldGap =
        oldHz < 60.0 ? oldPeriod : std::ceil(kFrameMs / oldPeriod - 1e-6) * oldPeriod;
    return oldGap + 1000.0 / newHz;
}

class PacerTable : public ::testing::TestWithParam<Row> {};

TEST_P(PacerTable, SixtyFramesASecondAsEvenlyAsTheDisplayAllows) {
    const Row& row = GetParam();
    Display display(row);
    int presents = 0;
    const std::vector<pacing::ShownFrame> frames =
        row.loop == Loop::kPage ? RunPage(row, &display) : RunDesktop(row, &display, &presents);
    std::vector<pacing::Stretch> stretches;
    // A coarse clock is held to the frames a second alone.
    const double hz =
        row.followsPresent || row.unevenWork || (row.grainMs >= 4.0 && !row.gapsOnCoarseClock)
            ? 0.0
            : row.hz;
    if (row.secondHz > 0.0 && !row.alternate) {
        stretches = {{hz, row.judgeFromS, row.changeS},
                     {row.secondHz, row.changeS + 2.0, row.seconds}};
    } else if (row.stallS > 0.0) {
        stretches = {{hz, row.judgeFromS, row.stallAtS},
                     {hz, row.stallAtS + row.stallS + 2.0, row.seconds}};
    } else {
        // Where the rate keeps changing only the frames a second are judged over 10 s.
        stretches = {{row.alternate ? 0.0 : hz, row.judgeFromS, row.seconds}};
    }
    for (const pacing::Stretch& s : stretches) {
        const pacing::Figures f = pacing::Measure(frames, s, display.missed);
        std::printf("pacer %-34s %4.1f-%4.1fs: %s\n", row.name.c_str(), s.fromS, s.toS,
                    pacing::Describe(f).c_str());
        EXPECT_EQ(pacing::BrokenRule(f, s.hz, row.evenGaps), "") << row.name;
    }
    if (row.secondHz > 0.0) {
        // No freeze as the rate changes, either way.
        for (double change = row.changeS; change < row.seconds; change += row.changeS) {
            const bool toSecond =
                !row.alternate || static_cast<long>(change / row.changeS) % 2 == 1;
            const double from = toSecond ? row.hz : row.secondHz;
            const double to = toSecond ? row.secondHz : row.hz;
            const pacing::Figures f = pacing::Measure(frames, {to, change - 0.5, change + 2.0});
            EXPECT_LE(f.longestGapMs, LongestGapAcrossChangeMs(from, to) + 0.01)
                << row.name << ": a freeze at the change " << change << " s";
            if (!row.alternate) {
                break;
            }
        }
    }
    if (row.loop == Loop::kPresent) {
        // Holding a frame costs a present a refresh at most, and the floor no more than two a
        // frame: no present spins.
        EXPECT_LE(presents,
                  static_cast<int>(row.seconds * std::max(row.hz, row.secondHz) * 1.05) + 40)
            << row.name;
    }
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    const auto add = [&](Row row, const char* what) {
        char name[96];
        std::snprintf(name, sizeof name, "%s %g Hz %s",
                      row.loop == Loop::kPage ? "page" : "desktop", row.hz, what);
        row.name = name;
        rows.push_back(row);
    };
    for (Loop loop : {Loop::kPage, Loop::kPresent}) {
        Row base;
        base.loop = loop;
        for (double hz : {30.0, 48.0, 50.0, 59.94, 60.0, 72.0, 75.0, 90.0, 100.0, 119.88, 120.0,
                          144.0, 165.0, 180.0, 240.0, 360.0, 480.0, 500.0}) {
            Row r = base;
            r.hz = hz;
            r.evenGaps = true;
            add(r, "exact");
        }
        for (double hz : {48.0, 60.0, 75.0, 120.0, 144.0, 165.0, 240.0, 360.0}) {
            Row r = base;
            r.hz = hz;
            r.jitterMs = 0.5;
            add(r, "jittered 0.5 ms");
        }
        for (double hz : {60.0, 120.0, 144.0}) {
            Row r = base;
            r.hz = hz;
            r.jitterMs = 2.0;
            add(r, "jittered 2 ms");
        }
        {
            Row r = base;
            r.hz = 144.0;
            r.lateMs = 3.5;
            r.evenGaps = false;
            add(r, "a reading 3.5 ms late");
        }
        for (double hz : {120.0, 144.0, 240.0}) {
            Row r = base;
            r.hz = hz;
            r.missEvery = 7;
            add(r, "every 7th refresh missed");
        }
        for (double hz : {200.0, 240.0, 280.0, 480.0}) {
            for (double work : {8.0, 12.0, 14.0}) {
                Row r = base;
                r.hz = hz;
                r.workFromMs = work;
                r.workToMs = work;
                char what[48];
                std::snprintf(what, sizeof what, "%g ms of work a frame", work);
                add(r, what);
            }
            // Work that changes from frame to frame moves each picture by a refresh or two:
            // only the frames a second are judged.
            Row r = base;
            r.hz = hz;
            r.workFromMs = 8.0;
            r.workToMs = 14.0;
            r.followsPresent = false;
            r.unevenWork = true;
            add(r, "8-14 ms of work a frame");
        }
        for (const auto& [from, to] :
             std::vector<std::pair<double, double>>{{60, 144}, {60, 240}, {48, 120}, {144, 60}}) {
            Row r = base;
            r.hz = from;
            r.secondHz = to;
            r.changeS = 12.0;
            r.seconds = 26.0;
            char what[48];
            std::snprintf(what, sizeof what, "then %g Hz", to);
            add(r, what);
        }
        {
            Row r = base;
            r.hz = 60.0;
            r.secondHz = 120.0;
            r.changeS = 3.0;
            r.alternate = true;
            r.seconds = 26.0;
            add(r, "and 120 Hz every 3 s");
        }
        for (double hz : {60.0, 144.0}) {
            Row r = base;
            r.hz = hz;
            r.stallAtS = 12.0;
            r.stallS = 2.0;
            r.seconds = 26.0;
            r.evenGaps = true;
            add(r, "a 2 s stall");
        }
        {
            Row r = base;
            r.followsPresent = true;
            r.hz = 144.0;
            add(r, "following the present");
        }
    }
    {
        Row r;
        r.loop = Loop::kPage;
        r.followsPresent = true;
        r.someShort = true;
        r.hz = 60.0;
        add(r, "following the present, one in ten 8 ms");
    }
    Row page;
    page.loop = Loop::kPage;
    page.seconds = 20.0;
    page.judgeFromS = 5.0;
    for (double hz : {60.0, 75.0, 144.0, 240.0, 444.0, 1000.0}) {
        Row r = page;
        r.hz = hz;
        r.grainMs = 1.0;
        add(r, "1 ms clock");
    }
    for (double grain : {1000.0 / 60.0, 100.0}) {
        for (double hz : {60.0, 120.0, 144.0}) {
            for (bool jitter : {false, true}) {
                Row r = page;
                r.hz = hz;
                r.grainMs = grain;
                r.grainJitter = jitter;
                char what[48];
                std::snprintf(what, sizeof what, "%g ms clock%s", grain,
                              jitter ? ", jittered" : "");
                add(r, what);
            }
        }
    }
    // Coarse clocks whose steps the refreshes fall on, the browser's refresh times read in
    // them: one frame a refresh at 60 Hz, even gaps elsewhere.
    for (double grain : {1000.0 / 60.0, 100.0}) {
        for (double hz : {60.0, 120.0, 144.0}) {
            for (double jitter : {0.0, 2.0}) {
                Row r;
                r.loop = Loop::kPage;
                r.hz = hz;
                r.grainMs = grain;
                r.jitterMs = jitter;
                r.originMs = 1000.0;
                r.gapsOnCoarseClock = true;
                r.evenGaps = hz == 60.0;
                char what[64];
                std::snprintf(what, sizeof what, "%g ms clock on its steps%s", grain,
                              jitter > 0.0 ? ", jittered 2 ms" : "");
                add(r, what);
            }
        }
    }
    Row desk;
    for (double hz : {75.0, 144.0, 165.0}) {
        for (Burst burst : {Burst::kElevenInARow, Burst::kNineOfSixteen}) {
            Row r = desk;
            r.hz = hz;
            r.burst = burst;
            r.evenGaps = true;
            add(r, burst == Burst::kElevenInARow ? "after 11 fast presents"
                                                 : "after 9 fast of the first 16");
        }
    }
    {
        Row r = desk;
        r.hz = 144.0;
        r.burst = Burst::kElevenMidRun;
        r.seconds = 18.0;
        r.judgeFromS = 5.5;
        add(r, "11 fast presents 5 s in");
    }
    {
        Row r = desk;
        r.hz = 144.0;
        r.failAtS = 3.0;
        r.failS = 1.0;
        r.seconds = 18.0;
        r.judgeFromS = 4.5;
        r.evenGaps = true;
        add(r, "presents failing for 1 s");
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
    Row row;
    row.hz = 144.0;
    row.burst = Burst::kAlways;
    row.seconds = 12.0;
    Display display(row);
    int presents = 0;
    const std::vector<pacing::ShownFrame> frames = RunDesktop(row, &display, &presents);
    const pacing::Figures f = pacing::Measure(frames, {0.0, 1.0, row.seconds});
    double shortestMs = 1e9;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        // The first presents tell that the present does not wait.
        if (frames[i - 1].seconds >= 0.1) {
            shortestMs = std::min(shortestMs, (frames[i].seconds - frames[i - 1].seconds) * 1000.0);
        }
    }
    std::printf("pacer no-wait present: %s, shortest %.2f ms, %d presents for %zu frames\n",
                pacing::Describe(f).c_str(), shortestMs, presents, frames.size());
    EXPECT_NEAR(f.fewestPerSecond, 62.5, 0.7);
    EXPECT_NEAR(f.mostPerSecond, 62.5, 0.7);
    // The floor counts the kit's whole milliseconds.
    EXPECT_GE(shortestMs, 15.0);
    EXPECT_LE(presents, 2 * static_cast<int>(frames.size()) + 3);
}

// One time given twice is one refresh, however new the pacer.
TEST(Pacer, OneTimeTwiceIsOneRefresh) {
    kit::Pacer pacer;
    EXPECT_TRUE(pacer.Refresh(1000.0));
    EXPECT_TRUE(pacer.Refresh(1050.0));
    EXPECT_FALSE(pacer.Refresh(1050.0));
}

}  // namespace
