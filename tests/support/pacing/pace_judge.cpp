// The pace rule, once.
#include "tests/support/pacing/pace_judge.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace pacing {
namespace {

constexpr double kFrameMs = 1000.0 / 60.0;
// A reading in the log is the refresh whose reading it is, as a log writes it (to 0.001 ms).
constexpr double kSameReadingMs = 0.002;
constexpr double kWindowS = 10.0;
// A log of hours at 2000 Hz; the rest of a longer one is not judged.
constexpr std::size_t kMostRefreshes = 1 << 24;
// A log ends on its last refresh seen, a little short of the time its test ran.
constexpr double kLogEndS = 0.1;
// A settled stretch shorter than this says nothing of the gaps.
constexpr double kShortestS = 0.5;

// A frame as the player sees it: when it reached the display and on which refresh.
struct Frame {
    double seconds;
    long refresh;
};

// Where the display keeps one rate (hz 0: none it keeps).
struct Part {
    double fromS;
    double toS;
    double hz;
};

struct Span {
    double fromS;
    double toS;
};

struct Run {
    std::vector<Frame> frames;
    std::vector<long> missed;
    std::vector<Part> parts;
    std::vector<Span> unsettled;  // stalls, failures, fast presents: no change of rate
    double endS = 0.0;
};

// Whether a step of the description keeps its rate a second or more: the rate of a stretch,
// not a moment of it. The last one lasts for ever.
bool LongStep(const kit::FakeDisplay& d, int step) {
    const kit::FakeDisplay::Step& s = d.steps[static_cast<std::size_t>(step)];
    bool last = !d.again;
    for (std::size_t i = static_cast<std::size_t>(step) + 1; i < d.steps.size(); ++i) {
        last = last && d.steps[i].intervalMs == 0.0;
    }
    const double ms = s.forMs > 0.0 ? s.forMs : static_cast<double>(s.count) * s.intervalMs;
    return last || ms >= 1000.0 - 1e-6;
}

void AddPart(std::vector<Part>* parts, double fromS, double hz) {
    if (!parts->empty() && parts->back().hz == hz) {
        return;
    }
    if (!parts->empty()) {
        parts->back().toS = fromS;
    }
    parts->push_back({fromS, fromS, hz});
}

// Each line on the refresh of the display whose reading it is; a present that returned at
// once on the next refresh, which shows its picture.
Run PlaceOnDisplay(const kit::FakeDisplay& d, const std::vector<Seen>& log) {
    Run run;
    kit::FakeRefresh fake = kit::StartFakeRefresh(d);
    std::vector<kit::FakeEvent> events;
    double lastTo = 0.0;
    const auto generate = [&](double untilMs) {
        kit::FakeEvent e;
        while ((events.empty() || events.back().atMs < untilMs) && events.size() < kMostRefreshes &&
               kit::NextFakeEvent(&fake, &e)) {
            const double s = kit::FakeSeconds(d, e.atMs);
            if (e.fastRun != 0) {
                if (e.atMs > -1e299) {
                    run.unsettled.push_back({s, s});
                }
                continue;
            }
            events.push_back(e);
            if (!e.reachesGame) {
                run.missed.push_back(e.index);
            }
            AddPart(&run.parts, s, LongStep(d, e.step) ? 1000.0 / d.steps[e.step].intervalMs : 0.0);
            lastTo = s;
        }
    };
    std::size_t cursor = 0;
    const double reach = 1000.0 + d.lateMs + d.jitterMs + d.clockMs;
    for (const Seen& line : log) {
        generate(line.ms + reach);
        std::size_t at = events.size();
        for (std::size_t j = cursor; j < events.size() && events[j].atMs <= line.ms + reach; ++j) {
            if (events[j].reachesGame &&
                std::fabs(events[j].readingMs - line.ms) <= kSameReadingMs) {
                at = j;
                break;
            }
        }
        if (at < events.size()) {
            cursor = at + 1;
        } else {
            at = cursor;
            while (at < events.size() && events[at].atMs <= line.ms) {
                ++at;
            }
            if (at == events.size()) {
                break;
            }
            cursor = at;
        }
        const double s = kit::FakeSeconds(d, events[at].atMs);
        for (int k = 0; k < line.shown; ++k) {
            run.frames.push_back({s, events[at].index});
        }
        run.endS = s;
    }
    if (!run.parts.empty()) {
        run.parts.back().toS = lastTo;
    }
    for (const kit::FakeDisplay::Span& s : d.stalls) {
        run.unsettled.push_back({s.fromMs / 1000.0, s.toMs / 1000.0});
    }
    for (const kit::FakeDisplay::Span& s : d.fails) {
        run.unsettled.push_back({s.fromMs / 1000.0, s.toMs / 1000.0});
    }
    return run;
}

// Each line a refresh, from the first line's time.
Run LinesAsRefreshes(const std::vector<Seen>& log, double hz) {
    Run run;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const double s = (log[i].ms - log[0].ms) / 1000.0;
        for (int k = 0; k < log[i].shown; ++k) {
            run.frames.push_back({s, static_cast<long>(i)});
        }
        run.endS = s;
    }
    run.parts.push_back({0.0, run.endS, hz});
    return run;
}

// The settled stretches: from `settle` on, but for `settle` after each change in `cuts`.
std::vector<Span> Settled(const std::vector<Span>& cuts, double settle, double endS) {
    std::vector<Span> out{{settle, endS}};
    for (const Span& cut : cuts) {
        std::vector<Span> next;
        for (const Span& s : out) {
            const double a = cut.fromS;
            const double b = cut.toS + settle;
            if (b <= s.fromS || a >= s.toS) {
                next.push_back(s);
                continue;
            }
            if (a > s.fromS) {
                next.push_back({s.fromS, a});
            }
            if (b < s.toS) {
                next.push_back({b, s.toS});
            }
        }
        out = next;
    }
    return out;
}

double HzAt(const std::vector<Part>& parts, double s) {
    for (const Part& p : parts) {
        if (s >= p.fromS && s < p.toS) {
            return p.hz;
        }
    }
    return parts.empty() ? 0.0 : parts.back().hz;
}

bool Below60(double hz) {
    return hz > 0.0 && hz < 59.5;
}

std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

void Verdict(Judged* j, std::string line, const std::string& broken) {
    line += broken.empty() ? ": ok" : ": BROKEN, " + broken;
    j->ok = j->ok && broken.empty();
    j->lines.push_back(line);
}

void JudgeFramesASecond(const Run& run, const Span& s, double hz, bool first, Judged* j) {
    std::vector<double> starts;
    for (double from = s.fromS; from + kWindowS <= s.toS + 1e-9; from += 0.5) {
        starts.push_back(from);
    }
    if (starts.empty() && s.toS - s.fromS >= kWindowS - kLogEndS) {
        starts.push_back(s.toS - kWindowS);
    }
    if (starts.empty()) {
        return;
    }
    double fewest = 1e9;
    double most = 0.0;
    for (double from : starts) {
        const auto n = std::count_if(run.frames.begin(), run.frames.end(), [&](const Frame& f) {
            return f.seconds >= from && f.seconds < from + kWindowS;
        });
        fewest = std::min(fewest, static_cast<double>(n) / kWindowS);
        most = std::max(most, static_cast<double>(n) / kWindowS);
    }
    const double want = Below60(hz) ? hz : 60.0;
    std::string broken;
    if (fewest < want * 0.99 || most > want * 1.01) {
        broken = "not within 1%";
    }
    Verdict(j,
            Line("frames a second %.1f-%.1f s: %.2f-%.2f, want %.2f", s.fromS, s.toS, fewest, most,
                 want),
            broken);
    if (first) {
        j->fewestPerSecond = fewest;
        j->mostPerSecond = most;
    }
}

void JudgeGaps(const Run& run, const Span& s, double hz, bool clean, bool first, Judged* j) {
    if (s.toS - s.fromS < kShortestS) {
        return;
    }
    long shortest = 1000000;
    long longest = 0;
    double longestMs = 0.0;
    int most = 0;
    int onThisRefresh = 0;
    const std::vector<Frame>& f = run.frames;
    for (std::size_t i = 0; i < f.size(); ++i) {
        onThisRefresh = i > 0 && f[i].refresh == f[i - 1].refresh ? onThisRefresh + 1 : 1;
        if (f[i].seconds < s.fromS || f[i].seconds >= s.toS) {
            continue;
        }
        most = std::max(most, onThisRefresh);
        if (i == 0 || f[i - 1].seconds < s.fromS) {
            continue;
        }
        longestMs = std::max(longestMs, (f[i].seconds - f[i - 1].seconds) * 1000.0);
        // A refresh the display never gave the game: no pacer can help that gap.
        const bool acrossMissed = std::any_of(run.missed.begin(), run.missed.end(), [&](long m) {
            return f[i - 1].refresh < m && m < f[i].refresh;
        });
        if (!acrossMissed && f[i].refresh != f[i - 1].refresh) {
            shortest = std::min(shortest, f[i].refresh - f[i - 1].refresh);
            longest = std::max(longest, f[i].refresh - f[i - 1].refresh);
        }
    }
    if (shortest > longest) {
        shortest = longest;
    }
    std::string broken;
    if (most > 1) {
        broken = Line("%d frames on one refresh", most);
    } else if (hz > 0.0) {
        const long n = Below60(hz) ? 1 : std::lround(hz / 60.0);
        const bool whole =
            Below60(hz) || std::fabs(hz / (60.0 * static_cast<double>(n)) - 1.0) < 0.002;
        if ((Below60(hz) || (whole && clean)) && (shortest != n || longest != n)) {
            broken = Line("want %ld each", n);
        } else if (longest - shortest > 1) {
            broken = "more than one apart";
        }
    }
    const std::string at = hz > 0.0 ? Line(" at %g Hz", hz) : std::string();
    Verdict(j,
            Line("gaps %.1f-%.1f s%s: %ld-%ld refreshes (longest %.1f ms), at most %d frame a "
                 "refresh",
                 s.fromS, s.toS, at.c_str(), shortest, longest, longestMs, most),
            broken);
    if (first) {
        j->shortestGap = shortest;
        j->longestGap = longest;
    }
}

// No freeze as the rate changes: a frame gap of the old rate and one refresh of the new.
void JudgeChange(const Run& run, const Part& from, const Part& to, Judged* j) {
    const double oldPeriod = 1000.0 / from.hz;
    const double oldGap =
        Below60(from.hz) ? oldPeriod : std::ceil(kFrameMs / oldPeriod - 1e-6) * oldPeriod;
    const double allowed = oldGap + 1000.0 / to.hz + 0.01;
    double longest = 0.0;
    const std::vector<Frame>& f = run.frames;
    for (std::size_t i = 1; i < f.size(); ++i) {
        if (f[i - 1].seconds >= to.fromS - 0.5 && f[i].seconds < to.fromS + 2.0) {
            longest = std::max(longest, (f[i].seconds - f[i - 1].seconds) * 1000.0);
        }
    }
    Verdict(j,
            Line("from %g to %g Hz at %.1f s: the longest gap %.1f ms, at most %.1f", from.hz,
                 to.hz, to.fromS, longest, allowed),
            longest <= allowed ? "" : "a freeze");
}

}  // namespace

bool ReadRefreshLog(const std::string& path, std::vector<Seen>* out, std::string* why) {
    std::ifstream file(path);
    if (!file) {
        *why = "cannot read the refresh log " + path;
        return false;
    }
    out->clear();
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        std::istringstream words(line);
        Seen seen{};
        if (!(words >> seen.ms >> seen.shown) || !(std::fabs(seen.ms) < 1e12) || seen.shown < 0 ||
            seen.shown > 1000) {
            *why = "line " + std::to_string(number) + " of " + path + " is not \"MS SHOWN\"";
            return false;
        }
        out->push_back(seen);
    }
    return true;
}

Judged Judge(const kit::FakeDisplay* display, const std::vector<Seen>& log) {
    Judged j;
    if (log.size() < 2) {
        Verdict(&j, "the log", "fewer than two refreshes");
        return j;
    }
    const bool follows = display != nullptr && display->followToMs > 0.0;
    Run run;
    double settle = 2.0;
    if (display == nullptr || follows) {
        // Only the frames a second are held, at the rate the refreshes themselves give.
        const double hz = display == nullptr ? static_cast<double>(log.size() - 1) * 1000.0 /
                                                   (log.back().ms - log.front().ms)
                                             : 0.0;
        run = LinesAsRefreshes(log, Below60(hz) ? hz : 0.0);
        settle = display == nullptr ? 0.5 : display->settleS;
    } else {
        run = PlaceOnDisplay(*display, log);
        settle = display->settleS;
    }
    const kit::FakeDisplay none;
    const kit::FakeDisplay& d = display != nullptr ? *display : none;
    // Gaps are judged where the frames can keep them: not on a coarse clock whose steps the
    // refreshes miss, nor with work that changes from frame to frame.
    const bool onSteps =
        d.clockMs > 0.0 && std::fabs(std::remainder(d.startMs, d.clockMs)) < 1e-3 && d.hasStart;
    const bool gapsHeld = display != nullptr && !follows && d.workToMs <= d.workFromMs &&
                          (d.clockMs < 4.0 || onSteps);
    const bool clean = d.jitterMs == 0.0 && d.lateMs == 0.0 && d.clockMs == 0.0 &&
                       d.missEvery == 0 && d.workToMs <= 1.0;
    // Where the rule changes: every change of rate for the gaps; for the frames a second, only
    // one to or from a rate below 60 Hz.
    std::vector<Span> gapCuts = run.unsettled;
    std::vector<Span> rateCuts = run.unsettled;
    for (std::size_t i = 1; i < run.parts.size(); ++i) {
        const Span at{run.parts[i].fromS, run.parts[i].fromS};
        gapCuts.push_back(at);
        if (Below60(run.parts[i].hz) || Below60(run.parts[i - 1].hz)) {
            rateCuts.push_back(at);
        }
    }
    bool first = true;
    for (const Span& s : Settled(rateCuts, settle, run.endS)) {
        JudgeFramesASecond(run, s, HzAt(run.parts, s.fromS), first, &j);
        first = false;
    }
    first = true;
    for (const Span& s : Settled(gapCuts, settle, run.endS)) {
        JudgeGaps(run, s, gapsHeld ? HzAt(run.parts, s.fromS) : 0.0, clean, first, &j);
        first = false;
    }
    for (std::size_t i = 1; i < run.parts.size(); ++i) {
        if (run.parts[i - 1].hz > 0.0 && run.parts[i].hz > 0.0 && run.parts[i].fromS < run.endS) {
            JudgeChange(run, run.parts[i - 1], run.parts[i], &j);
        }
    }
    if (j.lines.empty()) {
        Verdict(&j, Line("the log, %.1f s", run.endS), "too short to judge");
    }
    return j;
}

}  // namespace pacing
