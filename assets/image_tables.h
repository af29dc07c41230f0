// The play images and the glyph tiles, cut once from their sheets at start-up.
#pragma once

#include <vector>

extern std::vector<int> SpriteTable;  // 8 handles from "vorn01.png"; index = object type
extern std::vector<int> GlyphTable;   // 96 tiles of 16x32 from "vorn02.png"

// The glyph sheet: kGlyphsPerRow tiles of kGlyphWidth x kGlyphHeight a row, top row first.
constexpr const char* kGlyphSheetFile = "vorn02.png";
constexpr int kGlyphWidth = 16;
constexpr int kGlyphHeight = 32;
constexpr int kGlyphsPerRow = 8;

// Load steps 1 and 2: 0, or -1 when the sheet cannot be loaded (nothing is cut then).
int LoadSpriteSheet();
int LoadGlyphSheet();

// Draws an image of the tables with transparency; a handle the table lacks draws nothing.
void DrawSprite(int index, int x, int y);
void DrawGlyph(int index, int x, int y);
