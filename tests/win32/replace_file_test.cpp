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

// A temporary file that can be deleted is one whose writer died mid-save, however young it is;
// one still held open by its writer stays, as does anything else beside the file.
TEST(Win32ReplaceFile, RemovesAbandonedTemporariesButNotALiveWritersNorOtherFiles) {
    fixtures::ScratchDir dir;
    fixtures::WriteBytes("vorn.dat.tmp-1-1", {1, 2, 3});  // a writer cut off just now
    fixtures::WriteBytes("vorn.dat.bak", {1, 2, 3});      // the player's own
    fixtures::WriteBytes("vorn.dat.tmp-3-1", {4});        // still held by its writer
    // Held as a writer holds its own: open for writing and renaming, shared with nobody.
    HANDLE held = CreateFileA("vorn.dat.tmp-3-1", GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ASSERT_EQ(Replace({1, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fixtures::FolderEntries(),
              (std::set<std::string>{"vorn.dat", "vorn.dat.bak", "vorn.dat.tmp-3-1"}));
    // Its writer gone, the next save removes it.
    CloseHandle(held);
    ASSERT_EQ(Replace({2, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(fixtures::FolderEntries(), (std::set<std::string>{"vorn.dat", "vorn.dat.bak"}));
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
