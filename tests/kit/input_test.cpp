// The default key map and the pad's bits.
#include <gtest/gtest.h>

#include "kit/core/input.h"
#include "kit/headless/headless.h"
#include "kit/kit.h"

namespace {

// Checks the bit set ReadPadInput gives for keys, stick, hat and buttons, with the devices' state
// set directly through the kit instead of by real hardware. Each test starts the kit on the
// headless backend and ends it afterwards. Key and pad state lasts from one read to the next, so
// the table tests release all keys or hand over a whole new pad before each case.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless::Configure(headless::Options{});
        InitKit();
    }
    void TearDown() override { EndKit(); }
};

TEST_F(InputTest, KeysGiveTheirBitsThroughTheDefaultMap) {
    struct Case {
        int scanCode;
        // Each direction has two scan codes that give the same bit, such as 0xD0 and 0x50 for 0x1.
        // The last row, 0x15, is a key without a bit.
        int bit;
    } cases[] = {{0xD0, 0x1},   {0x50, 0x1},    {0xCB, 0x2},    {0x4B, 0x2},   {0xCD, 0x4},
                 {0x4D, 0x4},   {0xC8, 0x8},    {0x48, 0x8},    {0x2C, 0x10},  {0x1F, 0x100},
                 {0x2D, 0x20},  {0x2E, 0x40},   {0x1E, 0x80},   {0x20, 0x200}, {0x10, 0x400},
                 {0x11, 0x800}, {0x01, 0x1000}, {0x39, 0x2000}, {0x15, 0}};
    for (const Case& c : cases) {
        // Without this the bits of the earlier cases' keys would be ORed into this one's.
        kit::ReleaseAllKeys();
        kit::SetKeyDown(c.scanCode, true);
        EXPECT_EQ(ReadPadInput(0x1001), c.bit) << std::hex << c.scanCode;
        EXPECT_EQ(ReadPadInput(0x0001), 0) << "the keyboard only with bit 0x1000";
        // Holds for 0x15 too: an unmapped key still reads as down, it just adds no pad bit.
        EXPECT_EQ(IsKeyDown(c.scanCode), 1);
        EXPECT_EQ(kit::MappedKey(c.scanCode), c.bit != 0) << std::hex << c.scanCode;
    }
    kit::ReleaseAllKeys();
    kit::SetKeyDown(0xC8, true);
    kit::SetKeyDown(0xD0, true);
    EXPECT_EQ(ReadPadInput(0x1001), 0x9) << "opposite directions are both set";
}

TEST_F(InputTest, StickNeedsHalfItsTravel) {
    struct Case {
        // 16384 is the first value that counts, in both directions. The bits are those of the
        // arrow keys: positive x gives 0x4 like 0xCD, positive y gives 0x1 like 0xD0.
        int x, y, bits;
    } cases[] = {{16383, 0, 0},
                 {16384, 0, 0x4},
                 {-16383, 0, 0},
                 {-16384, 0, 0x2},
                 {0, 16384, 0x1},
                 {0, -16384, 0x8},
                 {32767, -32768, 0x4 | 0x8},
                 {0, 0, 0}};
    for (const Case& c : cases) {
        kit::PadState pad;
        pad.connected = true;
        pad.axisX = c.x;
        pad.axisY = c.y;
        kit::SetPad(pad);
        EXPECT_EQ(ReadPadInput(0x1001), c.bits) << c.x << ", " << c.y;
    }
}

// Every backend names a recognised pad's buttons and the kit numbers them: A bombs, Start and the
// left shoulder start; a pad the platform does not know counts its buttons in its own order.
TEST_F(InputTest, PadButtonsGiveTheirBits) {
    using kit::NamedButton;
    struct Case {
        NamedButton button;
        // Start sets two bits, the shared start bit 0x100 and its own bit 11.
        int bits;
    } cases[] = {{NamedButton::kA, 0x10},
                 {NamedButton::kB, 0x20},
                 {NamedButton::kY, 0x80},
                 {NamedButton::kLeftShoulder, 0x100},
                 {NamedButton::kStart, 0x100 | (1 << 11)},
                 {NamedButton::kBack, 1 << 10},
                 {NamedButton::kRightStick, 1 << 13},
                 {NamedButton::kTouchpad, 1 << 20}};
    for (const Case& c : cases) {
        kit::PadState pad;
        pad.connected = true;
        kit::HoldNamedButton(&pad, c.button);
        kit::SetPad(pad);
        EXPECT_EQ(ReadPadInput(0x1001), c.bits) << "button " << static_cast<int>(c.button);
    }
    kit::PadState pad;
    pad.connected = true;
    // All five are held on one pad, so their bits add up. Index i gives bit i + 4: 0 gives 0x10, 4
    // gives 0x100 and 23 gives bit 27, the last one; 24 and 31 must add nothing.
    for (const int index : {0, 4, 23, 24, 31}) {
        kit::HoldButtonInOrder(&pad, index);
    }
    kit::SetPad(pad);
    EXPECT_EQ(ReadPadInput(0x1001), 0x10 | 0x100 | (1 << 27)) << "past the 24th button: none";
}

TEST_F(InputTest, ButtonsAndHatAndTheKeyboardAreOred) {
    kit::PadState pad;
    pad.connected = true;
    pad.buttons = 1u << 0 | 1u << 4 | 1u << 23;  // buttons 1, 5 and 24
    pad.hatLeft = true;
    kit::SetPad(pad);
    kit::SetKeyDown(0xC8, true);
    // From left to right: the three buttons, the hat's left and the up key.
    EXPECT_EQ(ReadPadInput(0x1001), 0x10 | 0x100 | (1 << 27) | 0x2 | 0x8);
    // The buttons and the hat stay set in the state, so only this flag can silence them; the 0x8
    // left over is the keyboard's.
    pad.connected = false;
    kit::SetPad(pad);
    EXPECT_EQ(ReadPadInput(0x1001), 0x8) << "a pad pulled out gives nothing";
}

}  // namespace
