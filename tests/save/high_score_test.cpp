// The high-score file: what a start-up reads from it, and what a round end leaves in it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "save/high_score.h"
#include "tests/support/fixtures.h"

namespace {

TEST(HighScoreTest, ReadsTheFirstValueOfWhatTheFileHolds) {
    fixtures::ScratchDir dir;
    // Values are little-endian and only the first four bytes count. A shorter file is filled up
    // with zeros, so 0A 00 gives 10, and 39 30 00 00 gives 0x3039 = 12345 whatever follows it.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int expected;
    } cases[] = {
        {"empty", {}, 0},
        {"two bytes", {0x0A, 0x00}, 10},
        {"three bytes", {0x01, 0x02, 0x03}, 0x030201},
        {"eight bytes", {0x39, 0x30, 0, 0, 0x05, 0, 0, 0}, 12345},
        {"longer than eight", {0x10, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0x7f}, 16},
        {"negative", {0xf6, 0xff, 0xff, 0xff, 0, 0, 0, 0}, -10},
        {"most negative", {0, 0, 0, 0x80, 0, 0, 0, 0}, INT_MIN},
    };
    for (const Case& c : cases) {
        fixtures::WriteBytes("vorn.dat", c.bytes);
        // The 777 shows whether the call stored anything: for the empty file, a stored 0 must
        // differ from an untouched variable.
        int highScore = 777;
        EXPECT_EQ(ReadHighScore(highScore), 0) << c.what;
        EXPECT_EQ(highScore, c.expected) << c.what;
    }
    // A missing file is not the same as an empty one: it returns -1 and leaves the caller's value
    // alone.
    std::remove("vorn.dat");
    int untouched = 777;
    EXPECT_EQ(ReadHighScore(untouched), -1);
    EXPECT_EQ(untouched, 777);
}

TEST(HighScoreTest, WriteLeavesExactlyTheEightLittleEndianBytes) {
    fixtures::ScratchDir dir;
    // The old file is far longer than the new one, so overwriting it without cutting it would
    // leave 0xAB bytes after the eighth.
    fixtures::WriteBytes("vorn.dat", std::vector<std::uint8_t>(4096, 0xAB));
    fixtures::WriteBytes("vorn.dat.tmp-Xy12Zw", {1, 2, 3});  // left by a save cut off mid-write
    fixtures::WriteBytes("vorn.dat.bak", {1, 2, 3});         // the player's own
    // Four different bytes make the order visible, and -2 shows the sign kept as FE FF FF FF.
    WriteHighScore(ScorePair{0x01020304, -2});
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"),
              (std::vector<std::uint8_t>{4, 3, 2, 1, 0xfe, 0xff, 0xff, 0xff}));
    EXPECT_EQ(fixtures::FolderEntries(), (std::set<std::string>{"vorn.dat", "vorn.dat.bak"}));
    int highScore = 0;
    ReadHighScore(highScore);
    EXPECT_EQ(highScore, 0x01020304);

    std::remove("vorn.dat");
    WriteHighScore(ScorePair{10, 10});
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat").size(), 8u) << "a missing file is created";
}

TEST(HighScoreTest, FailedWriteKeepsTheOldContentsWhole) {
    fixtures::ScratchDir dir;
    const std::vector<std::uint8_t> old = {0x64, 0, 0, 0, 0x0a, 0, 0, 0};

    // A disk that fills up: a file-size limit makes the write fail as a full disk would.
    fixtures::WriteBytes("vorn.dat", old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = saved;
    // Four bytes is half a record, so the failure can come after some bytes were written. Only the
    // soft limit drops, which lets it be raised again.
    tiny.rlim_cur = 4;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    WriteHighScore(ScorePair{999, 999});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), old);
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});

    // A folder where the file should be cannot be replaced.
    std::filesystem::remove("vorn.dat");
    std::filesystem::create_directory("vorn.dat");
    WriteHighScore(ScorePair{999, 999});
    EXPECT_TRUE(std::filesystem::is_directory("vorn.dat"));
    // The failed replacement must also take its temporary file away.
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});
}

}  // namespace
