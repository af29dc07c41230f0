// The made-up display's description, read from its text.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "kit/core/pacing/fake_refresh.h"

namespace kit {
namespace {

// A description is a few lines; a file of rows a few hundred.
constexpr std::size_t kMostBytes = 1 << 20;

// The words of one line and how far they have been read. A Take that finds another word leaves
// `at` where it was, which lets ReadEntry try one keyword after another and lets optional units be
// absent.
struct Words {
    std::vector<std::string> w;
    std::size_t at = 0;
    bool Done() const { return at == w.size(); }
    bool Take(const char* word) {
        if (at < w.size() && w[at] == word) {
            ++at;
            return true;
        }
        return false;
    }
    // A number within [low, high], and its unit word when one is asked for and given.
    bool Number(double low, double high, double* out, const char* unit = nullptr) {
        if (at == w.size()) {
            return false;
        }
        const std::string& s = w[at];
        char* end = nullptr;
        *out = std::strtod(s.c_str(), &end);
        // The whole word must be a number, so "16ms" fails where "16 ms" passes. The range test is
        // written as a negation so that a NaN, which strtod accepts as text, fails it too.
        if (end == s.c_str() || *end != '\0' || !(*out >= low && *out <= high)) {
            return false;
        }
        ++at;
        if (unit != nullptr) {
            Take(unit);
        }
        return true;
    }
    bool Count(long* out) {
        double n = 0.0;
        // The count is read as a double, then must survive the trip through long unchanged: 3
        // does, 2.5 becomes 2 and is refused. The limit of 1e9 keeps the cast in range even where
        // long has 32 bits.
        if (!Number(1.0, 1e9, &n) || n != static_cast<double>(static_cast<long>(n))) {
            return false;
        }
        *out = static_cast<long>(n);
        return true;
    }
    // "A-B ms" or "A ms"
    bool Range(double low, double high, double* from, double* to) {
        if (at == w.size()) {
            return false;
        }
        const std::string s = w[at];
        // The search starts at the second character, so a leading minus sign is not taken for the
        // dash between the two numbers.
        const std::size_t dash = s.find('-', 1);
        if (dash == std::string::npos) {
            if (!Number(low, high, from, "ms")) {
                return false;
            }
            *to = *from;
            return true;
        }
        // The halves are read with a cursor of their own, and the first is the lower limit of the
        // second: "5-9" gives 5 and 9, "9-5" is refused. This line's cursor has not moved yet,
        // hence the step below.
        Words parts{{s.substr(0, dash), s.substr(dash + 1)}};
        if (!parts.Number(low, high, from) || !parts.Number(*from, high, to)) {
            return false;
        }
        ++at;
        Take("ms");
        return true;
    }
    // "S s at T s"
    bool Span(FakeDisplay::Span* out) {
        double s = 0.0;
        double t = 0.0;
        // A minute at most: a present waits all of it, refresh by refresh.
        if (!Number(0.001, 60.0, &s, "s") || !Take("at") || !Number(0.0, 1e6, &t, "s")) {
            return false;
        }
        *out = {t * 1000.0, (t + s) * 1000.0};
        return true;
    }
};

// The first word picks the entry and the rest fill its fields in d. Intervals and fast runs are
// appended, so their order in the text is the order of the walk; a repeated setting such as jitter
// overwrites the earlier one. Words left over are not noticed here: the caller checks for them
// with Done.
bool ReadEntry(Words* in, FakeDisplay* d) {
    double x = 0.0;
    long n = 0;
    FakeDisplay::Step step;
    if (in->Take("fast")) {
        // intervalMs stays 0 here, which is what marks the step as a run of fast presents.
        if (!in->Count(&step.count)) {
            return false;
        }
        d->steps.push_back(step);
        return true;
    }
    if (in->Take("again")) {
        d->again = true;
        return true;
    }
    if (in->Take("follow")) {
        return in->Range(1.0, 1000.0, &d->followFromMs, &d->followToMs);
    }
    if (in->Take("jitter")) {
        return in->Number(0.0, 100.0, &d->jitterMs, "ms");
    }
    if (in->Take("late")) {
        if (!in->Number(0.0, 1000.0, &d->lateMs, "ms") || !in->Take("at") ||
            !in->Number(0.0, 1e6, &x, "s")) {
            return false;
        }
        d->lateAtMs = x * 1000.0;
        return true;
    }
    if (in->Take("clock")) {
        if (!in->Number(0.001, 1000.0, &d->clockMs, "ms")) {
            return false;
        }
        d->clockJittered = in->Take("jittered");
        return true;
    }
    if (in->Take("start")) {
        d->hasStart = true;
        return in->Number(0.0, 1e9, &d->startMs, "ms");
    }
    if (in->Take("miss")) {
        return in->Take("every") && in->Count(&d->missEvery) && d->missEvery >= 2;
    }
    // Both keywords share this branch, and Take has already moved past the word, so w[0] is looked
    // at again below to choose the list.
    if (in->Take("stall") || in->Take("fail")) {
        FakeDisplay::Span span{};
        if (!in->Span(&span)) {
            return false;
        }
        (in->w[0] == "stall" ? d->stalls : d->fails).push_back(span);
        return true;
    }
    if (in->Take("seed")) {
        if (!in->Count(&n)) {
            return false;
        }
        d->seed = static_cast<std::uint64_t>(n);
        return true;
    }
    if (in->Take("work")) {
        return in->Range(0.0, 1000.0, &d->workFromMs, &d->workToMs);
    }
    if (in->Take("run")) {
        return in->Number(0.1, 1e6, &d->runS, "s");
    }
    if (in->Take("settle")) {
        return in->Number(0.0, 1e6, &d->settleS, "s");
    }
    if (in->Take("on")) {
        d->onPage = in->Take("page");
        d->onDesktop = !d->onPage && in->Take("desktop");
        return d->onPage || d->onDesktop;
    }
    // An interval, or a rate.
    if (!in->Number(0.5, 2000.0, &x)) {
        return false;
    }
    if (in->Take("Hz")) {
        // A rate becomes an interval: "50 Hz for 2 s" gives 20 ms with forMs 2000, room for 100
        // refreshes.
        step.intervalMs = 1000.0 / x;
        if (in->Take("for")) {
            if (!in->Number(0.001, 1e6, &x, "s")) {
                return false;
            }
            step.forMs = x * 1000.0;
        }
    } else {
        in->Take("ms");
        step.intervalMs = x;
        if (x > 1000.0) {
            return false;
        }
        if (in->Take("x")) {
            if (!in->Count(&step.count)) {
                return false;
            }
        } else if (in->at < in->w.size() && in->w[in->at].size() > 1 && in->w[in->at][0] == 'x') {
            // "xN"
            Words count{{in->w[in->at].substr(1)}};
            if (!count.Count(&step.count)) {
                return false;
            }
            ++in->at;
        }
    }
    d->steps.push_back(step);
    return true;
}

std::vector<std::string> Split(const std::string& line) {
    // Without a "#", find gives npos and substr keeps the whole line. Splitting on white space
    // also drops the carriage return of a Windows line end, which the binary read leaves in.
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> out;
    for (std::string w; words >> w;) {
        out.push_back(w);
    }
    return out;
}

// A "row" without a name gives the empty string too, so the parser treats that line as an entry,
// and ReadEntry refuses it.
std::string RowName(const std::string& line) {
    const std::size_t hash = line.find('#');
    std::istringstream words(line.substr(0, hash));
    std::string first;
    std::string name;
    if (words >> first && first == "row" && words >> name) {
        return name;
    }
    return "";
}

}  // namespace

bool ParseFakeDisplay(const std::string& text, const std::string& row, const std::string& where,
                      FakeDisplay* out, std::string* why) {
    *out = FakeDisplay{};
    out->name = row;
    std::istringstream lines(text);
    std::string line;
    // With no row asked for, reading starts at once and stops at the first row heading, since no
    // heading's name equals the empty string.
    bool inRow = row.empty();
    bool found = row.empty();
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string name = RowName(line);
        if (!name.empty()) {
            inRow = name == row;
            found = found || inRow;
            continue;
        }
        // Lines of other rows are skipped unread, so a bad line there does not fail this row.
        if (!inRow) {
            continue;
        }
        Words words{Split(line)};
        if (words.Done()) {
            continue;
        }
        if (!ReadEntry(&words, out) || !words.Done()) {
            *why = "line " + std::to_string(number) + " of " + where + " is not an entry of a " +
                   "made-up display: \"" + line + "\"";
            return false;
        }
    }
    if (!found) {
        *why = where + " has no row " + row;
        return false;
    }
    // A display that follows the present has no steps; its range starts at 1 ms, so followToMs
    // above 0 shows that one was given.
    if (out->steps.empty() && out->followToMs <= 0.0) {
        *why = where + (row.empty() ? "" : " row " + row) + " holds no refresh";
        return false;
    }
    return true;
}

bool ReadFakeDisplay(const std::string& pathAndRow, FakeDisplay* out, std::string* why) {
    // The last "#" divides path from row, so a path may hold one itself: "a#b#c" is row c of
    // "a#b". Without any, npos makes the whole text the path.
    const std::size_t hash = pathAndRow.rfind('#');
    const std::string path = pathAndRow.substr(0, hash);
    const std::string row = hash == std::string::npos ? "" : pathAndRow.substr(hash + 1);
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *why = "cannot read the made-up display " + path;
        return false;
    }
    // One byte more than the limit is asked for, so that a file of exactly the limit can be told
    // from a larger one without reading the rest. gcount then cuts the buffer to what was really
    // read.
    std::string text(kMostBytes + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kMostBytes) {
        *why = "the made-up display " + path + " is larger than 1 MiB";
        return false;
    }
    return ParseFakeDisplay(text, row, path, out, why);
}

std::vector<std::string> FakeDisplayRows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const std::string name = RowName(line);
        if (!name.empty()) {
            rows.push_back(name);
        }
    }
    return rows;
}

}  // namespace kit
