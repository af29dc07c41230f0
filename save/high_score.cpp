// The high-score file: read once at start-up, replaced whole at every round end.
#include "save/high_score.h"

#include <cstdint>
#include <cstdio>

#include "kit/kit.h"

namespace {

constexpr const char* kFileName = "vorn.dat";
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

}  // namespace

int ReadHighScore(int& highScore) {
    unsigned char buffer[kFileBytes] = {};
    std::FILE* file = std::fopen(kFileName, "rb");
    if (file == nullptr) {
        return -1;
    }
    // A short file is no error: the missing bytes stay zero. A read that fails outright, as on
    // a folder by that name, is a file that cannot be opened on every platform.
    const bool readFailed =
        std::fread(buffer, 1, kFileBytes, file) < kFileBytes && std::ferror(file) != 0;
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
    // Replaced whole or not at all, so a crash, a power cut or a full disk mid-save leaves the
    // old high score. A failed save goes unreported: the game goes on with the score it shows.
    static_cast<void>(ReplaceFileContents(kFileName, buffer, kFileBytes));
}
