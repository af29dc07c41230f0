// The SDL backend on a 16-bit X server, whose window surface is not the back screen's 32-bit
// format: the present converts every frame, and the window shows each back-screen colour cut to
// the server's own bits, at the whole-number scale with black bars. The window is read back
// through Xlib.
#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None, Bool) would take.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/core/screen.h"
#include "kit/kit.h"
#include "tests/support/fixtures.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

constexpr char kCaption[] = "Brakka 16-bit test";

// The window surface in the 16-bit server's own format (the test runs on a 16-bit screen of its
// own, 2048x1536, which leaves room right and below the centred window for it to grow to 1300x850
// in place: the server gives back only what lies on the screen).
class Display16 : public ::testing::Environment {
  public:
    void SetUp() override {
        // SDL's default draws a window surface through a 32-bit texture whatever the server;
        // without it the surface takes the server's own format.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        setenv("BRAKKA_PRESENT", "surface", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
};

const auto* const kDisplay = ::testing::AddGlobalTestEnvironment(new Display16);

// A request the server refuses, such as reading a window still smaller than asked, makes the
// read come back empty rather than end the test program.
int IgnoreXError(Display* /*display*/, XErrorEvent* /*error*/) {
    return 0;
}

// A back-screen colour as the server's 16-bit visual holds it: each channel cut to its bits.
unsigned long InVisual(std::uint32_t rgb, const Visual& visual) {
    const auto channel = [](std::uint32_t value, unsigned long mask) {
        int shift = 0;
        while (((mask >> shift) & 1u) == 0) {
            ++shift;
        }
        int bits = 0;
        while (((mask >> (shift + bits)) & 1u) != 0) {
            ++bits;
        }
        return static_cast<unsigned long>(value >> (8 - bits)) << shift;
    };
    return channel(rgb >> 16 & 0xffu, visual.red_mask) |
           channel(rgb >> 8 & 0xffu, visual.green_mask) | channel(rgb & 0xffu, visual.blue_mask);
}

class Present16 : public ::testing::Test {
  protected:
    void SetUp() override {
        x_ = XOpenDisplay(nullptr);
        ASSERT_NE(x_, nullptr);
        XSetErrorHandler(IgnoreXError);
        ASSERT_EQ(SetWindowCaption(kCaption), 0);
        ASSERT_EQ(SetScreenMode(640, 400, 32, 60), 0);
        ASSERT_EQ(InitKit(), 0);
        ASSERT_EQ(PumpMessages(), 0);
        ASSERT_EQ(SetDrawTarget(kBackScreen), 0);
        ASSERT_EQ(sdlhooks::PresentPath(), "surface");
        window_ = FindWindow();
        ASSERT_NE(window_, 0u) << "no window named " << kCaption;
        XWindowAttributes attributes;
        ASSERT_NE(XGetWindowAttributes(x_, window_, &attributes), 0);
        ASSERT_EQ(attributes.depth, 16) << "the window is not on the 16-bit visual";
        visual_ = *attributes.visual;
    }
    void TearDown() override {
        EndKit();
        if (x_ != nullptr) {
            XCloseDisplay(x_);
        }
    }

    Window FindWindow() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &count) != 0) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                char* name = nullptr;
                if (XFetchName(x_, children[i], &name) != 0 && name != nullptr) {
                    found = std::string(name) == kCaption ? children[i] : 0;
                    XFree(name);
                }
            }
            XFree(children);
        }
        return found;
    }

    // The client as the server shows it, 16-bit pixel values row by row; empty while the window
    // has another size.
    std::vector<unsigned long> Shown(int width, int height) {
        std::vector<unsigned long> pixels;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(x_, window_, &attributes) == 0 || attributes.width != width ||
            attributes.height != height) {
            return pixels;
        }
        XImage* image = XGetImage(x_, window_, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return pixels;
        }
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                pixels.push_back(XGetPixel(image, x, y));
            }
        }
        XDestroyImage(image);
        return pixels;
    }

    // Presents the back screen until the window shows `want` (width x height), for at most
    // 5 s (times the time scale); the count of pixels that differ at the last look, 0 once it
    // does.
    std::size_t PresentUntilShown(const std::vector<unsigned long>& want, int width, int height) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(fixtures::ScaledMilliseconds(5000));
        std::size_t differ = want.size();
        do {
            EXPECT_EQ(PumpMessages(), 0);
            EXPECT_EQ(PresentFrame(), 0);
            const std::vector<unsigned long> shown = Shown(width, height);
            differ = shown.size() == want.size() ? 0 : want.size();
            for (std::size_t i = 0; i < shown.size() && i < want.size(); ++i) {
                differ += shown[i] != want[i] ? 1 : 0;
            }
        } while (differ != 0 && std::chrono::steady_clock::now() < end);
        return differ;
    }

    Display* x_ = nullptr;
    Window window_ = 0;
    Visual visual_{};
};

// Every pixel a colour of its own, so that a channel in the wrong place or a row out of step
// shows; then a second frame with a band changed, which must be shown whole as well.
TEST_F(Present16, EachFrameShowsEveryPixelInTheServersBits) {
    std::vector<std::uint32_t>& back = kit::BackScreen().pixels;
    const auto draw = [&](std::uint32_t shift) {
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 640; ++x) {
                const auto r = static_cast<std::uint32_t>(x * 5 + y) & 0xffu;
                const auto g = static_cast<std::uint32_t>(y * 3 + x) & 0xffu;
                const auto b = static_cast<std::uint32_t>(x ^ y) & 0xffu;
                back[static_cast<std::size_t>(y * 640 + x)] =
                    (y >= 100 && y < 140 ? shift : 0u) ^ (r << 16 | g << 8 | b);
            }
        }
    };
    const auto expected = [&] {
        std::vector<unsigned long> want;
        for (std::uint32_t pixel : back) {
            want.push_back(InVisual(pixel, visual_));
        }
        return want;
    };
    draw(0);
    EXPECT_EQ(PresentUntilShown(expected(), 640, 400), 0u) << "pixels unlike the back screen";
    draw(0xffffffu);
    EXPECT_EQ(PresentUntilShown(expected(), 640, 400), 0u)
        << "pixels unlike the back screen after a band changed";
}

// A client of 1300x850 shows the picture at 2x from (10, 25), black all around.
TEST_F(Present16, ALargerClientShowsTheScaledPictureCentredOnBlack) {
    std::vector<std::uint32_t>& back = kit::BackScreen().pixels;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) {
            back[static_cast<std::size_t>(y * 640 + x)] =
                static_cast<std::uint32_t>((x * 7) & 0xff) << 16 | 0x8000u |
                static_cast<std::uint32_t>(y & 0xff);
        }
    }
    ASSERT_TRUE(sdlhooks::ResizeWindow(1300, 850));
    std::vector<unsigned long> want;
    for (int y = 0; y < 850; ++y) {
        for (int x = 0; x < 1300; ++x) {
            const bool inside = x >= 10 && x < 10 + 1280 && y >= 25 && y < 25 + 800;
            const std::uint32_t rgb =
                inside ? back[static_cast<std::size_t>((y - 25) / 2 * 640 + (x - 10) / 2)] : 0u;
            want.push_back(InVisual(rgb, visual_));
        }
    }
    EXPECT_EQ(PresentUntilShown(want, 1300, 850), 0u) << "pixels unlike the scaled picture";
}

}  // namespace

// The program's resources: none here, so the window has no icon.
const unsigned char* FindProgramResource(int /*id*/, std::size_t* size) {
    *size = 0;
    return nullptr;
}
