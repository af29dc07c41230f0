// The back screen shown in a client area of any size: whole-number scale, centred, black bars.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "kit/core/changed_rows.h"
#include "kit/core/scale.h"

namespace {

TEST(FitWholeScale, LargestWholeScaleThatFitsCentred) {
    struct Case {
        int clientWidth, clientHeight;
        int scale, left, top;
    } cases[] = {
        {640, 400, 1, 0, 0},      {1280, 800, 2, 0, 0},      {1000, 700, 1, 180, 150},
        {2000, 1300, 3, 40, 50},  {1920, 1080, 2, 320, 140}, {1279, 800, 1, 319, 200},
        {1280, 799, 1, 320, 199}, {3840, 2160, 5, 320, 80},  {2561, 1601, 4, 0, 0},
        {500, 300, 1, -70, -50},
    };
    for (const Case& c : cases) {
        const kit::Placement p = kit::FitWholeScale(c.clientWidth, c.clientHeight, 640, 400);
        EXPECT_EQ(p.scale, c.scale) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.left, c.left) << c.clientWidth << "x" << c.clientHeight;
        EXPECT_EQ(p.top, c.top) << c.clientWidth << "x" << c.clientHeight;
    }
}

// A 3x2 picture of distinct colours drawn into clients of several sizes: each pixel must be the
// picture's pixel at (x - left) / scale, (y - top) / scale, or black off the picture.
TEST(DrawScaled, EveryClientPixelIsItsGamePixelOrBlack) {
    const std::vector<std::uint32_t> picture = {0x00ff0000, 0x0000ff00, 0x000000ff,
                                                0x00ffffff, 0x00123456, 0x00abcdef};
    struct Case {
        int clientWidth, clientHeight;
    } cases[] = {{3, 2}, {6, 4}, {7, 5}, {10, 9}, {2, 1}, {1, 7}, {13, 4}, {16, 10}, {25, 12}};
    for (const Case& c : cases) {
        const kit::Placement p = kit::FitWholeScale(c.clientWidth, c.clientHeight, 3, 2);
        const std::size_t pitch = static_cast<std::size_t>(c.clientWidth) + 3;  // a wider row
        std::vector<std::uint32_t> client(pitch * static_cast<std::size_t>(c.clientHeight),
                                          0xdeadbeefu);
        kit::DrawScaled(picture.data(), 3, 2, p, client.data(), pitch, c.clientWidth,
                        c.clientHeight);
        for (int y = 0; y < c.clientHeight; ++y) {
            for (int x = 0; x < static_cast<int>(pitch); ++x) {
                const std::uint32_t got = client[static_cast<std::size_t>(y) * pitch + x];
                if (x >= c.clientWidth) {
                    EXPECT_EQ(got, 0xdeadbeefu) << "past the row's end at " << x << ", " << y;
                    continue;
                }
                const int gx = x - p.left;
                const int gy = y - p.top;
                const bool on = gx >= 0 && gy >= 0 && gx < 3 * p.scale && gy < 2 * p.scale;
                const std::uint32_t want =
                    on ? picture[static_cast<std::size_t>(gy / p.scale * 3 + gx / p.scale)] : 0u;
                EXPECT_EQ(got, want)
                    << c.clientWidth << "x" << c.clientHeight << " at " << x << ", " << y;
            }
        }
    }
}

// Redrawing only a changed game row leaves the client as a whole redraw of the new picture would.
TEST(DrawScaledRows, RedrawnRowsMatchAWholeRedraw) {
    std::vector<std::uint32_t> picture = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // 3x3
    for (int scale : {1, 2, 3, 5}) {
        const int clientWidth = 3 * scale + 4;
        const int clientHeight = 3 * scale + 2;
        const kit::Placement p = kit::FitWholeScale(clientWidth, clientHeight, 3, 3);
        ASSERT_EQ(p.scale, scale);
        ASSERT_TRUE(kit::PictureInside(p, 3, 3, clientWidth, clientHeight));
        const auto pitch = static_cast<std::size_t>(clientWidth);
        std::vector<std::uint32_t> client(pitch * static_cast<std::size_t>(clientHeight));
        kit::DrawScaled(picture.data(), 3, 3, p, client.data(), pitch, clientWidth, clientHeight);
        std::vector<std::uint32_t> changed = picture;
        changed[3] = 40;  // the middle row
        changed[5] = 60;
        kit::DrawScaledRows(changed.data(), 3, p, client.data(), pitch, 1, 1);
        std::vector<std::uint32_t> whole(client.size());
        kit::DrawScaled(changed.data(), 3, 3, p, whole.data(), pitch, clientWidth, clientHeight);
        EXPECT_EQ(client, whole) << "scale " << scale;
    }
}

TEST(ChangedBandsTest, DrawsOnlyTheBandsThatChangedAndKeepsTheCopyInStep) {
    // A 2x6 picture whose rows 1-2 and 5 changed since the shown copy.
    std::vector<std::uint32_t> picture(12, 0x000000);
    std::vector<std::uint32_t> shown = picture;
    picture[2] = picture[5] = picture[10] = 0xffffff;
    std::vector<std::pair<int, int>> bands;
    const auto record = [&](int first, int rows) {
        bands.emplace_back(first, rows);
        return true;
    };
    EXPECT_TRUE(kit::DrawChangedBands(picture.data(), 2, 6, shown, record));
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{1, 2}, {5, 1}}));
    EXPECT_EQ(shown, picture);
    bands.clear();
    EXPECT_TRUE(kit::DrawChangedBands(picture.data(), 2, 6, shown, record));
    EXPECT_TRUE(bands.empty()) << "nothing changed, nothing drawn";

    // A copy that is not a whole picture asks for a whole redraw; a band that cannot be drawn
    // stops there, leaving the copy as the window still shows it.
    std::vector<std::uint32_t> none;
    EXPECT_FALSE(kit::DrawChangedBands(picture.data(), 2, 6, none, record));
    picture[0] = 0x123456;
    EXPECT_FALSE(
        kit::DrawChangedBands(picture.data(), 2, 6, shown, [](int, int) { return false; }));
    EXPECT_NE(shown[0], picture[0]);
}

}  // namespace
