// The round's tests of the craft and the bomb against the field, and the score of a hit.
#include "play/collisions.h"

#include <cstdlib>

#include "assets/sound_table.h"
#include "save/score_pair.h"

bool TouchesCraft(const PlayerCraft& craft, int ox, int oy) {
    return std::abs(ox - (craft.x + 20)) < 20 && std::abs(oy - (craft.y + 12)) < 20;
}

bool CraftHitsField(FieldList& field) {
    PlayerCraft& craft = *field.player;
    // Every kind of field object is an obstacle; the first one found wrecks the craft once.
    for (const FieldObject& object : field.objects) {
        if (TouchesCraft(craft, object.x, object.y)) {
            if (soundEnabled) {
                PlaySoundEffect(CrashSound);
            }
            craft.state = Wrecked;
            return true;
        }
    }
    return false;
}

bool BombHitsField(FieldList& field) {
    const PlayerCraft& craft = *field.player;
    if (craft.bombActive != 1) {
        return false;
    }
    for (FieldObject& object : field.objects) {
        if (TilesOverlap(object.x, object.y, craft.bombX, craft.bombY)) {
            // Anything stops the bomb; only a live enemy scores.
            if (object.type == GroundEnemy) {
                if (soundEnabled) {
                    PlaySoundEffect(HitSound);
                }
                object.type = WreckedEnemy;
                ScorePair& scores = *field.scores;
                scores.score += 10;
                if (scores.highScore < scores.score) {
                    scores.highScore = scores.score;
                }
            }
            return true;
        }
    }
    return false;
}
