// The tile text and the still scene, checked as the sequence of images drawn and where.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "assets/image_tables.h"
#include "assets/tile_text.h"
#include "kit/core/ops/ops_image.h"
#include "kit/core/screen.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"

namespace {

// One drawn image: "G<glyph index>" or "S<sprite index>", and where.
struct Drawn {
    std::string image;
    int x, y;
    bool operator==(const Drawn& other) const {
        return image == other.image && x == other.x && y == other.y;
    }
};

// Filled by Record in the order of drawing. SetUp empties it once the sheets are loaded, and a
// test that draws several times empties it in between.
std::vector<Drawn> drawn;

// Turns the image handle back into its table index, so that expectations can name images by index.
// A handle in neither table is kept as "?", which makes an unexpected drawing fail the comparison
// and not vanish from it.
void Record(int handle, int x, int y) {
    for (std::size_t i = 0; i < GlyphTable.size(); ++i) {
        if (GlyphTable[i] == handle) {
            drawn.push_back({"G" + std::to_string(i), x, y});
            return;
        }
    }
    for (std::size_t i = 0; i < SpriteTable.size(); ++i) {
        if (SpriteTable[i] == handle) {
            drawn.push_back({"S" + std::to_string(i), x, y});
            return;
        }
    }
    drawn.push_back({"?", x, y});
}

// GoogleTest prints a failed comparison through this, for example G15@184,64.
std::ostream& operator<<(std::ostream& out, const Drawn& d) {
    return out << d.image << "@" << d.x << "," << d.y;
}

class TileTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::WriteStandInGameData();
        headless::Configure(headless::Options{});
        InitKit();
        SetDrawTarget(kBackScreen);
        // The tables are globals that outlive a test. Emptying them first makes the sizes checked
        // later count this test's images only.
        SpriteTable.clear();
        GlyphTable.clear();
        ASSERT_EQ(LoadSpriteSheet(), 0);
        ASSERT_EQ(LoadGlyphSheet(), 0);
        drawn.clear();
        // Set last, so that the list begins with what the test itself draws.
        kit::SetDrawObserver(Record);
    }
    void TearDown() override {
        // The observer goes before the kit ends, so nothing done while closing is recorded.
        kit::SetDrawObserver(nullptr);
        EndKit();
    }

    // The glyphs of a text line from x along y, as the glyph map gives them.
    static std::vector<Drawn> Line(const std::vector<int>& glyphs, int x, int y, int step = 16) {
        std::vector<Drawn> line;
        for (int g : glyphs) {
            line.push_back({"G" + std::to_string(g), x, y});
            x += step;
        }
        return line;
    }

    // As a member it exists before SetUp writes the files and is removed after TearDown has closed
    // the kit.
    fixtures::ScratchDir dir;
};

TEST_F(TileTextTest, TablesAreCutFromTheSheetsInTheirLayout) {
    ASSERT_EQ(SpriteTable.size(), 8u);
    ASSERT_EQ(GlyphTable.size(), 96u);
    ClearDrawTarget();
    DrawSprite(6, 0, 0);
    DrawGlyph(80, 100, 0);
    DrawGlyph(96, 200, 0);  // outside the table: nothing
    const auto& screen = kit::BackScreen().pixels;
    // The mask takes off the top byte of the colour, so only red, green and blue are compared.
    EXPECT_EQ(screen[0], fixtures::SpriteColour(6) & 0xffffff);
    // Pixels lie in rows of 640, so this is (7, 7), the far corner of the 8x8 sprite. With the
    // first pixel it shows that the image was cut and placed whole.
    EXPECT_EQ(screen[7 * 640 + 7], fixtures::SpriteColour(6) & 0xffffff);
    EXPECT_EQ(screen[8], 0u) << "the bomb is 8 wide";
    // The far corner of a 16x32 glyph drawn at x 100: column 115, row 31.
    EXPECT_EQ(screen[31 * 640 + 115], fixtures::GlyphColour(80) & 0xffffff);
    EXPECT_EQ(screen[200], 0u);
}

TEST_F(TileTextTest, TitleScreenDrawsItsTilesInOrder) {
    DrawTitleScreen();
    // BRAKKA VORNATHRIX, then the scene, then START [S] KEY at y 304.
    std::vector<Drawn> expected =
        Line({15, 31, 14, 24, 24, 14, 0, 35, 28, 31, 27, 14, 33, 21, 31, 22, 37}, 184, 64);
    expected.push_back({"S0", 322, 144});
    for (auto [x, y] : {std::pair{322, 184}, {306, 200}, {290, 216}}) {
        expected.push_back({"S6", x, y});
    }
    expected.push_back({"S7", 258, 160});
    expected.push_back({"S7", 242, 168});
    // 31 tiles, 8 apart, with the last at x 436.
    for (int x = 196; x <= 436; x += 8) {
        expected.push_back({"S2", x, 240});
    }
    for (int x : {236, 276, 316, 356, 396}) {
        expected.push_back({"S3", x, 232});
    }
    expected.push_back({"S5", 276, 192});
    expected.push_back({"S5", 396, 176});
    for (const Drawn& d : Line({32, 33, 14, 31, 33, 0, 80, 0, 24, 18, 38}, 232, 304)) {
        expected.push_back(d);
    }
    // The title is 17 glyphs, the prompt 11 and the scene 44: 1 + 3 + 2 + 31 + 5 + 2. Spaces are
    // drawn as glyph 0 and count too. The total comes first because a wrong count is easier to
    // read than two long lists.
    EXPECT_EQ(drawn.size(), 17u + 11u + 44u);
    EXPECT_EQ(drawn, expected);
}

TEST_F(TileTextTest, GameOverPromptIsTheSameLineLower) {
    // Only y differs from the title's prompt: 352 in place of 304.
    DrawStartPrompt(kGameOverPromptY);
    EXPECT_EQ(drawn, Line({32, 33, 14, 31, 33, 0, 80, 0, 24, 18, 38}, 232, 352));
}

TEST_F(TileTextTest, PanelShowsTheLastFiveDigitsOfEachValue) {
    // Digit d is glyph d + 3, so 1230, shown as 01230, becomes 3, 4, 5, 6, 3.
    const auto digits = [](std::vector<int> ds) {
        for (int& d : ds) {
            d += 3;
        }
        return ds;
    };
    struct Case {
        int value;
        std::vector<int> glyphs;
    } cases[] = {
        {0, digits({0, 0, 0, 0, 0})},
        {1230, digits({0, 1, 2, 3, 0})},
        {100000, digits({0, 0, 0, 0, 0})},
        {123456, digits({2, 3, 4, 5, 6})},
        {INT_MAX, digits({8, 3, 6, 4, 7})},
        // A damaged file's negative value: a minus sign, then the last four digits.
        {-10, {13, 3, 3, 4, 3}},
        {INT_MIN, {13, 6, 9, 7, 11}},
    };
    for (const Case& c : cases) {
        drawn.clear();
        // The same value goes into both halves, so one list of glyphs checks both places.
        DrawScorePanel(ScorePair{c.value, c.value});
        // Three glyphs of 16 from x 8 end at 56, where the first value starts. The second label
        // runs from 182 to 230 in the same way.
        std::vector<Drawn> expected = Line({21, 22, 1}, 8, 8);
        for (const Drawn& d : Line(c.glyphs, 56, 8)) {
            expected.push_back(d);
        }
        for (const Drawn& d : Line({32, 16, 1}, 182, 8)) {
            expected.push_back(d);
        }
        for (const Drawn& d : Line(c.glyphs, 230, 8)) {
            expected.push_back(d);
        }
        EXPECT_EQ(drawn, expected) << c.value;
    }
}

}  // namespace
