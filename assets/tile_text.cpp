// The tile text of the title screen, the start prompt and the score panel, placed to the pixel.
#include "assets/tile_text.h"

#include <cstring>

#include "assets/image_tables.h"

namespace {

constexpr int kTileWidth = 16;
constexpr int kSpace = 0;
constexpr int kSeparator = 1;
constexpr int kMinus = 13;
constexpr int kFirstDigit = 3;
constexpr int kKeyCapS = 80;

// Sprite indices of the still scene.
constexpr int kCraft = 0;
constexpr int kGround = 2;
constexpr int kEnemy = 3;
constexpr int kMissile = 5;
constexpr int kBomb = 6;
constexpr int kFloating = 7;

int Letter(char c) {
    return kFirstLetterGlyph + (c - 'A');
}

// Capitals and spaces in the first style, one tile each, from x along y.
void DrawLine(const char* text, int x, int y) {
    for (const char* c = text; *c != '\0'; ++c, x += kTileWidth) {
        DrawGlyph(*c == ' ' ? kSpace : Letter(*c), x, y);
    }
}

// Five digits, the last five of the value. A negative value, which only a damaged high-score
// file brings, shows a minus and the last four digits of its size.
void DrawNumber(int value, int x) {
    constexpr int kY = 8;
    int divisor = 10000;
    for (int i = 0; i < 5; ++i, divisor /= 10, x += kTileWidth) {
        const int digit = value % (divisor * 10) / divisor;
        if (value < 0 && i == 0) {
            DrawGlyph(kMinus, x, kY);
        } else {
            DrawGlyph(kFirstDigit + (digit < 0 ? -digit : digit), x, kY);
        }
    }
}

}  // namespace

void DrawStartPrompt(int y) {
    DrawLine("START", 232, y);
    DrawGlyph(kSpace, 312, y);
    DrawGlyph(kKeyCapS, 328, y);
    DrawLine(" KEY", 344, y);
}

void DrawTitleScreen() {
    DrawLine("BRAKKA VORNATHRIX", 184, 64);
    DrawSprite(kCraft, 322, 144);
    DrawSprite(kBomb, 322, 184);
    DrawSprite(kBomb, 306, 200);
    DrawSprite(kBomb, 290, 216);
    DrawSprite(kFloating, 258, 160);
    DrawSprite(kFloating, 242, 168);
    for (int x = 196; x < 444; x += 8) {
        DrawSprite(kGround, x, 240);
    }
    for (int x = 236; x < 436; x += 40) {
        DrawSprite(kEnemy, x, 232);
    }
    DrawSprite(kMissile, 276, 192);
    DrawSprite(kMissile, 396, 176);
    DrawStartPrompt(kTitlePromptY);
}

void DrawScorePanel(const ScorePair& scores) {
    DrawGlyph(Letter('H'), 8, 8);
    DrawGlyph(Letter('I'), 24, 8);
    DrawGlyph(kSeparator, 40, 8);
    DrawNumber(scores.highScore, 56);
    DrawGlyph(Letter('S'), 182, 8);
    DrawGlyph(Letter('C'), 198, 8);
    DrawGlyph(kSeparator, 214, 8);
    DrawNumber(scores.score, 230);
}

void DrawNoticeLine(const char* text, int y) {
    constexpr int kScreenWidth = 640;
    const int width = static_cast<int>(std::strlen(text)) * kTileWidth;
    DrawLine(text, (kScreenWidth - width) / 2, y);
}
