// Saves that fail at a real round end: the round ends as usual, the old high-score file stays
// whole, the next round starts, and once the fault is gone the next round end saves again.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "app/game.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRoundFrames = 150;
// The fault comes on after the first frame, before the first round end, and goes again between
// the first and the second round end; a third round starts at the end.
constexpr int kLiftFrame = kRoundFrames + 50;
constexpr int kFrames = 2 * kRoundFrames + 10;
constexpr uid_t kNobody = 65534;

// High score 50, last score 7; a round that crashes without a hit writes 50 and 0.
const Bytes kOldFile = {50, 0, 0, 0, 7, 0, 0, 0};
const Bytes kNextFile = {50, 0, 0, 0, 0, 0, 0, 0};

std::string Describe(const std::string& path) {
    if (fs::is_directory(path)) {
        return "a folder";
    }
    if (!fs::exists(path)) {
        return "missing";
    }
    std::string text;
    for (std::uint8_t byte : fixtures::ReadBytes(path)) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        text += hex;
    }
    return text;
}

struct Fault {
    const char* what;
    bool asUnprivilegedUser;  // root ignores file modes, so these run as another user
    std::function<void()> apply;
    std::function<void()> lift;
    bool liftedToLook = false;  // the test itself needs what the fault takes to look at the file
};

rlimit savedFileSize{};
rlimit savedOpenFiles{};

const Fault kFaults[] = {
    {"disk full at the write", false,
     [] {
         // A file-size limit fails the write with EFBIG, as a full disk fails it with ENOSPC.
         std::signal(SIGXFSZ, SIG_IGN);
         getrlimit(RLIMIT_FSIZE, &savedFileSize);
         rlimit tiny = savedFileSize;
         tiny.rlim_cur = 4;
         setrlimit(RLIMIT_FSIZE, &tiny);
     },
     [] { setrlimit(RLIMIT_FSIZE, &savedFileSize); }},
    {"a folder where the file should be", false,
     [] {
         fs::remove("vorn.dat");
         fs::create_directory("vorn.dat");
     },
     [] { fs::remove("vorn.dat"); }},
    // The save writes the new file beside the old one first; with every file handle taken it
    // cannot, the way a folder without write permission stops it, even for root.
    {"no file handle left to write the new file", false,
     [] {
         getrlimit(RLIMIT_NOFILE, &savedOpenFiles);
         const int lowestFree = open("/dev/null", O_RDONLY);
         close(lowestFree);
         rlimit none = savedOpenFiles;
         none.rlim_cur = static_cast<rlim_t>(lowestFree);
         setrlimit(RLIMIT_NOFILE, &none);
     },
     [] { setrlimit(RLIMIT_NOFILE, &savedOpenFiles); }, true},
    {"vorn.dat read-only", true, [] { chmod("vorn.dat", 0444); }, [] { chmod("vorn.dat", 0644); }},
    {"its folder read-only", true, [] { chmod(".", 0555); }, [] { chmod(".", 0755); }},
};

// Plays three rounds that crash, with the fault on through the first round end, and reports
// every way in which the game or the file went wrong; an empty report is a pass.
std::string PlayThroughTheFault(const Fault& fault) {
    CGame game;
    harness::PlanScript script(kFrames, harness::CrashRounds(kRoundFrames));
    std::string report;
    std::string before;
    std::set<std::string> entries;
    std::int32_t state = TitleScreen;
    int roundEnds = 0;
    int restarts = 0;
    // The file is the old one after the first round end and the new one after the second, and
    // no new file of any name is left beside it.
    const std::function<void()> checkRoundEnd = [&] {
        ++roundEnds;
        const std::string now = Describe("vorn.dat");
        const std::string expected = roundEnds == 1 ? before : Describe("expected.dat");
        if (now != expected) {
            report += "round end " + std::to_string(roundEnds) + ": vorn.dat is " + now + ", not " +
                      expected + "\n";
        }
        for (const std::string& name : fixtures::FolderEntries()) {
            if (entries.count(name) == 0 && name != "vorn.dat") {
                report += "round end " + std::to_string(roundEnds) + " left " + name + "\n";
            }
        }
    };
    // Runs look with the fault on, or lifted for that moment when the fault keeps the test
    // from looking.
    const auto lookAt = [&](int frame, const std::function<void()>& look) {
        const bool lift = fault.liftedToLook && frame < kLiftFrame;
        if (lift) {
            fault.lift();
        }
        look();
        if (lift) {
            fault.apply();
        }
    };
    script.afterFrame = [&](int frame) {
        if (frame == 0) {
            fault.apply();
            lookAt(frame, [&] {
                before = Describe("vorn.dat");
                entries = fixtures::FolderEntries();
            });
        }
        if (frame == kLiftFrame) {
            fault.lift();
        }
        if (state == PlayScreen && game.screenState == GameOverScreen) {
            lookAt(frame, checkRoundEnd);
        }
        if (state == GameOverScreen && game.screenState == PlayScreen) {
            ++restarts;
        }
        state = game.screenState;
    };
    if (harness::RunGame(game, script) != 0) {
        report += "the run failed\n";
    }
    if (roundEnds != 2 || restarts != 2) {
        report += std::to_string(roundEnds) + " round ends and " + std::to_string(restarts) +
                  " restarts, not 2 and 2\n";
    }
    return report;
}

// Runs the fault in a child process, so that its limits and its user stay there. Returns the
// child's report, or "skip" when the child cannot become another user.
std::string InChild(const Fault& fault) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        std::string report;
        if (fault.asUnprivilegedUser && geteuid() == 0 &&
            (chown(".", kNobody, kNobody) != 0 || chown("vorn.dat", kNobody, kNobody) != 0 ||
             setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            report = "skip";
        } else {
            try {
                report = PlayThroughTheFault(fault);
            } catch (const std::exception& error) {
                report = std::string("exception: ") + error.what();
            }
        }
        const ssize_t written = write(pipeEnds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string report;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += "the child ended with status " + std::to_string(status) + "\n";
    }
    return report;
}

TEST(SaveFaultTest, FailedSaveAtARoundEndKeepsTheOldFileAndTheGameGoesOn) {
    for (const Fault& fault : kFaults) {
        fixtures::ScratchDir dir;
        fixtures::CopyGameData();
        fixtures::WriteBytes("vorn.dat", kOldFile);
        fixtures::WriteBytes("expected.dat", kNextFile);
        const std::string report = InChild(fault);
        if (report == "skip") {
            ADD_FAILURE() << fault.what << ": cannot run as another user to make modes count";
            continue;
        }
        EXPECT_EQ(report, "") << fault.what;
        EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), kNextFile) << fault.what;
    }
}

}  // namespace
