// Image loading, cutting and drawing onto the back screen.
#include <gtest/gtest.h>

#include "kit/core/screen.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"

namespace {

// Checks how PNG files become images and what drawing or cutting them leaves on the kit's 640x400
// back screen. Each test runs with the headless backend configured, the kit started and the back
// screen chosen as draw target. The tests write small PNG files, load them to get a handle, draw
// by that handle and then read the screen's pixels directly. Sheet colours carry alpha in the top
// byte, while the expected screen colours have zero there.
constexpr std::uint32_t kRed = 0xffff0000u;
// Has the same red, green and blue as kClear, so only the alpha byte tells the two apart.
constexpr std::uint32_t kBlackOpaque = 0xff000000u;
constexpr std::uint32_t kClear = 0x00000000u;
// Three different channel values, none of them zero, so a swapped channel or a wrongly drawn black
// pixel shows up.
constexpr std::uint32_t kBackground = 0x00204060u;

class DrawTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        headless::Configure(headless::Options{});
        ASSERT_EQ(InitKit(), 0);
        ASSERT_EQ(SetDrawTarget(kBackScreen), 0);
    }
    // UnloadableFilesGiveMinusOne has already ended the kit by itself, so EndKit must bear a
    // second call.
    void TearDown() override { EndKit(); }

    // Fills the back screen with a colour that transparency must keep.
    static void Paint(std::uint32_t colour) {
        auto& pixels = kit::BackScreen().pixels;
        std::fill(pixels.begin(), pixels.end(), colour);
    }
    // Rows are 640 pixels long and nothing is range-checked: x must stay in 0 to 639 and y in 0 to
    // 399.
    static std::uint32_t At(int x, int y) { return kit::BackScreen().pixels[y * 640 + x]; }

    // A 4x1 sheet: red, opaque black, clear, half-transparent white.
    int LoadStrip(fixtures::PngKind kind) {
        fixtures::WritePng("strip.png", 4, 1, {kRed, kBlackOpaque, kClear, 0x80ffffffu}, kind);
        return LoadImageFile("strip.png", 0);
    }

    // Built before SetUp and destroyed after TearDown, anew for each test.
    fixtures::ScratchDir dir;
};

TEST_F(DrawTest, SheetWithAlphaBlendsByAlphaAndDrawsOpaqueBlack) {
    for (auto kind : {fixtures::PngKind::Rgba, fixtures::PngKind::PaletteWithTrns}) {
        Paint(kBackground);
        const int strip = LoadStrip(kind);
        ASSERT_NE(strip, -1);
        ASSERT_EQ(DrawImage(10, 10, strip, 1), 0);
        EXPECT_EQ(At(10, 10), 0x00ff0000u);
        EXPECT_EQ(At(11, 10), 0x00000000u) << "opaque black is drawn";
        EXPECT_EQ(At(12, 10), kBackground) << "alpha 0 leaves the screen";
        // Red goes from 32 to 32 + (255 - 32) * 128 / 255 = 143.9, which must round to 144 (0x90);
        // cutting off the fraction would give 0x8f.
        EXPECT_EQ(At(13, 10), 0x0090a0b0u) << "128/255 of white over the background";
    }
}

TEST_F(DrawTest, SheetWithoutAlphaLeavesOutPureBlack) {
    Paint(kBackground);
    const int strip = LoadStrip(fixtures::PngKind::Rgb);
    ASSERT_NE(strip, -1);
    DrawImage(10, 10, strip, 1);
    EXPECT_EQ(At(10, 10), 0x00ff0000u);
    EXPECT_EQ(At(11, 10), kBackground) << "black is the transparent colour";
    // The clear pixel's colour is black too, so without its alpha it counts as transparent like
    // its neighbour.
    EXPECT_EQ(At(12, 10), kBackground);
    EXPECT_EQ(At(13, 10), 0x00ffffffu) << "without alpha every other colour is opaque";
}

TEST_F(DrawTest, ClipsAtEveryEdge) {
    std::vector<std::uint32_t> pixels(8 * 8, kRed);
    fixtures::WritePng("block.png", 8, 8, pixels, fixtures::PngKind::Rgba);
    const int block = LoadImageFile("block.png", 0);
    struct Case {
        // At (636, 396) 4 columns and 4 rows remain, so 16 pixels; at (0, 399) one row of 8.
        int x, y, visible;
    } cases[] = {{-4, -4, 16},
                 {-8, 0, 0},
                 {636, 396, 16},
                 {640, 0, 0},
                 {0, 399, 8},
                 {-2147483647, 0, 0},
                 {2147483600, 2147483600, 0}};
    for (const Case& c : cases) {
        Paint(0);
        EXPECT_EQ(DrawImage(c.x, c.y, block, 1), 0);
        const auto& screen = kit::BackScreen().pixels;
        // Counting over the whole screen also catches pixels that wrapped onto another row.
        EXPECT_EQ(std::count(screen.begin(), screen.end(), 0x00ff0000u), c.visible)
            << "at " << c.x << ", " << c.y;
    }
}

TEST_F(DrawTest, CutSharesTheSheetAndIsCutShortAtItsEdges) {
    // A 6x4 sheet whose pixel (x, y) has blue = 16 * y + x + 1.
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            // The 1 added keeps every sheet pixel, even (0, 0), different from the 0 that Paint
            // leaves.
            pixels.push_back(0xff000000u | static_cast<std::uint32_t>(16 * y + x + 1));
        }
    }
    fixtures::WritePng("sheet.png", 6, 4, pixels, fixtures::PngKind::Rgba);
    const int sheet = LoadImageFile("sheet.png", 0);
    const int cut = CutImage(4, 1, 8, 8, sheet);  // overhangs right and bottom: 2x3 remain
    ASSERT_NE(cut, -1);
    // Only 1x1 remains of it, since the cut is 2x3 and this starts at (1, 2); hence column 21
    // stays 0 below.
    const int cutOfCut = CutImage(1, 2, 4, 4, cut);  // its own pixel (1, 2) is the sheet's (5, 3)
    Paint(0);
    DrawImage(0, 0, cut, 1);
    DrawImage(20, 0, cutOfCut, 1);
    EXPECT_EQ(At(0, 0), 16u * 1 + 4 + 1);
    EXPECT_EQ(At(1, 2), 16u * 3 + 5 + 1);
    EXPECT_EQ(At(2, 0), 0u) << "cut short at the right edge";
    EXPECT_EQ(At(0, 3), 0u) << "cut short at the bottom edge";
    EXPECT_EQ(At(20, 0), 16u * 3 + 5 + 1);
    EXPECT_EQ(At(21, 0), 0u);
    EXPECT_NE(DrawImage(0, 0, sheet, 1), -1) << "the source stays valid";

    struct Case {
        // A size may overhang, but the start must lie inside the source: the cut is 2 wide, so x =
        // 2 is refused.
        int x, y, source;
    } invalid[] = {{-1, 0, sheet}, {0, -1, sheet}, {6, 0, sheet}, {0, 4, sheet},
                   {2, 0, cut},    {0, 0, -1},     {0, 0, 999}};
    for (const Case& c : invalid) {
        EXPECT_EQ(CutImage(c.x, c.y, 2, 2, c.source), -1) << c.x << ", " << c.y;
    }
    EXPECT_EQ(DrawImage(0, 0, -1, 1), -1);
}

TEST_F(DrawTest, UnloadableFilesGiveMinusOne) {
    fixtures::WriteBytes("text.png", {'h', 'e', 'l', 'l', 'o', '\n'});
    std::vector<std::uint32_t> pixels(4, kRed);
    fixtures::WritePng("good.png", 2, 2, pixels, fixtures::PngKind::Rgba);
    auto truncated = fixtures::ReadBytes("good.png");
    truncated.resize(truncated.size() / 2);
    fixtures::WriteBytes("truncated.png", truncated);
    fixtures::WriteBytes("empty.png", {});
    for (const char* name : {"missing.png", "text.png", "truncated.png", "empty.png"}) {
        EXPECT_EQ(LoadImageFile(name, 0), -1) << name;
    }
    EndKit();
    // good.png is a whole file, so the failure can only come from the ended kit.
    EXPECT_EQ(LoadImageFile("good.png", 0), -1) << "before InitKit";
}

TEST_F(DrawTest, ClearFillsTheTargetWithBlack) {
    Paint(kBackground);
    EXPECT_EQ(ClearDrawTarget(), 0);
    const auto& screen = kit::BackScreen().pixels;
    // Comparing with 0u demands that the top byte is cleared as well.
    EXPECT_EQ(std::count(screen.begin(), screen.end(), 0u), 640 * 400);
    EXPECT_EQ(SetDrawTarget(-3), -1);
}

}  // namespace
