// The scrolling field: the ground strip, its movement, the enemies' launches and the terrain.
#include "play/field.h"

#include "assets/image_tables.h"
#include "kit/kit.h"
#include "play/craft.h"

namespace {

constexpr std::int32_t kGroundY = 336;      // the lowest ground row
constexpr std::int32_t kHighestWall = 128;  // no wall block above this
constexpr std::int32_t kNewColumnX = -8;    // just outside the left edge
constexpr std::int32_t kCullX = 648;        // objects further right are dropped
constexpr std::int32_t kTicksPerColumn = 8;

// The terrain generator's state lives for the whole run: a new round continues the flat run or
// the wall where the last round stopped. The countdown is set on the first choice of the run,
// which needs its own flag because 0 is also where every flat run ends.
std::int32_t columnCountdown = 0;
bool flatPhase = false;
bool countdownStarted = false;

}  // namespace

void RestartTerrain() {
    columnCountdown = 0;
    flatPhase = false;
    countdownStarted = false;
}

TerrainState TellTerrain() {
    return TerrainState{columnCountdown, flatPhase, countdownStarted};
}

void SeekTerrain(const TerrainState& state) {
    columnCountdown = state.columnCountdown;
    flatPhase = state.flatPhase;
    countdownStarted = state.countdownStarted;
}

void ResetField(FieldList& field) {
    field.objects.clear();
    for (std::int32_t x = 632; x >= kNewColumnX; x -= 8) {
        field.objects.push_back({GroundBlock, x, kGroundY});
    }
    field.tick = 0;
}

void TickField(FieldList& field) {
    if (field.player->state == Wrecked) {
        return;
    }
    // Only one missile a frame: once an enemy fires, the rest are not asked.
    bool launched = false;
    for (FieldObject& object : field.objects) {
        object.x += 1;
        if (object.type == GroundEnemy && !launched && RandomUpTo(400) == 0) {
            field.missiles->objects.push_back({Missile, object.x + 8, object.y - 8});
            launched = true;
        }
    }
    field.tick += 1;
    if (field.tick == kTicksPerColumn) {
        field.objects.remove_if([](const FieldObject& object) { return object.x > kCullX; });
        ChooseColumn(field);
        field.tick = 0;
    }
}

void DrawField(const FieldList& field) {
    for (const FieldObject& object : field.objects) {
        DrawSprite(object.type, object.x, object.y);
    }
}

void ChooseColumn(FieldList& field) {
    // The last object laid is always the surface block of the newest column.
    const std::int32_t surface = field.objects.back().y;
    if (!countdownStarted) {
        columnCountdown = RandomUpTo(8) + 2;
        countdownStarted = true;
    }
    if (flatPhase) {
        if (columnCountdown != 0) {
            // Enemies are likeliest on the first flat columns after a wall.
            const bool enemy = RandomUpTo(11 - columnCountdown) == 0;
            BuildColumn(field, surface, FlatColumn, 1, enemy);
            columnCountdown -= 1;
            return;
        }
        flatPhase = false;
        columnCountdown = RandomUpTo(5) + 5;
    }
    const std::int32_t kind = 2 * (RandomUpTo(9) % 2);
    const std::int32_t count = RandomUpTo(10) + 5;
    BuildColumn(field, surface, kind, count, false);
    flatPhase = true;
}

void BuildColumn(FieldList& field, std::int32_t surface, std::int32_t kind, std::int32_t count,
                 bool enemy) {
    ObjectList& objects = field.objects;
    // The floating block goes first so that the column's last block stays the surface.
    if (RandomUpTo(30) == 0) {
        const std::int32_t row = RandomUpTo(3);
        objects.push_back({FloatingBlock, kNewColumnX, (row + 3) * 16});
    }
    switch (kind) {
        case DescendingWall:
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t y = surface + 8 * i;
                if (y > kGroundY) {
                    break;
                }
                objects.push_back({GroundBlock, kNewColumnX, y});
            }
            break;
        case FlatColumn:
            if (enemy) {
                objects.push_back({GroundEnemy, kNewColumnX, surface - 8});
            }
            objects.push_back({GroundBlock, kNewColumnX, surface});
            break;
        case RisingWall:
            for (std::int32_t i = 0; i < count; ++i) {
                const std::int32_t y = surface - 8 * i;
                if (y < kHighestWall) {
                    break;
                }
                objects.push_back({GroundBlock, kNewColumnX, y});
            }
            break;
        default:
            break;
    }
}
