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
    // Held as a writer holds its own: open for writing and renaming, shared for reading only.
    HANDLE held = CreateFileA("vorn.dat.tmp-3-1", GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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

// hold_file, beside this program, holding `path` as a writer in the middle of a save.
class HeldByAnotherProcess {
  public:
    explicit HeldByAnotherProcess(const std::string& path) {
        char self[MAX_PATH];
        const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
        std::string program(self, length);
        program = program.substr(0, program.find_last_of("\\/") + 1) + "hold_file.exe";
        // Two pipes: its stdout, for its "held", and its stdin, kept open so that it holds on.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE ownEnd = nullptr;
        HANDLE childEnd = nullptr;
        HANDLE childInput = nullptr;
        if (CreatePipe(&ownEnd, &childEnd, &inherit, 0) == 0) {
            return;
        }
        if (CreatePipe(&childInput, &input_, &inherit, 0) == 0) {
            CloseHandle(ownEnd);
            CloseHandle(childEnd);
            return;
        }
        SetHandleInformation(ownEnd, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = childEnd;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = childInput;
        std::string command = "\"" + program + "\" \"" + path + "\"";
        if (CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           nullptr, &startup, &process_) != 0) {
            // ReadFile blocks until the holder speaks or dies: its "held" line, or nothing.
            char said[8] = {};
            DWORD count = 0;
            held_ = ReadFile(ownEnd, said, 4, &count, nullptr) != 0 && count == 4 &&
                    std::string(said, 4) == "held";
        }
        CloseHandle(childEnd);
        CloseHandle(childInput);
        CloseHandle(ownEnd);
    }
    ~HeldByAnotherProcess() { Kill(); }
    HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
    HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

    bool Held() const { return held_; }
    // Kills the holder as a writer is killed mid-save, and waits until it is gone.
    void Kill() {
        if (process_.hProcess != nullptr) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, INFINITE);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
            process_ = PROCESS_INFORMATION{};
        }
        if (input_ != nullptr) {
            CloseHandle(input_);
            input_ = nullptr;
        }
    }

  private:
    PROCESS_INFORMATION process_{};
    HANDLE input_ = nullptr;
    bool held_ = false;
};

// The case the clean-up is for: a writer in another process killed in the middle of its save.
TEST(Win32ReplaceFile, AWriterKilledMidSaveLeavesNothingAfterTheNextSave) {
    fixtures::ScratchDir dir;
    HeldByAnotherProcess writer(dir.Path() + "\\vorn.dat.tmp-77-1");
    ASSERT_TRUE(writer.Held());
    ASSERT_EQ(Replace({3, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(fixtures::FolderEntries(), (std::set<std::string>{"vorn.dat", "vorn.dat.tmp-77-1"}))
        << "a live writer's temporary file is its own";
    writer.Kill();
    ASSERT_EQ(Replace({4, 0, 0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(fixtures::ReadBytes("vorn.dat"), (std::vector<std::uint8_t>{4, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fixtures::FolderEntries(), std::set<std::string>{"vorn.dat"});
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
