// The program and the installed launcher as the player runs them, with real key events.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/player/x_display.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;

const char* const kDataFiles[] = {"vorn01.png", "vorn02.png", "vorn11.wav", "vorn12.wav",
                                  "vorn13.wav", "vorn14.wav", "vorn.dat"};

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program started in a folder, with its stderr in a file there named after it. Environment
// entries are NAME=VALUE to set and -NAME to remove.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::string& folder,
            const std::vector<std::string>& environment = {})
        : errPath_(folder + "/" + fs::path(argv[0]).filename().string() + ".stderr") {
        pid_ = fork();
        if (pid_ != 0) {
            return;
        }
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        for (const std::string& e : environment) {
            if (e[0] == '-') {
                unsetenv(e.c_str() + 1);
            } else {
                const std::size_t equals = e.find('=');
                setenv(e.substr(0, equals).c_str(), e.substr(equals + 1).c_str(), 1);
            }
        }
        if (std::freopen(errPath_.c_str(), "w", stderr) == nullptr ||
            std::freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(126);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Process() {
        if (Running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Running() {
        if (pid_ <= 0 || ended_) {
            return false;
        }
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return !ended_;
    }
    // True when the process ended within the time; its exit status is then in *status.
    bool WaitForExit(int ms, int* status) {
        const int bound = fixtures::ScaledMilliseconds(ms);
        for (int waited = 0; Running() && waited < bound; waited += 10) {
            Pause(10);
        }
        if (Running()) {
            return false;
        }
        *status = status_;
        return true;
    }
    std::string Stderr() const { return ReadText(errPath_); }
    int Pid() const { return static_cast<int>(pid_); }

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
    std::string errPath_;
};

bool Lit(const std::vector<std::uint32_t>& picture) {
    return std::any_of(picture.begin(), picture.end(), [](std::uint32_t p) { return p != 0; });
}

// The game's window once it has the focus (with no window manager, SDL focuses its own window;
// without the focus the game stands still) and shows its first frame, or "". Keys pressed before
// the first frame would be missed.
std::string WaitForGameWindow(Process& game) {
    for (int waited = 0; waited < fixtures::ScaledMilliseconds(30000) && game.Running();
         waited += 50) {
        const std::string window = player::FindWindow("Brakka Vornathrix", game.Pid());
        if (!window.empty() && player::FocusedWindow() == window &&
            Lit(player::Screenshot(window))) {
            return window;
        }
        Pause(50);
    }
    return "";
}

// The one wait of these tests: polls until done() holds, up to a bound meant for a slow machine.
bool WaitFor(int ms, const std::function<bool()>& done) {
    for (int waited = 0; waited < fixtures::ScaledMilliseconds(ms); waited += 20) {
        if (done()) {
            return true;
        }
        Pause(20);
    }
    return done();
}

// The key held until done() holds (WaitFor), then let go: the game reads keys once a frame, and
// a tap can fall between two frames of a busy machine.
// The window of the program NAME, once it is there (5 s at most); empty when it never came.
std::string WaitForWindow(const std::string& name) {
    std::string window;
    WaitFor(5000, [&] {
        window = player::FindWindow(name);
        return !window.empty();
    });
    return window;
}

bool HoldUntil(const std::string& keysym, int ms, const std::function<bool()>& done) {
    player::HoldKey(keysym, true);
    const bool happened = WaitFor(ms, done);
    player::HoldKey(keysym, false);
    return happened;
}

// S held until the picture is no longer the title's (it stands still): a round has started.
bool StartRound(const std::string& window) {
    const std::vector<std::uint32_t> title = player::Screenshot(window);
    return HoldUntil("s", 10000, [&] { return player::Screenshot(window) != title; });
}

// Escape held until the game has ended, within 10 s; its exit status in *status.
bool EndWithEscape(Process& game, int* status) {
    player::HoldKey("Escape", true);
    const bool ended = game.WaitForExit(10000, status);
    player::HoldKey("Escape", false);
    return ended;
}

// Waits until two pictures of the window 0.1 s apart are the same: the game has stopped its
// frames (the title's blinking prompt and a flying craft change them while frames run). The
// 0.1 s is what "still" means here, not a guess at the machine's pace. The last picture.
bool WaitForStillPicture(const std::string& window, std::vector<std::uint32_t>* last) {
    std::vector<std::uint32_t> away = player::Screenshot(window);
    const bool still = WaitFor(10000, [&] {
        Pause(100);
        const std::vector<std::uint32_t> now = player::Screenshot(window);
        const bool same = now == away;
        away = now;
        return same;
    });
    *last = away;
    return still;
}

long long ModifiedNs(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return -1;
    }
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

class Player : public ::testing::Test {
  protected:
    void SetUp() override { fixtures::CopyGameData(); }
    void TearDown() override {
        for (const char* key : {"Right", "Down", "s", "Escape"}) {
            player::HoldKey(key, false);
        }
    }
    std::string Path(const std::string& name) const { return dir.Path() + "/" + name; }

    fixtures::ScratchDir dir;
};

// Another window takes the focus mid-round, with the craft flying right: the picture stands
// still (two screenshots a second apart are the same), and with the focus back it moves again.
TEST_F(Player, WhileAnotherWindowHasTheFocusThePictureStandsStill) {
    Process game({BRAKKA_PROGRAM}, dir.Path());
    const std::string window = WaitForGameWindow(game);
    ASSERT_FALSE(window.empty()) << game.Stderr();
    // The other window opens before the round starts: a craft left alone sinks to the ground in
    // under two seconds, and a slow start of it must not leave a frozen game-over screen to look
    // at.
    Process other({"xmessage", "-geometry", "+0+0", "another window"}, dir.Path());
    const std::string otherWindow = WaitForWindow("xmessage");
    ASSERT_FALSE(otherWindow.empty()) << "the other window did not open";
    ASSERT_TRUE(StartRound(window)) << "the round did not start";
    player::HoldKey("Right", true);
    std::vector<std::uint32_t> flying = player::Screenshot(window);
    ASSERT_TRUE(WaitFor(10000, [&] {
        const std::vector<std::uint32_t> now = player::Screenshot(window);
        const bool moved = now != flying;
        flying = now;
        return moved;
    })) << "the round is not running";

    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + otherWindow).c_str()), 0);
    player::HoldKey("Right", false);
    // The game stops at its next frame; once it stands still, a fixed second, which is what
    // this checks: nothing moves in that time.
    std::vector<std::uint32_t> away;
    ASSERT_TRUE(WaitForStillPicture(window, &away))
        << "frames ran on for 10 s while another window had the focus";
    Pause(1000);
    const std::vector<std::uint32_t> stillAway = player::Screenshot(window);
    ASSERT_EQ(away.size(), 640u * 400u);
    EXPECT_TRUE(away == stillAway) << "frames ran while another window had the focus";

    // Back with the focus, S held: the field scrolls on, or, had the round ended, a new one starts.
    // The X server without a window manager can take a moment to hand the focus back.
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    player::HoldKey("s", true);
    std::vector<std::uint32_t> back;
    const bool moved = WaitFor(10000, [&] {
        back = player::Screenshot(window);
        return back.size() == 640u * 400u && back != stillAway;
    });
    player::HoldKey("s", false);
    EXPECT_TRUE(moved)
        << "no frame ran within 10 s of the focus coming back; windows of that name: "
        << player::Capture("xdotool search --name '^Brakka Vornathrix$'")
        << ", focused: " << player::FocusedWindow();
    EXPECT_TRUE(game.Running()) << game.Stderr();

    int status = -1;
    ASSERT_TRUE(EndWithEscape(game, &status));
    EXPECT_EQ(status, 0);
}

// The CPU time the process has used, in seconds, all its threads: the scheduler's own count
// (schedstat, in ns), which a clock tick's sampling does not round; -1 when there is none.
double CpuSeconds(int pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    double seconds = 0.0;
    bool any = false;
    for (const fs::directory_entry& task : fs::directory_iterator(tasks, error)) {
        std::istringstream stat(ReadText(task.path().string() + "/schedstat"));
        long long ns = -1;
        if (stat >> ns && ns >= 0) {
            seconds += static_cast<double>(ns) / 1e9;
            any = true;
        }
    }
    return any ? seconds : -1.0;
}

// With another window in front the game sleeps, whichever way its present goes: at most 1% of
// a core. What is measured is the game's own CPU time over 5 s of the wall clock, which a busy
// machine does not inflate; but a machine charges each wake-up of a sleep (a virtual machine
// some 0.2 ms), so beside the game a thread of this test sleeps 25 ms at a time, as the game's
// focus wait does, and what that costs is the machine's, not the game's.
class Background : public Player, public ::testing::WithParamInterface<const char*> {};

TEST_P(Background, TheGameSleepsWhileAnotherWindowIsInFront) {
    Process game({BRAKKA_PROGRAM}, dir.Path(), {GetParam()});
    const std::string window = WaitForGameWindow(game);
    ASSERT_FALSE(window.empty()) << game.Stderr();
    Process other({"xmessage", "-geometry", "+0+0", "another window"}, dir.Path());
    const std::string otherWindow = WaitForWindow("xmessage");
    ASSERT_FALSE(otherWindow.empty()) << "the other window did not open";
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + otherWindow).c_str()), 0);
    std::vector<std::uint32_t> away;
    ASSERT_TRUE(WaitForStillPicture(window, &away))
        << "frames ran on for 10 s while another window had the focus";
    const auto from = std::chrono::steady_clock::now();
    const double cpuFrom = CpuSeconds(game.Pid());
    double sleeperCpu = 0.0;
    std::thread sleeper([&] {
        // Time is what this measures: the game's CPU over 5 s beside a bare 25 ms sleeper.
        while (std::chrono::steady_clock::now() - from < std::chrono::seconds(5)) {
            Pause(25);
        }
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        sleeperCpu = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
    });
    sleeper.join();
    const double cpu = CpuSeconds(game.Pid()) - cpuFrom;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    std::printf(
        "%s: %.1f ms of CPU in %.2f s in the background, %.2f%% of a core (a bare 25 ms sleeper "
        "beside it: %.2f%%)\n",
        GetParam(), cpu * 1000.0, wall, 100.0 * cpu / wall, 100.0 * sleeperCpu / wall);
    ASSERT_GE(cpuFrom, 0.0);
    EXPECT_LE((cpu - sleeperCpu) / wall, 0.01) << GetParam();
    ASSERT_EQ(std::system(("xdotool windowfocus --sync " + window).c_str()), 0);
    int status = -1;
    ASSERT_TRUE(EndWithEscape(game, &status)) << "still running 10 s after Escape";
    EXPECT_EQ(status, 0) << game.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Paths, Background,
                         ::testing::Values("BRAKKA_PRESENT=surface", "BRAKKA_PRESENT=vsync",
                                           "BRAKKA_FAKE_REFRESH=60",
                                           "BRAKKA_FAKE_REFRESH=144/virtual"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string name;
                             for (const char* c = param.param; *c != '\0'; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// The close button, as a window manager sends it, ends the program mid-round at once and
// cleanly; the unfinished round writes no high score.
TEST_F(Player, CloseMessageEndsTheProgramWithoutTouchingTheHighScore) {
    fixtures::WriteBytes(Path("vorn.dat"), {120, 0, 0, 0, 55, 0, 0, 0});
    Process game({BRAKKA_PROGRAM}, dir.Path());
    const std::string window = WaitForGameWindow(game);
    ASSERT_FALSE(window.empty()) << game.Stderr();
    ASSERT_TRUE(StartRound(window)) << "the round did not start";
    ASSERT_TRUE(game.Running());
    ASSERT_EQ(std::system((std::string(SEND_WM_DELETE) + " " + window).c_str()), 0);
    int status = -1;
    ASSERT_TRUE(game.WaitForExit(10000, &status)) << "still running 10 s after the close message";
    EXPECT_EQ(status, 0) << game.Stderr();
    EXPECT_EQ(fixtures::ReadBytes(Path("vorn.dat")),
              (std::vector<std::uint8_t>{120, 0, 0, 0, 55, 0, 0, 0}));
}

// A sound device that cannot be opened leaves the game running silently, with one line saying so.
TEST_F(Player, WithoutASoundDeviceTheGameRunsSilently) {
    Process game({BRAKKA_PROGRAM}, dir.Path(), {"SDL_AUDIODRIVER=nonexistent"});
    const std::string window = WaitForGameWindow(game);
    ASSERT_FALSE(window.empty()) << game.Stderr();
    EXPECT_TRUE(StartRound(window)) << "the round did not start";
    int status = -1;
    ASSERT_TRUE(EndWithEscape(game, &status));
    EXPECT_EQ(status, 0);
    const std::string said = game.Stderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no sound device"), std::string::npos) << said;
}

// One round through the installed launcher: S, then Down held until the craft is on the ground
// and the round's end has rewritten the high-score file. Returns the file's bytes then.
std::vector<std::uint8_t> PlayOneRound(Process& game, const std::string& highScoreFile) {
    const std::string window = WaitForGameWindow(game);
    EXPECT_FALSE(window.empty()) << game.Stderr();
    const long long before = ModifiedNs(highScoreFile);
    EXPECT_TRUE(StartRound(window)) << "the round did not start";
    player::HoldKey("Down", true);
    const bool written = WaitFor(30000, [&] { return ModifiedNs(highScoreFile) != before; });
    player::HoldKey("Down", false);
    EXPECT_TRUE(written) << "the round did not end with a high-score write";
    int status = -1;
    EXPECT_TRUE(EndWithEscape(game, &status));
    EXPECT_EQ(status, 0) << game.Stderr();
    return fixtures::ReadBytes(highScoreFile);
}

// cmake --install to a prefix, then the launcher with a new HOME: it makes the player's folder
// under the XDG data directory, the game runs there, and the round's end writes the high score
// there. A high score the player already has is never overwritten by the launcher.
TEST(Installed, LauncherPlaysInThePlayersOwnFolderAndKeepsTheHighScore) {
    fixtures::ScratchDir dir;
    const std::string prefix = dir.Path() + "/prefix";
    const std::string home = dir.Path() + "/home";
    fs::create_directories(home);
    ASSERT_EQ(std::system(("'" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix '" + prefix +
                           "' >install.log 2>&1")
                              .c_str()),
              0)
        << ReadText("install.log");

    const std::string launcher = prefix + "/bin/brakka-vornathrix";
    const std::string shipped = prefix + "/share/brakka-vornathrix";
    EXPECT_EQ(access(launcher.c_str(), X_OK), 0);
    EXPECT_EQ(access((prefix + "/libexec/brakka-vornathrix/brakka").c_str(), X_OK), 0);
    for (const char* f : kDataFiles) {
        EXPECT_EQ(fixtures::ReadBytes(shipped + "/" + f),
                  fixtures::ReadBytes(fixtures::DataDir() + "/" + f))
            << f;
    }
    EXPECT_EQ(fixtures::ReadBytes(prefix + "/share/icons/hicolor/64x64/apps/brakka-vornathrix.png"),
              fixtures::ReadBytes(fixtures::DataDir() + "/brakka.png"));
    const std::string desktop =
        prefix + "/share/applications/org.example.brakka_vornathrix.desktop";
    ASSERT_TRUE(fs::exists(desktop));
    EXPECT_EQ(std::system(("desktop-file-validate '" + desktop + "' >validate.log 2>&1").c_str()),
              0)
        << ReadText("validate.log");

    const std::string folder = home + "/.local/share/brakka-vornathrix";
    const std::string highScore = folder + "/vorn.dat";
    const std::vector<std::string> env = {"HOME=" + home, "-XDG_DATA_HOME"};
    {
        Process game({launcher}, dir.Path(), env);
        const std::vector<std::uint8_t> written = PlayOneRound(game, highScore);
        EXPECT_EQ(written, fixtures::ReadBytes(fixtures::DataDir() + "/vorn.dat"));
        for (const char* f : kDataFiles) {
            EXPECT_TRUE(fs::exists(folder + "/" + f)) << f;
        }
    }

    // The player's own high score of 120 (and a last score of 55) before the second start.
    fixtures::WriteBytes(highScore, {120, 0, 0, 0, 55, 0, 0, 0});
    {
        Process game({launcher}, dir.Path(), env);
        EXPECT_EQ(PlayOneRound(game, highScore),
                  (std::vector<std::uint8_t>{120, 0, 0, 0, 0, 0, 0, 0}));
    }
    EXPECT_EQ(fixtures::ReadBytes(shipped + "/vorn.dat"),
              fixtures::ReadBytes(fixtures::DataDir() + "/vorn.dat"));
}

}  // namespace
