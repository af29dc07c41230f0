// The player's aircraft and its bomb: steering, release, the bomb's fall, and their drawing.
#include "play/craft.h"

#include "assets/image_tables.h"
#include "kit/kit.h"

namespace {

constexpr int kKeyboardAndFirstPad = 0x1001;
constexpr int kDownBit = 0x1;
constexpr int kLeftBit = 0x2;
constexpr int kRightBit = 0x4;
constexpr int kUpBit = 0x8;
constexpr int kBombBit = 0x10;

// The box the craft flies in. Right tests before its 2-pixel step, so x can end at 521.
constexpr std::int32_t kTop = 48;
constexpr std::int32_t kBottom = 312;
constexpr std::int32_t kLeft = 328;
constexpr std::int32_t kRight = 520;

// The bomb ends on reaching the top of the lowest ground row.
constexpr std::int32_t kBombFloor = 336;

}  // namespace

void UpdateCraft(PlayerCraft& craft) {
    UpdateCraft(craft, craft.state == Flying ? ReadPadInput(kKeyboardAndFirstPad) : 0);
}

void UpdateCraft(PlayerCraft& craft, int bits) {
    if (craft.state == Flying) {
        // Each direction sees the position the ones before it left.
        if ((bits & kUpBit) != 0 && craft.y > kTop) {
            craft.y -= 1;
        }
        if ((bits & kDownBit) != 0 && craft.y < kBottom) {
            craft.y += 1;
        }
        if ((bits & kLeftBit) != 0 && craft.x > kLeft) {
            craft.x -= 1;
        }
        if ((bits & kRightBit) != 0 && craft.x < kRight) {
            craft.x += 2;
        }
        // Held as a level: a new bomb goes on the first frame none is in flight.
        if ((bits & kBombBit) != 0 && craft.bombActive == 0) {
            craft.bombX = craft.x + 8;
            craft.bombY = craft.y + 32;
            craft.bombActive = 1;
        }
        DrawSprite(craft.frame, craft.x, craft.y);
    } else if (craft.state == Wrecked) {
        DrawSprite(craft.frame + 1, craft.x, craft.y);
    }
}

void StepBomb(PlayerCraft& craft) {
    // A wrecked craft's bomb stays where it was and is no longer drawn.
    if (craft.bombActive != 1 || craft.state != Flying) {
        return;
    }
    if (craft.bombY >= kBombFloor) {
        craft.bombActive = 0;
        return;
    }
    craft.bombX -= 1;
    craft.bombY += 1;
    DrawSprite(craft.bombTile, craft.bombX, craft.bombY);
}
