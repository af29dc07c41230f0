// The enemy missiles: their flight, what stops them, and their drawing.
#include "play/missiles.h"

#include <cstdlib>

#include "assets/image_tables.h"
#include "assets/sound_table.h"
#include "play/collisions.h"
#include "play/craft.h"

namespace {

constexpr std::int32_t kFlightRight = 600;
constexpr std::int32_t kFlightTop = 48;

bool HitsFieldObject(const FieldList& field, const FieldObject& missile) {
    for (const FieldObject& object : field.objects) {
        if (TilesOverlap(object.x, object.y, missile.x, missile.y)) {
            return true;
        }
    }
    return false;
}

// The missile's top-right corner against the bomb's bottom-left corner, 2 pixels either way.
bool MeetsBomb(const PlayerCraft& craft, const FieldObject& missile) {
    return craft.bombActive == 1 && std::abs(missile.x - craft.bombX + 8) <= 2 &&
           std::abs(missile.y - craft.bombY - 8) <= 2;
}

}  // namespace

void TickMissiles(MissileList& missiles) {
    PlayerCraft& craft = *missiles.player;
    // Tested once: a missile that wrecks the craft does not stop the rest of this frame's walk.
    if (craft.state == Wrecked) {
        return;
    }
    ObjectList& objects = missiles.objects;
    for (auto it = objects.begin(); it != objects.end();) {
        FieldObject& missile = *it;
        missile.x += 2;
        missile.y -= 1;
        if (missile.x > kFlightRight || missile.y < kFlightTop) {
            it = objects.erase(it);
            continue;
        }
        // A field object shields the craft and the bomb behind it.
        if (HitsFieldObject(*missiles.field, missile)) {
            it = objects.erase(it);
            continue;
        }
        if (TouchesCraft(craft, missile.x, missile.y)) {
            it = objects.erase(it);
            if (soundEnabled) {
                PlaySoundEffect(CrashSound);
            }
            craft.state = Wrecked;
            continue;
        }
        if (MeetsBomb(craft, missile)) {
            it = objects.erase(it);
            craft.bombActive = 0;
            continue;
        }
        DrawSprite(missile.type, missile.x, missile.y);
        ++it;
    }
}
