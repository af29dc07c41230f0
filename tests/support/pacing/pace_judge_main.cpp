// pace-judge: the pace rule for the shell and the page's programs.
//   pace-judge [--display PATH[#ROW]] LOG   the verdicts on a refresh log ("MS SHOWN" lines),
//                                           the last line "pace: ok" or "pace: broken";
//                                           exit 0, 1 when broken, 2 on bad input
//   pace-judge --refreshes PATH[#ROW]       the display's refreshes over its run, a line each,
//                                           "AT READING REACHES" (1 or 0), for the page's
//                                           virtual display; then "run S" and "settle S"
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kit/core/pacing/fake_refresh.h"
#include "tests/support/pacing/pace_judge.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: pace-judge [--display PATH[#ROW]] LOG | --refreshes PATH[#ROW]\n");
    return 2;
}

int Refreshes(const kit::FakeDisplay& display) {
    kit::FakeRefresh fake = kit::StartFakeRefresh(display);
    kit::FakeEvent e;
    while (kit::NextFakeEvent(&fake, &e) && kit::FakeSeconds(display, e.atMs) <= display.runS) {
        if (e.fastRun == 0) {
            std::printf("%.17g %.17g %d\n", e.atMs, e.readingMs, e.reachesGame ? 1 : 0);
        }
    }
    std::printf("run %.17g\nsettle %.17g\n", display.runS, display.settleS);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    kit::FakeDisplay display;
    bool known = false;
    int i = 1;
    if (argc == 3 && std::strcmp(argv[1], "--refreshes") == 0) {
        if (!kit::ReadFakeDisplay(argv[2], &display, &why)) {
            std::fprintf(stderr, "pace-judge: %s\n", why.c_str());
            return 2;
        }
        return Refreshes(display);
    }
    if (argc == 4 && std::strcmp(argv[1], "--display") == 0) {
        if (!kit::ReadFakeDisplay(argv[2], &display, &why)) {
            std::fprintf(stderr, "pace-judge: %s\n", why.c_str());
            return 2;
        }
        known = true;
        i = 3;
    }
    if (i + 1 != argc) {
        return Usage();
    }
    std::vector<pacing::Seen> log;
    if (!pacing::ReadRefreshLog(argv[i], &log, &why)) {
        std::fprintf(stderr, "pace-judge: %s\n", why.c_str());
        return 2;
    }
    const pacing::Judged judged = pacing::Judge(known ? &display : nullptr, log);
    for (const std::string& line : judged.lines) {
        std::printf("%s\n", line.c_str());
    }
    std::printf("pace: %s\n", judged.ok ? "ok" : "broken");
    return judged.ok ? 0 : 1;
}
