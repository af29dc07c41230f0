// The SDL backend through the kit operations: window, keyboard, simulated pad and sound.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kit/core/input.h"
#include "kit/core/ops/ops_sound.h"
#include "kit/kit.h"
#include "tests/desktop/player/x_display.h"
#include "tests/support/fixtures.h"
#include "tests/support/game_harness.h"
#include "tests/support/sdl_hooks/sdl_test_hooks.h"

namespace {

// Puts the kit through real system paths and compares what comes out with worked-out values:
// pixels and window properties are read back from the X server, keys are sent with xdotool, pads
// are simulated through the SDL hooks, and sound is read from a raw file. The tests share one
// fixture whose Open starts the kit and whose teardown ends it and removes a scratch folder.
// Environment variables choose the present path and the audio driver, so derived fixtures set them
// before Open and clear them after the kit has ended. Input reaches the kit's state through
// PumpMessages, so a test causes an event, pumps, and only then reads keys or pad bits.
constexpr char kCaption[] = "Brakka window test";
constexpr int kIconResource = 7;
using harness::kPadAndKeyboard;

// A 2x2 icon with one half-transparent pixel.
const std::vector<std::uint8_t>& IconPng() {
    static const std::vector<std::uint8_t> bytes = [] {
        const std::uint8_t rgba[] = {255, 0, 0,   255, 0,   255, 0,   255,
                                     0,   0, 255, 255, 255, 255, 255, 128};
        png_image image;
        // The simplified libpng interface needs the struct zeroed before use, with the version set
        // before the first call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 2;
        image.height = 2;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With no buffer given this call only works out the size; the second call writes into a
        // vector of that size, and the resize afterwards trims it to the bytes really written.
        png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr);
        std::vector<std::uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, rgba, 0, nullptr);
        out.resize(size);
        return out;
    }();
    return bytes;
}

}  // namespace

// Stands outside the unnamed namespace so that other translation units can link to it. The bytes
// belong to the static vector in IconPng, so the pointer stays good for the rest of the run. For
// an unknown id the size is left untouched and only the null result counts.
const unsigned char* FindProgramResource(int id, std::size_t* size) {
    if (id != kIconResource) {
        return nullptr;
    }
    *size = IconPng().size();
    return IconPng().data();
}

namespace {

std::string Capture(const std::string& command) {
    return fixtures::CommandOutput(command);
}

struct XWindow {
    std::string id;
    int width = 0;
    int height = 0;
};

// The top-level window with this exact name, as the X server sees it.
bool FindXWindow(const std::string& name, XWindow* out) {
    // The name is put between single quotes for the shell, so it must not contain one itself. If
    // no window matches, the labels are missing from the output and the search below fails without
    // touching the result.
    const std::string info = Capture("xwininfo -name '" + name + "' 2>/dev/null");
    const std::size_t idAt = info.find("Window id: ");
    const std::size_t widthAt = info.find("Width: ");
    const std::size_t heightAt = info.find("Height: ");
    if (idAt == std::string::npos || widthAt == std::string::npos ||
        heightAt == std::string::npos) {
        return false;
    }
    // The offsets 11, 7 and 8 are the lengths of the labels "Window id: ", "Width: " and "Height:
    // ". The id runs to the next space and stays text, since xprop and xdotool take it in that
    // form.
    out->id = info.substr(idAt + 11, info.find(' ', idAt + 11) - (idAt + 11));
    out->width = std::atoi(info.c_str() + widthAt + 7);
    out->height = std::atoi(info.c_str() + heightAt + 8);
    return true;
}

// The window's content as the X server holds it, 0xRRGGBB per pixel.
std::vector<std::uint32_t> Screenshot(const XWindow& window) {
    return player::Screenshot(window.id);
}

// Rows are packed without padding (a stride of 0), so the vector must hold width * height * 3
// bytes. A failed ASSERT leaves only this helper; the calling test carries on and fails at its
// next step.
void WriteRgbPng(const std::string& path, int width, int height,
                 const std::vector<std::uint8_t>& rgb) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    ASSERT_NE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr), 0);
}

// Writes the low bytes first, as WAVE files need whatever the host's byte order. For example 22050
// is 0x5622, so four bytes come out as 0x22, 0x56, 0, 0.
void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A 16-bit mono WAVE file holding `frames` frames of one constant sample value.
void WriteConstantWave(const std::string& path, int rate, int frames, std::int16_t value) {
    const auto dataBytes = static_cast<std::uint32_t>(frames) * 2;
    std::vector<std::uint8_t> file;
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after itself: 4 bytes for WAVE, 24 for the fmt chunk and 8
    // for the data header make 36. With 1102 frames the data is 2204 bytes and this field is 2240.
    PutLe(file, 36 + dataBytes, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(file, 16, 4);
    PutLe(file, 1, 2);  // integer PCM
    PutLe(file, 1, 2);  // mono
    PutLe(file, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame, then bits per sample; all three follow from one
    // 16-bit channel, so 22050 Hz gives 44100, 2 and 16.
    PutLe(file, static_cast<std::uint32_t>(rate) * 2, 4);
    PutLe(file, 2, 2);
    PutLe(file, 16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    PutLe(file, dataBytes, 4);
    for (int i = 0; i < frames; ++i) {
        PutLe(file, static_cast<std::uint16_t>(value), 2);
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a caller loads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()),
               static_cast<std::streamsize>(file.size()));
}

class KitSdl : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test programs that run at the same time out of each
        // other's files.
        folder =
            std::filesystem::temp_directory_path() / ("kit_sdl_test." + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // Runs after a failed ASSERT too, and a second time in tests that have already ended the
        // kit themselves. It comes before the removal so that files the kit holds open, such as
        // the sound output, are closed first.
        EndKit();
        std::filesystem::remove_all(folder);
    }
    // The game's own start-up of the kit, with the test's caption and icon.
    void Open() {
        // Caption, icon and screen mode are set before InitKit, so the window test can expect them
        // on the window from the start. A failed ASSERT here returns from Open only, not from the
        // test.
        ASSERT_EQ(SetWindowCaption(kCaption), 0);
        ASSERT_EQ(SetWindowIconResource(kIconResource), 0);
        ASSERT_EQ(SetScreenMode(640, 400, 32, 60), 0);
        ASSERT_EQ(ChangeWindowMode(1), 0);
        ASSERT_EQ(InitKit(), 0);
        ASSERT_EQ(PumpMessages(), 0);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

// ---- Window and picture ------------------------------------------------------------------

class PresentPath : public KitSdl, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        KitSdl::SetUp();
        // Set before the test body calls Open; the teardown clears it only after the base class
        // has ended the kit, so one value holds for the kit's whole life and does not leak into
        // the next test.
        setenv("BRAKKA_PRESENT", GetParam(), 1);
    }
    void TearDown() override {
        KitSdl::TearDown();
        unsetenv("BRAKKA_PRESENT");
    }
};

TEST_P(PresentPath, WindowShowsCaptionIconAndTheBackScreen) {
    Open();
    XWindow window;
    ASSERT_TRUE(FindXWindow(kCaption, &window));
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 400);
    // The format string makes xprop print the property as a list of 32-bit numbers: width, height,
    // then one ARGB value per pixel. The half-transparent white pixel is 0x80FFFFFF, which is
    // 2164260863, so the check also covers the alpha channel and the channel order.
    const std::string icon =
        Capture("xprop -id " + window.id + " -f _NET_WM_ICON 32c ' = $0+' _NET_WM_ICON");
    EXPECT_NE(icon.find("= 2, 2, 4294901760, 4278255360, 4278190335, 2164260863"),
              std::string::npos)
        << icon;

    // A 32x16 image of four coloured quarters, once inside and once cut by the bottom right.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint32_t c =
                y < 8 ? (x < 16 ? 0xff0000u : 0x00ff00u) : (x < 16 ? 0x0000ffu : 0xffffffu);
            rgb.insert(rgb.end(),
                       {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c)});
        }
    }
    WriteRgbPng(Path("quarters.png"), 32, 16, rgb);
    const int image = LoadImageFile(Path("quarters.png").c_str(), 0);
    ASSERT_GE(image, 0);
    ASSERT_EQ(SetDrawTarget(kBackScreen), 0);
    // Each pass clears and redraws the same picture, so the screenshot must match whichever of the
    // three frames the window is showing.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(PumpMessages(), 0);
        ClearDrawTarget();
        ASSERT_EQ(DrawImage(100, 60, image, 0), 0);
        // Only 20 columns and 10 rows fit here, so the screen's last pixel (639, 399) is image
        // pixel (19, 9), in the white quarter, while (639, 397) is (19, 7), still green.
        ASSERT_EQ(DrawImage(620, 390, image, 0), 0);
        ASSERT_EQ(PresentFrame(), 0);
    }
    const std::vector<std::uint32_t> shown = Screenshot(window);
    ASSERT_EQ(shown.size(), 640u * 400u);
    struct Probe {
        int x, y;
        std::uint32_t rgb;
    };
    // The probes sit on the edges of the quarters and one pixel outside the picture. The image at
    // (100, 60) ends at (131, 75), so (132, 75) and (100, 76) must be black; an error of one pixel
    // in place or size shows up.
    const Probe probes[] = {
        {100, 60, 0xff0000},  {115, 67, 0xff0000},  {116, 60, 0x00ff00},  {131, 67, 0x00ff00},
        {100, 68, 0x0000ff},  {131, 75, 0xffffff},  {99, 60, 0x000000},   {132, 75, 0x000000},
        {100, 59, 0x000000},  {100, 76, 0x000000},  {0, 0, 0x000000},     {620, 390, 0xff0000},
        {639, 397, 0x00ff00}, {636, 399, 0xffffff}, {639, 399, 0xffffff}, {619, 399, 0x000000},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(shown[static_cast<std::size_t>(p.y * 640 + p.x)], p.rgb)
            << "at (" << p.x << ", " << p.y << ")";
    }

    ASSERT_EQ(SetWindowCaption("Brakka renamed"), 0);
    EXPECT_TRUE(FindXWindow("Brakka renamed", &window));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, PresentPath, ::testing::Values("surface", "vsync"));

TEST_F(KitSdl, NoDisplayFailsTheStartAndLeavesNothingBehind) {
    const char* ownDisplay = std::getenv("DISPLAY");
    ASSERT_NE(ownDisplay, nullptr);
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string display = ownDisplay;
    // Naming the driver keeps SDL from falling back to another one that would start without an X
    // server.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", ":9999", 1);
    // These are EXPECT and not ASSERT so that the lines restoring the environment run even when a
    // check fails; otherwise later tests would look for the wrong display.
    EXPECT_EQ(InitKit(), -1);
    EXPECT_EQ(PumpMessages(), -1);
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", display.c_str(), 1);
    // A normal start in the same process shows that the failed one left no state in the way.
    Open();
    EXPECT_EQ(PresentFrame(), 0);
}

TEST_F(KitSdl, ClosingTheWindowEndsPumpAndPresentForGood) {
    Open();
    ASSERT_EQ(PresentFrame(), 0);
    sdlhooks::PushWindowClose();
    EXPECT_EQ(PumpMessages(), -1);
    // The second pump has no new close event to read, so it passes only if the kit remembers that
    // the window was closed.
    EXPECT_EQ(PumpMessages(), -1);
    EXPECT_EQ(PresentFrame(), -1);
    EXPECT_EQ(EndKit(), 0);
}

// ---- Keyboard through the X server --------------------------------------------------------

void HoldKey(const char* keysym, bool down) {
    Capture(std::string("xdotool ") + (down ? "keydown " : "keyup ") + keysym);
    SleepMilliseconds(150);
}

TEST_F(KitSdl, HeldKeysReadAsTheirScanCodesAndMapBits) {
    Open();
    struct KeyCase {
        const char* keysym;
        int scanCode;
        int bits;
    };
    // An arrow and its keypad twin have different scan codes but share a pad bit: 0xD0 and 0x50
    // both give 0x1. The last rows expect bits of 0, keys that the game can read by scan code but
    // that count for nothing on the pad.
    const KeyCase cases[] = {
        {"Down", 0xD0, 0x1},     {"Left", 0xCB, 0x2},      {"Right", 0xCD, 0x4},
        {"Up", 0xC8, 0x8},       {"KP_Down", 0x50, 0x1},   {"KP_Left", 0x4B, 0x2},
        {"KP_Right", 0x4D, 0x4}, {"KP_Up", 0x48, 0x8},     {"z", 0x2C, 0x10},
        {"x", 0x2D, 0x20},       {"c", 0x2E, 0x40},        {"a", 0x1E, 0x80},
        {"s", 0x1F, 0x100},      {"d", 0x20, 0x200},       {"q", 0x10, 0x400},
        {"w", 0x11, 0x800},      {"Escape", 0x01, 0x1000}, {"space", 0x39, 0x2000},
        {"e", 0x12, 0},          {"1", 0x02, 0},           {"0", 0x0B, 0},
        {"Return", 0x1C, 0},
    };
    for (const KeyCase& k : cases) {
        HoldKey(k.keysym, true);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(IsKeyDown(k.scanCode), 1) << k.keysym;
        EXPECT_EQ(ReadPadInput(kPadAndKeyboard), k.bits) << k.keysym;
        // Letting go is checked as well, so a key that stays stuck fails under its own name and
        // does not add bits to the next case.
        HoldKey(k.keysym, false);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(IsKeyDown(k.scanCode), 0) << k.keysym;
        EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0) << k.keysym;
    }
}

// Alt+Enter and F11 switch full screen and back; neither reaches the game, while Return alone
// and Alt alone still do.
TEST_F(KitSdl, FullScreenKeysSwitchTheWindowAndNeverReachTheGame) {
    Open();
    ASSERT_FALSE(sdlhooks::WindowFullScreen());
    struct Switch {
        std::vector<const char*> keys;  // pressed in this order, let go in reverse
        std::vector<int> hidden;        // scan codes the game must not see while they are held
    };
    // Alt's own code is not among the hidden ones, because Alt does reach the game; only the
    // Return pressed with it is held back.
    const Switch switches[] = {{{"alt", "Return"}, {0x1C}}, {{"F11"}, {0x57}}};
    for (const Switch& s : switches) {
        // Each switch is used twice, into full screen and out again, so the next one starts from a
        // window.
        for (bool toFullScreen : {true, false}) {
            for (const char* key : s.keys) {
                HoldKey(key, true);
            }
            ASSERT_EQ(PumpMessages(), 0);
            for (int code : s.hidden) {
                EXPECT_EQ(IsKeyDown(code), 0) << s.keys.back();
            }
            EXPECT_EQ(sdlhooks::WindowFullScreen(), toFullScreen) << s.keys.back();
            // In reverse order Return comes up while Alt is still held, so the pair never leaves a
            // lone Return pressed.
            for (auto key = s.keys.rbegin(); key != s.keys.rend(); ++key) {
                HoldKey(*key, false);
            }
            ASSERT_EQ(PumpMessages(), 0);
            EXPECT_EQ(IsKeyDown(s.hidden.front()), 0) << s.keys.back() << " let go";
        }
    }
    int width = 0;
    int height = 0;
    sdlhooks::WindowPixelSize(&width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 400);
    // Return after Alt was let go is a key like any other.
    HoldKey("Return", true);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(IsKeyDown(0x1C), 1);
    HoldKey("Return", false);
    HoldKey("alt", true);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(IsKeyDown(0x38), 1);
    HoldKey("alt", false);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_FALSE(sdlhooks::WindowFullScreen());
}

// The X server's keyboard layout for the length of a test, back to US at its end.
class KeyboardLayout {
  public:
    // The destructor restores the layout even when an ASSERT leaves the test early, so later tests
    // get the US layout back. Copying is deleted because a copy's destructor would reset the
    // layout too soon.
    explicit KeyboardLayout(const char* layout) { Capture(std::string("setxkbmap ") + layout); }
    ~KeyboardLayout() { Capture("setxkbmap us"); }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;
};

// M switches the sound wherever the layout puts it; the keys of play stay where they are.
TEST_F(KitSdl, TheKeyLabelledMSwitchesTheSoundOnEveryLayout) {
    Open();
    ASSERT_FALSE(kit::SoundMuted());
    // The key toggles, and the state carries through the test: M on the US layout mutes, M on the
    // French one unmutes, and the keys after that must leave the sound on. 0x32 and 0x27 are the
    // places of those two M keys, and the game must see neither.
    HoldKey("m", true);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(kit::SoundMuted()) << "M on a US keyboard";
    EXPECT_EQ(IsKeyDown(0x32), 0);
    HoldKey("m", false);
    const KeyboardLayout french("fr");
    // A French M sits where a US keyboard has its semicolon.
    HoldKey("m", true);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_FALSE(kit::SoundMuted()) << "M on a French keyboard";
    EXPECT_EQ(IsKeyDown(0x27), 0);
    HoldKey("m", false);
    // Its comma sits where a US keyboard has M, its W where a US keyboard has Z.
    for (const char* keysym : {"comma", "w"}) {
        HoldKey(keysym, true);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_FALSE(kit::SoundMuted()) << keysym;
    }
    EXPECT_EQ(IsKeyDown(0x32), 1) << "the French comma reaches the game";
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0x10) << "the French W bombs";
    HoldKey("w", false);
    HoldKey("comma", false);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0);
}

// The pointer goes to the back screen's (x, y) wherever the scale and the bars put it, clamped
// to the back screen. (The test's screen is 1024x768: every pointer position stays on it.)
TEST_F(KitSdl, CursorPositionIsInTheBackScreensCoordinatesAtAnyScale) {
    Open();
    struct Case {
        int clientWidth, clientHeight;
        int x, y;          // asked for
        int wantX, wantY;  // in the client
    } cases[] = {
        {640, 400, 10, 20, 10, 20},    {1280, 800, 10, 20, 20, 40}, {1000, 700, 700, 500, 820, 550},
        {1000, 700, 10, 20, 190, 170}, {1000, 700, 0, 0, 180, 150},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(sdlhooks::ResizeWindow(c.clientWidth, c.clientHeight));
        ASSERT_EQ(SetCursorPosition(c.x, c.y), 0);
        int x = -1;
        int y = -1;
        // The resize and the pointer move take effect in the X server some time after the calls,
        // so the position is polled, for about half a second at most. Starting from -1, which no
        // case wants, ensures at least one look.
        for (int tries = 0; tries < 50 && (x != c.wantX || y != c.wantY); ++tries) {
            ASSERT_EQ(PumpMessages(), 0);
            sdlhooks::PointerInWindow(&x, &y);
            SleepMilliseconds(10);
        }
        EXPECT_EQ(x, c.wantX) << c.clientWidth << "x" << c.clientHeight << " at " << c.x;
        EXPECT_EQ(y, c.wantY) << c.clientWidth << "x" << c.clientHeight << " at " << c.y;
    }
}

TEST_F(KitSdl, InTheBackgroundPumpWaitsForTheFocusAndHeldKeysAreLetGo) {
    Open();
    XWindow window;
    ASSERT_TRUE(FindXWindow(kCaption, &window));
    HoldKey("s", true);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(IsKeyDown(0x1F), 1);

    // The focus goes to the root window; S comes up while the game is not listening.
    const std::string root = Capture("xwininfo -root | awk '/Window id/ {print $4}'");
    Capture("xdotool windowfocus " + root);
    // The window has no focus now, so it gets no event for this release; the kit has to let the
    // key go by itself.
    HoldKey("s", false);
    const std::string mark = Path("focus-given-back");
    // The focus comes back 0.5 s later, a fixed time on purpose: the pump must wait through it.
    ASSERT_EQ(std::system(("(sleep 0.5; touch " + mark + "; xdotool windowfocus " + window.id +
                           ") >/dev/null 2>&1 &")
                              .c_str()),
              0);
    EXPECT_EQ(PumpMessages(), 0);
    EXPECT_TRUE(std::filesystem::exists(mark));
    EXPECT_EQ(IsKeyDown(0x1F), 0);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0);
}

// ---- Pad ---------------------------------------------------------------------------------

enum class Control { kAxis, kButton, kHat };
// These bits describe only the test's hat positions and differ from the pad bits the kit reports:
// kUp is 1 here, but the kit answers 0x8 for up. Diagonals are sums, so up and left together are
// 5.
enum HatBits { kUp = 1, kDown = 2, kLeft = 4, kRight = 8 };

// One control, how it is set and the pad bits expected while it is held. For a button the value is
// only shown in messages, and for the hat the index is.
struct PadCase {
    Control control;
    int index;
    int value;
    int bits;
};

// Letting go means the rest position: axis at 0, button up, hat centred.
void Apply(const PadCase& c, bool held) {
    switch (c.control) {
        case Control::kAxis:
            sdlhooks::SetAxis(c.index, held ? c.value : 0);
            break;
        case Control::kButton:
            sdlhooks::SetButton(c.index, held);
            break;
        case Control::kHat:
            sdlhooks::SetHat(held && (c.value & kUp), held && (c.value & kDown),
                             held && (c.value & kLeft), held && (c.value & kRight));
            break;
    }
}

// Controls are tried one at a time and must read 0 again after release, so the bits seen belong to
// the control named in the message.
void ExpectPadCases(const std::vector<PadCase>& cases) {
    for (const PadCase& c : cases) {
        Apply(c, true);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(ReadPadInput(kPadAndKeyboard), c.bits)
            << "control " << static_cast<int>(c.control) << " index " << c.index << " value "
            << c.value;
        Apply(c, false);
        ASSERT_EQ(PumpMessages(), 0);
        EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0);
    }
}

TEST_F(KitSdl, JoystickPluggedInLaterGivesStickHatAndButtonBits) {
    Open();
    ASSERT_TRUE(sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick));
    // The axis pairs bracket the dead zone on both sides: 16000 gives nothing, 16500 gives a
    // direction. Button n answers with bit n + 4, so button 4 gives 1 << 8 = 0x100 and button 23
    // gives 1 << 27.
    ExpectPadCases({
        {Control::kAxis, 0, -16000, 0},
        {Control::kAxis, 0, -16500, 0x2},
        {Control::kAxis, 0, 16000, 0},
        {Control::kAxis, 0, 16500, 0x4},
        {Control::kAxis, 1, -16000, 0},
        {Control::kAxis, 1, -16500, 0x8},
        {Control::kAxis, 1, 16000, 0},
        {Control::kAxis, 1, 16500, 0x1},
        {Control::kButton, 0, 1, 0x10},
        {Control::kButton, 4, 1, 0x100},
        {Control::kButton, 23, 1, 1 << 27},
        {Control::kHat, 0, kUp, 0x8},
        {Control::kHat, 0, kDown, 0x1},
        {Control::kHat, 0, kLeft, 0x2},
        {Control::kHat, 0, kRight, 0x4},
        {Control::kHat, 0, kUp | kLeft, 0xA},
    });

    // Pulled out while a button is held: the pad reads as gone, the keyboard goes on.
    sdlhooks::SetButton(0, true);
    ASSERT_EQ(PumpMessages(), 0);
    ASSERT_EQ(ReadPadInput(kPadAndKeyboard), 0x10);
    sdlhooks::DetachPad();
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0);
    // Sets the key state directly, without the X server, so a pad that is gone is the only thing
    // that could disturb the reading.
    kit::SetKeyDown(0x1F, true);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0x100);
    kit::SetKeyDown(0x1F, false);

    // A pad plugged in again is taken again.
    ASSERT_TRUE(sdlhooks::AttachPad(sdlhooks::PadKind::kJoystick));
    // Button 4 is used because button 0 was held when the pad was pulled out; a leftover 0x10
    // would show up as a wrong value.
    sdlhooks::SetButton(4, true);
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0x100);
    sdlhooks::DetachPad();
}

TEST_F(KitSdl, ControllerButtonsBombWithAAndStartWithStartOrLeftShoulder) {
    Open();
    ASSERT_TRUE(sdlhooks::AttachPad(sdlhooks::PadKind::kController));
    using sdlhooks::ControllerAxis;
    using sdlhooks::ControllerButton;
    // Start sets two bits at once, 0x100 and 0x800. The right stick must give nothing even at full
    // tilt, while the left one has the same dead zone as a joystick.
    ExpectPadCases({
        {Control::kButton, ControllerButton("a"), 1, 0x10},
        {Control::kButton, ControllerButton("b"), 1, 0x20},
        {Control::kButton, ControllerButton("leftshoulder"), 1, 0x100},
        {Control::kButton, ControllerButton("start"), 1, 0x100 | 0x800},
        {Control::kButton, ControllerButton("dpup"), 1, 0x8},
        {Control::kButton, ControllerButton("dpdown"), 1, 0x1},
        {Control::kButton, ControllerButton("dpleft"), 1, 0x2},
        {Control::kButton, ControllerButton("dpright"), 1, 0x4},
        {Control::kAxis, ControllerAxis("leftx"), 16000, 0},
        {Control::kAxis, ControllerAxis("leftx"), -16500, 0x2},
        {Control::kAxis, ControllerAxis("lefty"), 16500, 0x1},
        {Control::kAxis, ControllerAxis("rightx"), 32767, 0},
    });
    sdlhooks::DetachPad();
    ASSERT_EQ(PumpMessages(), 0);
    EXPECT_EQ(ReadPadInput(kPadAndKeyboard), 0);
}

// ---- Sound -------------------------------------------------------------------------------

class DiskSound : public KitSdl {
  protected:
    // The base class goes first because Path needs the folder. SDL's disk driver then writes the
    // mixed sound to a file in place of playing it, and both variables must be in place before
    // Open starts the audio.
    void SetUp() override {
        KitSdl::SetUp();
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Path("mixed.raw").c_str(), 1);
    }
    void TearDown() override {
        KitSdl::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // Frames of the mixed output (22050 Hz stereo) that carry the test tone, after EndKit.
    struct Heard {
        std::size_t toneFrames = 0;
        std::size_t silentTail = 0;  // frames of silence at the end
    };
    Heard Listen() {
        // Ending the kit closes the output file, so everything mixed is on disk before it is read.
        // No more sound can be played in the test after this.
        EndKit();
        std::ifstream in(Path("mixed.raw"), std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
        std::vector<std::int16_t> samples(raw.size() / 2);
        std::memcpy(samples.data(), raw.data(), samples.size() * 2);
        Heard heard;
        for (std::size_t f = 0; f + 1 < samples.size(); f += 2) {
            // Both channels must lie within 1500 of the tone, which leaves room for small changes
            // from conversion and mixing and still tells it from silence.
            const bool tone =
                std::abs(samples[f] - kTone) < 1500 && std::abs(samples[f + 1] - kTone) < 1500;
            heard.toneFrames += tone ? 1 : 0;
            // Any frame that is not silent sets the count back to 0, so what remains at the end is
            // the length of the last silence only.
            heard.silentTail = samples[f] == 0 && samples[f + 1] == 0 ? heard.silentTail + 1 : 0;
        }
        return heard;
    }
    // Waits until the disk driver has written that many more milliseconds of sound since
    // `from` bytes: it writes at the sound's own pace, which a busy machine slows.
    void WaitForSound(long long from, int ms) {
        // Time is measured in bytes written: 400 ms is 88200 * 400 / 1000 = 35280 bytes past the
        // starting size.
        ASSERT_TRUE(fixtures::WaitForFileSize(Path("mixed.raw"), from + kOutputBytes * ms / 1000,
                                              10000 + ms))
            << ms << " ms of sound not written";
    }
    long long Written() { return fixtures::FileSize(Path("mixed.raw")); }
    static constexpr std::int16_t kTone = 12000;
    static constexpr int kOutputRate = 22050;
    static constexpr long long kOutputBytes = kOutputRate * 2 * 2;  // a second, stereo 16-bit
};

// 50 ms of tone in mono, so the kit must convert it to the device's stereo.
TEST_F(DiskSound, OnceModePlaysTheSoundOneTime) {
    Open();
    WriteConstantWave(Path("tone.wav"), 22050, 1102, kTone);
    const int sound = LoadSoundFile(Path("tone.wav").c_str(), 3, -1);
    ASSERT_GE(sound, 0);
    const long long start = Written();
    EXPECT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    WaitForSound(start, 400);
    const Heard heard = Listen();
    // One pass is 1102 frames, between the limits of 882 and 1323; a second pass would give about
    // 2204 and fail. The silent tail must exceed 2205 frames, a tenth of a second.
    EXPECT_GT(heard.toneFrames, kOutputRate * 40u / 1000);
    EXPECT_LT(heard.toneFrames, kOutputRate * 60u / 1000);
    EXPECT_GT(heard.silentTail, kOutputRate / 10u);
}

TEST_F(DiskSound, LoopModePlaysUntilStopped) {
    Open();
    WriteConstantWave(Path("tone.wav"), 22050, 1102, kTone);
    const int sound = LoadSoundFile(Path("tone.wav").c_str(), 3, -1);
    ASSERT_GE(sound, 0);
    const long long start = Written();
    EXPECT_EQ(PlaySoundHandle(sound, 3, 1), 0);
    WaitForSound(start, 500);
    // Measured just before the stop, so the next wait covers only sound written from here on and
    // leaves room for the silence checked at the end.
    const long long stop = Written();
    EXPECT_EQ(StopSoundHandle(sound), 0);
    WaitForSound(stop, 400);
    const Heard heard = Listen();
    // Well over three passes of the 50 ms sound, then silence.
    EXPECT_GT(heard.toneFrames, kOutputRate * 200u / 1000);
    EXPECT_GT(heard.silentTail, kOutputRate / 10u);
}

// Without a driver named, a machine with no sound card still runs the sound calls, silently.
TEST_F(KitSdl, SoundCallsWorkOnTheDefaultOrSilentDriver) {
    unsetenv("SDL_AUDIODRIVER");
    Open();
    WriteConstantWave(Path("tone.wav"), 22050, 1102, 1000);
    const int sound = LoadSoundFile(Path("tone.wav").c_str(), 3, -1);
    ASSERT_GE(sound, 0);
    EXPECT_EQ(PlaySoundHandle(sound, 3, 1), 0);
    // Playing once while the same sound is still looping must be accepted as well, and one stop
    // call afterwards must succeed.
    EXPECT_EQ(PlaySoundHandle(sound, 1, 1), 0);
    EXPECT_EQ(StopSoundHandle(sound), 0);
    EXPECT_EQ(LoadSoundFile(Path("missing.wav").c_str(), 3, -1), -1);
}

}  // namespace
