// A round's frame, step by step in the order a frame happens, and the frozen frame after it.
#include "play/round.h"

#include "assets/sound_table.h"
#include "assets/tile_text.h"
#include "kit/kit.h"
#include "play/collisions.h"
#include "play/field.h"
#include "play/missiles.h"

namespace {

constexpr int kLoopForever = 3;

}  // namespace

void BeginRound(PlayerCraft& craft, FieldList& field, MissileList& missiles, ScorePair& scores) {
    craft = PlayerCraft{};
    ResetField(field);
    missiles.objects.clear();
    scores.score = 0;
    if (soundEnabled) {
        PlaySoundHandle(SoundTable.at(RoundSound), kLoopForever, 1);
    }
}

// The picture runs back to front: panel, field, craft, bomb, missiles. The field is drawn before
// it moves, so the tests below see it one pixel further on than the picture does.
bool PlayRoundFrame(PlayerCraft& craft, FieldList& field, MissileList& missiles, ScorePair& scores,
                    int inputBits) {
    DrawScorePanel(scores);
    DrawField(field);
    TickField(field);
    UpdateCraft(craft, inputBits);
    StepBomb(craft);
    TickMissiles(missiles);
    // A craft a missile has just wrecked is not tested again: one crash sound.
    if (craft.state == Flying) {
        CraftHitsField(field);
    }
    if (BombHitsField(field)) {
        craft.bombActive = 0;
    }
    if (craft.state != Wrecked) {
        return false;
    }
    StopSoundHandle(SoundTable.at(RoundSound));
    return true;
}

void DrawFrozenRound(PlayerCraft& craft, FieldList& field, MissileList& missiles,
                     const ScorePair& scores) {
    DrawScorePanel(scores);
    DrawField(field);
    // With the craft wrecked these only draw the wreck; a bomb or missiles still in flight stay
    // in their records, unseen, until the next round clears them.
    UpdateCraft(craft);
    StepBomb(craft);
    TickMissiles(missiles);
    DrawStartPrompt(kGameOverPromptY);
}
