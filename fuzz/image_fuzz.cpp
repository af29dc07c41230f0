// Fuzz target: the input as both sheets of the game, loaded and cut into the image tables by
// the game's own load steps, then drawn wherever the game draws and over every screen edge.
#include <climits>
#include <cstdint>
#include <vector>

#include "assets/image_tables.h"
#include "assets/tile_text.h"
#include "fuzz/fuzz_support.h"
#include "kit/core/image.h"
#include "kit/core/ops/ops_image.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"

namespace {

// No sheet is loaded here, since each input brings its own.
bool StartKit() {
    headless::Configure(headless::Options{});
    return InitKit() == 0 && SetDrawTarget(kBackScreen) == 0;
}

// A tile has a handle exactly when its top-left corner lies inside the sheet.
void RequireTiles(const std::vector<int>& table, std::size_t count, int tileWidth, int tileHeight,
                  int columns, int firstRowY, const kit::Sheet& sheet) {
    fuzz::Require(table.size() == count, "a table has the wrong number of entries");
    for (std::size_t i = 0; i < count; ++i) {
        // Tiles are numbered along the rows. With 16x32 tiles in 8 columns, index 9 has its corner
        // at x 16, y 32: a sheet 17 wide and 33 high has it, one 16 wide does not. A tile cut off
        // by the sheet's edge still counts.
        const int x = tileWidth * static_cast<int>(i % static_cast<std::size_t>(columns));
        const int y =
            firstRowY + tileHeight * static_cast<int>(i / static_cast<std::size_t>(columns));
        fuzz::Require((table[i] != -1) == (x < sheet.width && y < sheet.height),
                      "a tile's handle does not match whether it lies inside the sheet");
    }
}

// An 8x8 tile at 632, 392 ends exactly where 640, 400 begins. The huge values test the clipping
// arithmetic: 2147483600 plus 48 no longer fits a 32-bit int.
constexpr int kEdges[][2] = {{-8, 0},    {-47, -31}, {0, 0},           {632, 392},
                             {639, 399}, {640, 400}, {-2147483647, 7}, {2147483600, 2147483600},
                             {600, -20}, {-20, 380}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::CInScratchDir scratch;
    static const bool started = StartKit();
    fuzz::Require(started, "the headless kit does not start");

    kit::Sheet sheet;
    // This verdict is what both load steps are held to below, for bytes that decode and for bytes
    // that do not.
    const bool decodes = kit::DecodePng(data, size, &sheet);
    if (decodes) {
        fuzz::Require(sheet.width >= 1 && sheet.height >= 1 && sheet.width <= kit::kMaxSheetSide &&
                          sheet.height <= kit::kMaxSheetSide,
                      "a decoded sheet is outside the size the kit takes");
        fuzz::Require(sheet.pixels.size() == static_cast<std::size_t>(sheet.width) *
                                                 static_cast<std::size_t>(sheet.height),
                      "a decoded sheet's pixels do not match its size");
    }

    fuzz::WriteFile("vorn01.png", data, size);
    fuzz::WriteFile("vorn02.png", data, size);
    // The tables are globals that last from input to input; emptied here, they cannot pass the
    // checks with handles of an earlier sheet.
    SpriteTable.clear();
    GlyphTable.clear();
    fuzz::Require((LoadSpriteSheet() == 0) == decodes, "the sprite sheet loads unlike it decodes");
    fuzz::Require((LoadGlyphSheet() == 0) == decodes, "the glyph sheet loads unlike it decodes");
    if (decodes) {
        // The two aircraft stacked at the left, then six 8x8 tiles in the row at y 64.
        fuzz::Require(SpriteTable.size() == 8, "the sprite table is not 8 entries");
        // The first aircraft's corner is at 0, 0, inside any decoded sheet. The second starts at y
        // 32, so it needs a height of at least 33.
        fuzz::Require((SpriteTable[0] != -1) && ((SpriteTable[1] != -1) == (sheet.height > 32)),
                      "an aircraft handle does not match the sheet");
        const std::vector<int> tiles(SpriteTable.begin() + 2, SpriteTable.end());
        // A sheet 20 wide and 65 high has the tiles at x 0, 8 and 16, and -1 for the other three.
        RequireTiles(tiles, 6, 8, 8, 6, 64, sheet);
        RequireTiles(GlyphTable, 96, 16, 32, 8, 0, sheet);

        ClearDrawTarget();
        DrawTitleScreen();
        DrawStartPrompt(kGameOverPromptY);
        // The two ends of the int range, the longest numbers the panel can be given.
        DrawScorePanel(ScorePair{INT_MIN, 2147483647});
        for (const auto& edge : kEdges) {
            for (int index = 0; index < 8; ++index) {
                DrawSprite(index, edge[0], edge[1]);
            }
            // Steps of 7 draw 14 glyphs, 0 to 91, which between them touch all 8 columns of the
            // sheet.
            for (int index = 0; index < 96; index += 7) {
                DrawGlyph(index, edge[0], edge[1]);
            }
        }
    }
    // Reached whether or not the input decoded, because the kit is started once and goes on to
    // serve the next input.
    kit::ForgetImages();
    return 0;
}
