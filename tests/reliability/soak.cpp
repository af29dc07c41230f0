// brakka-soak: long play through the replay tool. Writes a replay script of pseudo-random input
// from a seed, plays it with brakka-replay in a scratch folder holding the data files, and
// checks every trace line against the game's bounds.
//
// usage: brakka-soak REPLAY DATA_DIR SEED FRAMES
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// The most field objects a frame can end with. The field moves one pixel a frame and lays a
// column at x -8 every eighth frame, just after dropping the objects past x 648, so every column
// sits on a multiple of 8 and after a lay there are the columns at 0, 8 ... 648 and the new one:
// at most 83. A column holds at most a floating block plus either a wall of at most 15 blocks
// (its count is 5 + RandomUpTo(10), and the rows 128..336 would allow 27) or an enemy on a flat
// block: at most 16 in a wall column, 3 in a flat one. Walls come with at least 5 flat columns
// between them and only the first gap of a run may be as short as 2, so 83 consecutive columns hold
// at most 15 walls (columns 0, 3, 9, 15 ... 81): 15 * 16 + 68 * 3 = 444.
constexpr long kMaxFieldObjects = 444;
// The most missiles in flight. At most one enemy launches a frame. A missile starts 8 above its
// enemy, which stands 8 above a surface no lower than row 336, so at y 320 or higher up; it
// moves 1 up a frame from the frame it is launched in and is dropped once above y 48, so it
// ends at most 320 - 48 = 272 frames in the list (the right edge, x 600, is at most 300 frames
// away). Nothing moves or launches while the craft is wrecked, and a new round empties the list.
constexpr long kMaxMissiles = 272;
// The box the craft flies in; right steps 2 pixels after testing x < 520.
constexpr long kCraftLeft = 328, kCraftRight = 521, kCraftTop = 48, kCraftBottom = 312;

constexpr long kPlayState = 3;
constexpr long kGameOverState = 5;
constexpr long kFlying = 1;

const char* const kDataFiles[] = {"vorn01.png", "vorn02.png", "vorn11.wav", "vorn12.wav",
                                  "vorn13.wav", "vorn14.wav", "vorn.dat"};

// The input of a run of frames: nothing, one direction, the bomb, the start key, or a few of
// them at once (down and bomb, left and up, right and up, down and right, up and bomb, left up
// and bomb, everything, start and bomb, start and down). Three in sixteen hold S, so the
// game-over screen never waits long.
const std::uint32_t kInputs[] = {0x0,  0x1,  0x2,  0x4,  0x8,  0x10, 0x100, 0x11,
                                 0x0a, 0x0c, 0x05, 0x18, 0x1a, 0x1f, 0x110, 0x101};

// Raw MT19937 outputs, so a seed gives the same script with every standard library.
void WriteScript(const std::string& path, std::uint32_t seed, long long frames) {
    std::mt19937 random(seed);
    std::ofstream script(path);
    script << "# brakka-soak seed " << seed << ", " << frames << " frames\n";
    for (long long left = frames; left > 0;) {
        const long long run = std::min(left, static_cast<long long>(1 + random() % 90));
        script << run << " 0x" << std::hex << kInputs[random() % std::size(kInputs)] << std::dec
               << "\n";
        left -= run;
    }
}

struct TraceLine {
    long frame, state, highScore, score, craftX, craftY, craftState, bombActive, bombX, bombY,
        fieldObjects, missiles;
};

bool Parse(const char* text, TraceLine* line) {
    return std::sscanf(text, "%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &line->frame,
                       &line->state, &line->highScore, &line->score, &line->craftX, &line->craftY,
                       &line->craftState, &line->bombActive, &line->bombX, &line->bombY,
                       &line->fieldObjects, &line->missiles) == 12;
}

std::string HighScoreFile(long highScore, long score) {
    std::string bytes;
    for (long value : {highScore, score}) {
        const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>(bits >> (8 * i));
        }
    }
    return bytes;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class CSoak {
  public:
    // Checks one trace line; false with the reason printed when a bound is broken.
    bool Check(const char* text) {
        TraceLine line{};
        if (!Parse(text, &line)) {
            return Fail(text, "not a trace line");
        }
        if (line.frame != frames_) {
            return Fail(text, "frames out of order");
        }
        ++frames_;
        maxField_ = std::max(maxField_, line.fieldObjects);
        maxMissiles_ = std::max(maxMissiles_, line.missiles);
        if (line.fieldObjects > kMaxFieldObjects) {
            return Fail(text, "more field objects than the terrain can lay");
        }
        if (line.missiles > kMaxMissiles) {
            return Fail(text, "more missiles than can be in flight");
        }
        if (line.highScore < highScore_ || line.highScore < line.score) {
            return Fail(text, "the high score went down or below the score");
        }
        highScore_ = line.highScore;
        if (line.state == kPlayState && line.craftState == kFlying &&
            (line.craftX < kCraftLeft || line.craftX > kCraftRight || line.craftY < kCraftTop ||
             line.craftY > kCraftBottom)) {
            return Fail(text, "the craft left its box");
        }
        if (state_ == kPlayState && line.state == kGameOverState) {
            ++roundEnds_;
            lastFile_ = HighScoreFile(line.highScore, line.score);
            // The replay runs ahead of this reader, so the file may be a later round's by now;
            // replaced whole every time, it is 8 bytes whenever it is looked at.
            struct stat info {};
            if (stat("vorn.dat", &info) != 0 || info.st_size != 8) {
                return Fail(text, "vorn.dat is not 8 bytes after a round");
            }
        }
        if (state_ == kGameOverState && line.state == kPlayState) {
            ++restarts_;
        }
        state_ = line.state;
        return true;
    }

    // The checks that need the whole run: every frame played, rounds ended and restarted, and
    // the file holding the last round end's pair.
    bool Finish(long long expectedFrames) {
        if (frames_ != expectedFrames) {
            return Fail("", "the trace ended early");
        }
        if (roundEnds_ == 0 || restarts_ == 0) {
            return Fail("", "no round ended and restarted");
        }
        if (ReadFile("vorn.dat") != lastFile_) {
            return Fail("", "vorn.dat does not hold the last round end's scores");
        }
        return true;
    }

    void Summary(double seconds) const {
        std::printf(
            "%lld frames, %ld rounds ended, %ld restarted, high score %ld, at most %ld "
            "field objects (bound %ld) and %ld missiles (bound %ld), %.1f s\n",
            frames_, roundEnds_, restarts_, highScore_, maxField_, kMaxFieldObjects, maxMissiles_,
            kMaxMissiles, seconds);
    }

  private:
    bool Fail(const char* text, const char* why) const {
        std::fprintf(stderr, "brakka-soak: %s\n  at: %s\n", why, text);
        return false;
    }

    long long frames_ = 0;
    long state_ = 0;
    long highScore_ = -2147483648L;
    long roundEnds_ = 0, restarts_ = 0;
    long maxField_ = 0, maxMissiles_ = 0;
    std::string lastFile_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: brakka-soak REPLAY DATA_DIR SEED FRAMES\n");
        return 2;
    }
    const std::string replay = fs::absolute(argv[1]).string();
    const fs::path data = fs::absolute(argv[2]);
    const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const long long frames = std::strtoll(argv[4], nullptr, 10);

    char pattern[] = "/tmp/brakka-soak-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("brakka-soak: mkdtemp");
        return 2;
    }
    const fs::path work = pattern;
    for (const char* name : kDataFiles) {
        fs::copy_file(data / name, work / name);
    }
    fs::current_path(work);
    WriteScript("soak.txt", seed, frames);

    int trace[2];
    if (pipe(trace) != 0) {
        std::perror("brakka-soak: pipe");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(trace[1], STDOUT_FILENO);
        close(trace[0]);
        close(trace[1]);
        execl(replay.c_str(), replay.c_str(), "soak.txt", static_cast<char*>(nullptr));
        std::perror("brakka-soak: exec");
        _exit(127);
    }
    close(trace[1]);
    std::FILE* lines = fdopen(trace[0], "r");
    CSoak soak;
    bool ok = true;
    char text[512];
    while (ok && std::fgets(text, sizeof text, lines) != nullptr) {
        text[std::strcspn(text, "\n")] = '\0';
        ok = soak.Check(text);
    }
    std::fclose(lines);
    int status = 0;
    waitpid(child, &status, 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        std::fprintf(stderr, "brakka-soak: brakka-replay ended with status %d\n", status);
        ok = false;
    }
    ok = ok && soak.Finish(frames);
    soak.Summary(seconds);
    fs::current_path("/");
    if (!ok) {
        std::fprintf(stderr, "brakka-soak: seed %" PRIu32 ", script and files kept in %s\n", seed,
                     work.c_str());
        return 1;
    }
    fs::remove_all(work);
    return 0;
}
