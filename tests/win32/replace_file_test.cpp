// Windows' own replacement of the high-score file: the bytes arrive whole, nothing is left
// beside the file, and a file that cannot be replaced keeps what it had.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "tests/support/fixtures.h"

namespace {

int Replace(const std::vector<std::uint8_t>& bytes) {
    return ReplaceFileContents("vorn.dat", bytes.data(), bytes.size());
}

// Makes a file look as old as a writer cut off long ago would have left it.
void MakeOld(const char* path) {
    HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SYSTEMTIME year2001{2001, 1, 1, 1, 0, 0, 0, 0};
    FILETIME old;
    SystemTimeToFileTime(&year2001, &old);
    SetFileTime(file, &old, &old, &old);
    CloseHandle(file);
}

TEST(Win32ReplaceFile, NewAndExistingFilesGetExactlyTheBytes) {
    fixtures::ScratchDir dir;
    ASSERT_EQ(Replace({1, 2, 3, 4, 5, 6, 7, 8}), 0);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    fixtures::WriteBytes("vorn.dat", std::vector<std::uint8_t>(4096, 0xAB));
    ASSERT_EQ(Replace({9, 0, 0, 0, 10, 0, 0, 0}), 0);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"),
              (std::vector<std::uint8_t>{9, 0, 0, 0, 10, 0, 0, 0}));
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});
}

TEST(Win32ReplaceFile, RemovesAbandonedTemporariesButNotALiveWritersNorOtherFiles) {
    fixtures::ScratchDir dir;
    fixtures::WriteBytes("vorn.dat.tmp-1-1", {1, 2, 3});  // a writer cut off long ago
    MakeOld("vorn.dat.tmp-1-1");
    fixtures::WriteBytes("vorn.dat.tmp-2-1", {1, 2, 3});  // a writer at work just now
    fixtures::WriteBytes("vorn.dat.bak", {1, 2, 3});      // the player's own
    fixtures::WriteBytes("vorn.dat.tmp-3-1", {4});        // old, but still held by its writer
    MakeOld("vorn.dat.tmp-3-1");
    HANDLE held = CreateFileA("vorn.dat.tmp-3-1", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Replace({1, 0, 0, 0, 0, 0, 0, 0}), 0);
    CloseHandle(held);
    EXPECT_EQ(fixtures::FolderEntries(),
              (std::set<std::string>{"vorn.dat", "vorn.dat.bak", "vorn.dat.tmp-2-1",
                                     "vorn.dat.tmp-3-1"}));
}

TEST(Win32ReplaceFile, AFileThatCannotBeReplacedKeepsWhatItHad) {
    fixtures::ScratchDir dir;
    const std::vector<std::uint8_t> old = {0x64, 0, 0, 0, 0x0a, 0, 0, 0};
    // Made read-only by the player.
    fixtures::WriteBytes("vorn.dat", old);
    ASSERT_NE(SetFileAttributesA("vorn.dat", FILE_ATTRIBUTE_READONLY), 0);
    EXPECT_EQ(Replace({1, 2, 3, 4, 5, 6, 7, 8}), -1);
    SetFileAttributesA("vorn.dat", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), old);
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});
    // A folder by that name.
    std::filesystem::remove("vorn.dat");
    std::filesystem::create_directory("vorn.dat");
    EXPECT_EQ(Replace({1, 2, 3, 4, 5, 6, 7, 8}), -1);
    EXPECT_TRUE(std::filesystem::is_directory("vorn.dat"));
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});
}

}  // namespace
