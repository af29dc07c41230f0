// Power loss at the save: the real write, killed at random points a thousand times, always
// leaves the old or the new eight bytes, and whatever it left a later write replaces.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "save/high_score.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kKills = 1000;

Bytes FileOf(const ScorePair& pair) {
    Bytes bytes;
    for (std::int32_t value : {pair.highScore, pair.score}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
    }
    return bytes;
}

// A scratch folder on a memory file system when there is one, so that a thousand flushes to
// the disk stay quick.
class MemoryScratchDir {
  public:
    MemoryScratchDir() {
        std::string pattern = fs::is_directory("/dev/shm") ? "/dev/shm/brakka-power-XXXXXX"
                                                           : "/tmp/brakka-power-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(path_);
    }
    ~MemoryScratchDir() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
        fs::remove_all(path_, ignored);
    }

  private:
    fs::path path_, previous_;
};

void Spin(Clock::duration duration) {
    const auto until = Clock::now() + duration;
    while (Clock::now() < until) {
    }
}

TEST(PowerLossTest, KillAtAnyPointOfTheWriteLeavesTheOldOrTheNewPairAndALaterWriteWins) {
    MemoryScratchDir dir;
    // How long one write takes here, so that the kills spread over a few of them.
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        WriteHighScore(ScorePair{i, i});
    }
    const auto oneWrite = (Clock::now() - start) / 100;
    const auto killWindow = std::chrono::duration_cast<std::chrono::nanoseconds>(oneWrite * 3);

    std::mt19937 random(20240917);
    std::uniform_int_distribution<long long> delay(0, killWindow.count());
    ScorePair old{0, 0};
    WriteHighScore(old);
    int keptOld = 0, gotNew = 0, leftTemporary = 0;
    for (int attempt = 0; attempt < kKills; ++attempt) {
        // The child writes two new pairs in turn until it is killed.
        const ScorePair first{attempt + 1, 1};
        const ScorePair second{attempt + 1, 2};
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            close(ready[0]);
            const char go = 'g';
            if (write(ready[1], &go, 1) != 1) {
                _exit(1);
            }
            for (;;) {
                WriteHighScore(first);
                WriteHighScore(second);
            }
        }
        close(ready[1]);
        char go = 0;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        Spin(std::chrono::nanoseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "attempt " << attempt;

        const Bytes left = fixtures::ReadBytes("vorn.dat");
        ASSERT_EQ(left.size(), 8u) << "attempt " << attempt;
        const bool isOld = left == FileOf(old);
        ASSERT_TRUE(isOld || left == FileOf(first) || left == FileOf(second))
            << "attempt " << attempt;
        keptOld += isOld ? 1 : 0;
        gotNew += isOld ? 0 : 1;
        const std::set<std::string> entries = fixtures::FolderEntries();
        leftTemporary += entries.size() > 1 ? 1 : 0;

        // Whatever the kill left beside the file, the next round end replaces the file whole.
        old = ScorePair{attempt + 1, 3};
        WriteHighScore(old);
        ASSERT_EQ(fixtures::ReadBytes("vorn.dat"), FileOf(old)) << "attempt " << attempt;
        ASSERT_EQ(fixtures::FolderEntries(), (std::set<std::string>{"vorn.dat"}))
            << "attempt " << attempt;
    }
    // The kills came before the first new file was in place, after it, and in the middle of a
    // write, with its temporary file still there.
    EXPECT_GT(keptOld, 0);
    EXPECT_GT(gotNew, 0);
    EXPECT_GT(leftTemporary, 0);
    RecordProperty("keptOld", keptOld);
    RecordProperty("gotNew", gotNew);
    RecordProperty("leftTemporary", leftTemporary);
}

}  // namespace
