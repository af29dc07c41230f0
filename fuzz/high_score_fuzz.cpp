// Fuzz target: the input as "vorn.dat", read as the game starts, shown in the score panel,
// and written back at a round end.
#include <cstdint>
#include <cstring>
#include <vector>

#include <png.h>

#include "assets/image_tables.h"
#include "assets/tile_text.h"
#include "fuzz/fuzz_support.h"
#include "kit/core/ops/ops_image.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "save/high_score.h"

namespace {

// Outlives a single input, so it has to be emptied before each panel draw that is counted.
std::vector<int> drawnHandles;

void RecordDraw(int handle, int /*x*/, int /*y*/) {
    drawnHandles.push_back(handle);
}

// A glyph sheet of the layout's size, so that the panel draws real tiles.
bool LoadGlyphs() {
    // 128 by 384 holds 8 columns and 12 rows of 16x32 tiles, 96 glyphs in all.
    std::vector<std::uint8_t> grey(128 * 384, 0x80);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = 128;
    image.height = 384;
    image.format = PNG_FORMAT_GRAY;
    // The name is relative, so the scratch folder must already be current. A row stride of 0 lets
    // libpng work it out from the width.
    return png_image_write_to_file(&image, "vorn02.png", 0, grey.data(), 0, nullptr) != 0 &&
           LoadGlyphSheet() == 0;
}

bool StartKit() {
    headless::Configure(headless::Options{});
    return InitKit() == 0 && SetDrawTarget(kBackScreen) == 0 && LoadGlyphs();
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
// overflow a signed int. FF FF FF FF reads as -1.
std::int32_t LittleEndian(const std::uint8_t* p) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
        static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CInScratchDir scratch;
    // Runs on the first input only, and after the scratch folder is entered, because it writes the
    // glyph sheet there.
    static const bool started = StartKit();
    fuzz::Require(started, "the headless kit does not start");

    fuzz::WriteFile("vorn.dat", data, size);
    // A starting value that shows up in the comparison below if the read succeeds without setting
    // it.
    int highScore = 777;
    fuzz::Require(ReadHighScore(highScore) == 0, "an existing file does not read");
    // The bytes the file has, the rest zero; nothing past the fourth counts.
    std::uint8_t first[4] = {};
    // A two-byte input 01 02 gives 01 02 00 00, which is 513.
    std::memcpy(first, data, size < 4 ? size : 4);
    fuzz::Require(highScore == LittleEndian(first), "the high score is not the file's first value");

    drawnHandles.clear();
    kit::SetDrawObserver(RecordDraw);
    DrawScorePanel(ScorePair{highScore, 0});
    kit::SetDrawObserver(nullptr);
    fuzz::Require(drawnHandles.size() == 16, "the panel is not 16 tiles");
    for (int handle : drawnHandles) {
        fuzz::Require(handle >= GlyphTable.front() && handle <= GlyphTable.back(),
                      "the panel drew something that is not a glyph");
    }

    // The input's size serves as the score, so the second value differs from the first and changes
    // between inputs.
    const ScorePair pair{highScore, static_cast<std::int32_t>(size)};
    WriteHighScore(pair);
    std::FILE* file = std::fopen("vorn.dat", "rb");
    // One byte more than the file should have: a longer file gives 9 and fails the test for 8, and
    // a file that does not open gives 0.
    std::uint8_t written[9] = {};
    const std::size_t got = file != nullptr ? std::fread(written, 1, sizeof written, file) : 0;
    if (file != nullptr) {
        std::fclose(file);
    }
    fuzz::Require(got == 8 && LittleEndian(written) == pair.highScore &&
                      LittleEndian(written + 4) == pair.score,
                  "the written file is not the 8 bytes of the pair");
    return 0;
}
