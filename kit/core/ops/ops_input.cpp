// The input operations: the held keys and the pad, read from the state the backend fills in.
#include <cstdint>

#include "kit/core/backend.h"
#include "kit/core/input.h"
#include "kit/core/kit_state.h"
#include "kit/kit.h"

int IsKeyDown(int keyCode) {
    if (kit::KitStarted()) {
        backend::WaitWhileInactive();
    }
    return kit::KeyDown(keyCode) ? 1 : 0;
}

int ReadPadInput(int selector) {
    if (kit::KitStarted()) {
        backend::WaitWhileInactive();
    }
    std::uint32_t bits = 0;
    if ((selector & 0xfff) == 1) {
        bits |= kit::PadBits(kit::Pad());
    }
    if ((selector & 0x1000) != 0) {
        bits |= kit::KeyboardBits();
    }
    return static_cast<int>(bits);
}
