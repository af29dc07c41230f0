// Replacing a file whole through the kit: the new file's place and mode, what is left beside
// it, and two copies of the game saving into one folder at once.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

int Replace(const char* path, const Bytes& bytes) {
    return ReplaceFileContents(path, bytes.data(), bytes.size());
}

TEST(ReplaceFileTest, NewFileTakesThePlainModeTheUmaskGivesInItsOwnFolder) {
    fixtures::ScratchDir dir;
    fs::create_directory("saves");
    const mode_t previous = umask(077);
    const int privateResult = Replace("saves/vorn.dat", {1, 2, 3});
    struct stat info {};
    stat("saves/vorn.dat", &info);
    const mode_t privateMode = info.st_mode & 0777;
    umask(022);
    const int shared = Replace("saves/vorn.dat", {4, 5});
    stat("saves/vorn.dat", &info);
    umask(previous);
    EXPECT_EQ(privateResult, 0);
    EXPECT_EQ(shared, 0);
    EXPECT_EQ(privateMode, 0600u);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(fixtures::ReadBytes("saves/vorn.dat"), (Bytes{4, 5}));
    EXPECT_EQ(Entries("saves"), std::set<std::string>{"vorn.dat"});
    EXPECT_EQ(Entries("."), std::set<std::string>{"saves"});
}

// A temporary file whose writer still holds it is another copy of the game mid-save; only one
// nobody holds was abandoned, and only names of that exact shape are temporary files at all.
TEST(ReplaceFileTest, RemovesAbandonedTemporaryFilesButNotALiveWritersNorOtherFiles) {
    fixtures::ScratchDir dir;
    for (const char* name : {"vorn.dat.tmp-Dead01", "vorn.dat.tmp-Live01", "vorn.dat.tmp-abc",
                             "vorn.dat.tmp", "vorn.dat.tmp-Dead01.bak", "other.dat.tmp-Dead02"}) {
        fixtures::WriteBytes(name, {9});
    }
    const int live = open("vorn.dat.tmp-Live01", O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    EXPECT_EQ(Replace("vorn.dat", {1, 2, 3, 4, 5, 6, 7, 8}), 0);
    close(live);
    EXPECT_EQ(
        Entries("."),
        (std::set<std::string>{"vorn.dat", "vorn.dat.tmp-Live01", "vorn.dat.tmp-abc",
                               "vorn.dat.tmp", "vorn.dat.tmp-Dead01.bak", "other.dat.tmp-Dead02"}));
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat.tmp-Live01"), Bytes{9});
}

// The record a writer saves: its number, then how many saves it made before.
Bytes Record(std::int32_t writer, std::int32_t count) {
    Bytes bytes;
    for (std::int32_t value : {writer, count}) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(
                static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
        }
    }
    return bytes;
}

constexpr int kSavesEach = 300;

// Two processes save into one folder as fast as they can while a third reads: every read finds
// a whole record of one of them, every save succeeds, and nothing is left beside the file.
TEST(ReplaceFileTest, TwoWritersAtOnceEachReplaceTheFileWhole) {
    fixtures::ScratchDir dir;
    ASSERT_EQ(Replace("vorn.dat", Record(0, 0)), 0);
    int go[2];
    int results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(results), 0);
    pid_t writers[2];
    for (std::int32_t writer = 1; writer <= 2; ++writer) {
        writers[writer - 1] = fork();
        ASSERT_NE(writers[writer - 1], -1);
        if (writers[writer - 1] == 0) {
            close(go[1]);
            char start = 0;
            if (read(go[0], &start, 1) != 1) {
                _exit(2);
            }
            int saved = 0;
            for (std::int32_t count = 0; count < kSavesEach; ++count) {
                saved += Replace("vorn.dat", Record(writer, count)) == 0 ? 1 : 0;
            }
            const char report[2] = {static_cast<char>('0' + writer),
                                    static_cast<char>(saved == kSavesEach ? 'y' : 'n')};
            _exit(write(results[1], report, 2) == 2 ? 0 : 1);
        }
    }
    close(go[0]);
    close(results[1]);
    ASSERT_EQ(write(go[1], "gg", 2), 2);
    close(go[1]);

    int reads = 0;
    int torn = 0;
    std::set<std::int32_t> seenWriters;
    int finished = 0;
    while (finished < 2) {
        const Bytes now = fixtures::ReadBytes("vorn.dat");
        ++reads;
        bool whole = false;
        if (now.size() == 8) {
            const std::int32_t writer = now[0];
            const std::int32_t count = now[4] | now[5] << 8;
            whole = writer <= 2 && count < kSavesEach && now == Record(writer, count);
            seenWriters.insert(writer);
        }
        torn += whole ? 0 : 1;
        for (pid_t& pid : writers) {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
                pid = 0;
                ++finished;
            }
        }
    }
    char report[4] = {};
    ASSERT_EQ(read(results[0], report, 4), 4);
    close(results[0]);
    std::set<std::string> reports = {std::string(report, 2), std::string(report + 2, 2)};
    EXPECT_EQ(reports, (std::set<std::string>{"1y", "2y"})) << "n: a writer had a save fail";
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    const Bytes last = fixtures::ReadBytes("vorn.dat");
    EXPECT_TRUE(last == Record(1, kSavesEach - 1) || last == Record(2, kSavesEach - 1));
    EXPECT_EQ(Entries("."), std::set<std::string>{"vorn.dat"});
    RecordProperty("reads", reads);
    RecordProperty("writersSeen", static_cast<int>(seenWriters.size()));
}

}  // namespace
