// The high-score file: read once at start-up, replaced whole at every round end.
#include "save/high_score.h"

#include <cstdint>
#include <cstdio>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr const char* kFileName = "vorn.dat";
// Written in full beside the real file, then renamed over it, so a crash or a full disk
// mid-write leaves the old high score whole.
constexpr const char* kTempName = "vorn.dat.tmp";
constexpr std::size_t kFileBytes = 8;

std::int32_t ReadLittleEndian(const unsigned char* p) {
    const std::uint32_t value =
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    return static_cast<std::int32_t>(value);
}

void WriteLittleEndian(std::int32_t value, unsigned char* p) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
}

// Flushes the stream's bytes to the disk itself, so the rename never lands before them.
bool FlushToDisk(std::FILE* file) {
    if (std::fflush(file) != 0) {
        return false;
    }
#if defined(__unix__)
    return fsync(fileno(file)) == 0;
#else
    return true;
#endif
}

// Makes the rename itself survive a power cut: the folder's entry goes to the disk too.
void FlushFolderToDisk() {
#if defined(__unix__)
    const int folder = open(".", O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        static_cast<void>(fsync(folder));
        close(folder);
    }
#endif
}

}  // namespace

int ReadHighScore(int& highScore) {
    unsigned char buffer[kFileBytes] = {};
    std::FILE* file = std::fopen(kFileName, "rb");
    if (file == nullptr) {
        return -1;
    }
    // A short file is no error: the missing bytes stay zero. A read that fails outright, as on
    // a folder by that name, is a file that cannot be opened on every platform.
    static_cast<void>(std::fread(buffer, 1, kFileBytes, file));
    const bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        return -1;
    }
    highScore = ReadLittleEndian(buffer);
    return 0;
}

void WriteHighScore(const ScorePair& pair) {
    unsigned char buffer[kFileBytes];
    WriteLittleEndian(pair.highScore, buffer);
    WriteLittleEndian(pair.score, buffer + 4);
#if defined(__unix__)
    // A high-score file the player made read-only keeps its contents.
    if (access(kFileName, F_OK) == 0 && access(kFileName, W_OK) != 0) {
        return;
    }
#endif
    std::FILE* file = std::fopen(kTempName, "wb");
    if (file == nullptr) {
        return;
    }
    const bool written =
        std::fwrite(buffer, 1, kFileBytes, file) == kFileBytes && FlushToDisk(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(kTempName, kFileName) != 0) {
        std::remove(kTempName);
        return;
    }
    FlushFolderToDisk();
}
