// The 8x8 objects of the field and the ordered lists that own them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <list>

// An object's type is also the SpriteTable index that draws it.
enum ObjectType : std::int32_t {
    GroundBlock = 2,
    GroundEnemy = 3,
    WreckedEnemy = 4,
    Missile = 5,
    FloatingBlock = 7,
};

struct FieldObject {
    std::int32_t type;
    std::int32_t x;  // left edge
    std::int32_t y;  // top edge
};

// Two 8x8 tiles with top-left corners (ax, ay) and (bx, by) overlap: within 7 pixels on both axes.
inline bool TilesOverlap(std::int32_t ax, std::int32_t ay, std::int32_t bx, std::int32_t by) {
    return std::abs(ax - bx) < 8 && std::abs(ay - by) < 8;
}

// Insertion order is the order of drawing, of collision scans and of random draws. Objects are
// appended at the end and removed anywhere; erase() hands back the successor to walk on with.
using ObjectList = std::list<FieldObject>;

struct PlayerCraft;
struct MissileList;
struct ScorePair;

struct FieldList {
    ObjectList objects;
    std::int32_t tick = 0;  // frames moved since the last column, 0..7
    PlayerCraft* player = nullptr;
    MissileList* missiles = nullptr;
    ScorePair* scores = nullptr;
};

struct MissileList {
    ObjectList objects;  // all of type Missile
    PlayerCraft* player = nullptr;
    FieldList* field = nullptr;
};
