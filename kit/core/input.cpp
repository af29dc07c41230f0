// Key state, pad state and the default key map that turns them into the game's bit set.
#include "kit/core/input.h"

#include <array>

namespace kit {
namespace {

std::array<bool, kScanCodes> keysDown{};
// Pumps so far, and for each key the pump at which its last press stops being seen: a press
// before or during pump n is seen through the frame that pump begins. 0 for none.
unsigned long long pumps = 0;
std::array<unsigned long long, kScanCodes> pressSeenUntil{};
PadState pad;

// Up to four scan codes per result bit; 0 ends a bit's list.
constexpr int kKeysPerBit = 4;
constexpr std::array<std::array<int, kKeysPerBit>, 32> kDefaultKeyMap = {{
    {0xD0, 0x50},  // 0x1 down: Down arrow, keypad 2
    {0xCB, 0x4B},  // 0x2 left: Left arrow, keypad 4
    {0xCD, 0x4D},  // 0x4 right: Right arrow, keypad 6
    {0xC8, 0x48},  // 0x8 up: Up arrow, keypad 8
    {0x2C},        // 0x10 Z: bomb
    {0x2D},        // 0x20 X
    {0x2E},        // 0x40 C
    {0x1E},        // 0x80 A
    {0x1F},        // 0x100 S: start
    {0x20},        // 0x200 D
    {0x10},        // 0x400 Q
    {0x11},        // 0x800 W
    {0x01},        // 0x1000 Escape
    {0x39},        // 0x2000 Space
}};

constexpr int kStartAlsoPresses = 5;

// A stick pushed less than half way reads as centred.
constexpr int kHalfTravel = 16384;

}  // namespace

void SetKeyDown(int scanCode, bool down) {
    if (scanCode > 0 && scanCode < kScanCodes) {
        const auto at = static_cast<std::size_t>(scanCode);
        if (down && !keysDown[at]) {
            pressSeenUntil[at] = pumps + 2;
        }
        keysDown[at] = down;
    }
}

bool KeyDown(int scanCode) {
    if (scanCode <= 0 || scanCode >= kScanCodes) {
        return false;
    }
    const auto at = static_cast<std::size_t>(scanCode);
    return keysDown[at] || pumps < pressSeenUntil[at];
}

void ReleaseAllKeys() {
    keysDown.fill(false);
    pressSeenUntil.fill(0);
}

void InputPumped() {
    ++pumps;
}

void SetPad(const PadState& state) {
    pad = state;
}
const PadState& Pad() {
    return pad;
}

void HoldNamedButton(PadState* state, NamedButton button) {
    HoldButtonInOrder(state, static_cast<int>(button) - 1);
    if (button == NamedButton::kStart) {
        HoldButtonInOrder(state, kStartAlsoPresses - 1);
    }
}

void HoldButtonInOrder(PadState* state, int index) {
    if (index >= 0 && index < kPadButtons) {
        state->buttons |= 1u << index;
    }
}

std::uint32_t PadBits(const PadState& state) {
    if (!state.connected) {
        return 0;
    }
    std::uint32_t bits = 0;
    if (state.axisY >= kHalfTravel || state.hatDown) {
        bits |= 0x1;
    }
    if (state.axisX <= -kHalfTravel || state.hatLeft) {
        bits |= 0x2;
    }
    if (state.axisX >= kHalfTravel || state.hatRight) {
        bits |= 0x4;
    }
    if (state.axisY <= -kHalfTravel || state.hatUp) {
        bits |= 0x8;
    }
    // Button n sets bit n + 3.
    bits |= (state.buttons & 0x00ffffffu) << 4;
    return bits;
}

std::uint32_t KeyboardBits() {
    std::uint32_t bits = 0;
    for (std::size_t bit = 0; bit < kDefaultKeyMap.size(); ++bit) {
        for (int key : kDefaultKeyMap[bit]) {
            if (key != 0 && KeyDown(key)) {
                bits |= 1u << bit;
                break;
            }
        }
    }
    return bits;
}

bool MappedKey(int scanCode) {
    for (const auto& keys : kDefaultKeyMap) {
        for (int key : keys) {
            if (key != 0 && key == scanCode) {
                return true;
            }
        }
    }
    return false;
}

int FirstKeyForBit(int bit) {
    if (bit < 0 || bit >= static_cast<int>(kDefaultKeyMap.size())) {
        return 0;
    }
    return kDefaultKeyMap[static_cast<std::size_t>(bit)][0];
}

}  // namespace kit
