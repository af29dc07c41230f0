// The sprite and glyph tables, cut from their sheets as views of the sheets' pixels.
#include "assets/image_tables.h"

#include "kit/kit.h"

std::vector<int> SpriteTable;
std::vector<int> GlyphTable;

namespace {

void DrawFrom(const std::vector<int>& table, int index, int x, int y) {
    if (index >= 0 && static_cast<std::size_t>(index) < table.size()) {
        DrawImage(x, y, table[static_cast<std::size_t>(index)], 1);
    }
}

}  // namespace

int LoadSpriteSheet() {
    const int sheet = LoadImageFile("vorn01.png", 0);
    if (sheet == -1) {
        return -1;
    }
    // The flying craft over the wrecked one, then a row of six 8x8 tiles.
    for (int y = 0; y <= 32; y += 32) {
        SpriteTable.push_back(CutImage(0, y, 48, 32, sheet));
    }
    for (int x = 0; x <= 40; x += 8) {
        SpriteTable.push_back(CutImage(x, 64, 8, 8, sheet));
    }
    return 0;
}

int LoadGlyphSheet() {
    const int sheet = LoadImageFile(kGlyphSheetFile, 0);
    if (sheet == -1) {
        return -1;
    }
    // The six rows of the first style, then the six of the second.
    for (int y = 0; y < 12 * kGlyphHeight; y += kGlyphHeight) {
        for (int x = 0; x < kGlyphsPerRow * kGlyphWidth; x += kGlyphWidth) {
            GlyphTable.push_back(CutImage(x, y, kGlyphWidth, kGlyphHeight, sheet));
        }
    }
    return 0;
}

void DrawSprite(int index, int x, int y) {
    DrawFrom(SpriteTable, index, x, y);
}
void DrawGlyph(int index, int x, int y) {
    DrawFrom(GlyphTable, index, x, y);
}
