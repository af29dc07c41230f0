// The input state a backend fills in, and the key map that turns it into the game's bit set.
#pragma once

#include <cstdint>

namespace kit {

constexpr int kScanCodes = 256;  // DirectInput scan codes 0x00..0xFF

// Called by the backend as keys go down and up, by DirectInput scan code. A press stays down
// for the game until the pump after the one it came before or in, so that a press shorter than
// a frame, down and up between two frames, is still seen by exactly one frame.
void SetKeyDown(int scanCode, bool down);
bool KeyDown(int scanCode);
// No key held and no press waiting: the focus went, or the kit starts.
void ReleaseAllKeys();
// Called by PumpMessages once the backend has pumped: a frame begins.
void InputPumped();

// The first pad, as the backend last read it. Axes run -32768..32767 with 0 at centre.
struct PadState {
    bool connected = false;
    int axisX = 0;
    int axisY = 0;
    bool hatUp = false, hatDown = false, hatLeft = false, hatRight = false;
    std::uint32_t buttons = 0;  // bit n-1 for button n, n = 1..kPadButtons
};
constexpr int kPadButtons = 24;

// The buttons of a pad the platform recognises, by what they are on the usual twin-stick pad,
// each with its number: the numbering a DirectInput driver gives that pad, so A bombs.
enum class NamedButton {
    kA = 1,
    kB = 2,
    kX = 3,
    kY = 4,
    kLeftShoulder = 5,
    kRightShoulder = 6,
    kBack = 7,
    kStart = 8,
    kLeftStick = 9,  // the sticks' clicks
    kRightStick = 10,
    kGuide = 11,
    kMisc = 12,
    kPaddle1 = 13,
    kPaddle2 = 14,
    kPaddle3 = 15,
    kPaddle4 = 16,
    kTouchpad = 17,
};
// Called by the backend for each named button the pad holds. Start also presses button 5, so a
// pad without a usable left shoulder can start.
void HoldNamedButton(PadState* pad, NamedButton button);
// Called for a pad the platform does not recognise, for each button it holds by its index from
// 0: its buttons count in the order it reports them, those past kPadButtons ignored.
void HoldButtonInOrder(PadState* pad, int index);

void SetPad(const PadState& pad);
const PadState& Pad();

// The bits of a pad state: directions from the stick beyond half its travel or the d-pad,
// button n as 1 << (n + 3).
std::uint32_t PadBits(const PadState& pad);
// The bits of the held keys through the default key map.
std::uint32_t KeyboardBits();
// The first key of the default map for a bit (0..31), or 0 when the bit has none.
int FirstKeyForBit(int bit);
// True for a key the default map names: a key the game reads, which a browser page keeps from
// scrolling it.
bool MappedKey(int scanCode);

}  // namespace kit
