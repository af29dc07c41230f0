// The window's size on a monitor of another scale: Windows' suggestion is taken unless the client
// would fall below the back screen's size, and the picture then stays at a whole-number scale.
#include <gtest/gtest.h>

#include "kit/core/scale.h"
#include "kit/win32/win32_dpi.h"

namespace {

constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

TEST(NewScale, SuggestedRectIsTakenWhereItHoldsTheBackScreen) {
    const SIZE smallest = win32kit::OuterSizeAt(640, 400, kStyle, 96);
    struct Case {
        RECT suggested;
        RECT expected;
    } cases[] = {
        // 100 % to 150 %: Windows suggests the window half as large again; taken as it is.
        {{100, 50, 100 + smallest.cx * 3 / 2, 50 + smallest.cy * 3 / 2},
         {100, 50, 100 + smallest.cx * 3 / 2, 50 + smallest.cy * 3 / 2}},
        // 150 % back to 100 % from the smallest window: two thirds would cut the picture, so the
        // window grows back to hold the back screen, from the same corner.
        {{-300, 20, -300 + smallest.cx * 2 / 3, 20 + smallest.cy * 2 / 3},
         {-300, 20, -300 + smallest.cx, 20 + smallest.cy}},
        // Too narrow only.
        {{0, 0, 10, 2000}, {0, 0, smallest.cx, 2000}},
    };
    for (const Case& c : cases) {
        const RECT r = win32kit::WindowForNewScale(c.suggested, smallest);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(NewScale, ClientAtEveryScaleHoldsTheWholePictureSharp) {
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        SCOPED_TRACE(dpi);
        const SIZE outer = win32kit::OuterSizeAt(640, 400, kStyle, dpi);
        // A frame around the client, never smaller than it.
        EXPECT_GT(outer.cx, 640);
        EXPECT_GT(outer.cy, 400);
        // Windows' own suggestion of one and a half times the smallest window, from 96 dpi.
        const RECT r =
            win32kit::WindowForNewScale(RECT{0, 0, outer.cx * 2 / 3, outer.cy * 2 / 3}, outer);
        const int clientWidth = (r.right - r.left) - (outer.cx - 640);
        const int clientHeight = (r.bottom - r.top) - (outer.cy - 400);
        const kit::Placement p = kit::FitWholeScale(clientWidth, clientHeight, 640, 400);
        EXPECT_GE(p.scale, 1);
        EXPECT_TRUE(kit::PictureInside(p, 640, 400, clientWidth, clientHeight));
    }
}

}  // namespace
