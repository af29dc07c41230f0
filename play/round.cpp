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

void BeginRound(RoundRecords& round) {
    round.craft = PlayerCraft{};
    ResetField(round.field);
    round.missiles.objects.clear();
    round.scores.score = 0;
    if (soundEnabled) {
        PlaySoundHandle(SoundTable.at(RoundSound), kLoopForever, 1);
    }
}

// The picture runs back to front: panel, field, craft, bomb, missiles. The field is drawn before
// it moves, so the tests below see it one pixel further on than the picture does.
bool PlayRoundFrame(RoundRecords& round, int inputBits) {
    DrawScorePanel(round.scores);
    DrawField(round.field);
    TickField(round.field);
    UpdateCraft(round.craft, inputBits);
    StepBomb(round.craft);
    TickMissiles(round.missiles);
    // A craft a missile has just wrecked is not tested again: one crash sound.
    if (round.craft.state == Flying) {
        CraftHitsField(round.field);
    }
    if (BombHitsField(round.field)) {
        round.craft.bombActive = 0;
    }
    if (round.craft.state != Wrecked) {
        return false;
    }
    StopSoundHandle(SoundTable.at(RoundSound));
    return true;
}

void DrawFrozenRound(RoundRecords& round) {
    DrawScorePanel(round.scores);
    DrawField(round.field);
    // With the craft wrecked these only draw the wreck; a bomb or missiles still in flight stay
    // in their records, unseen, until the next round clears them.
    UpdateCraft(round.craft);
    StepBomb(round.craft);
    TickMissiles(round.missiles);
    DrawStartPrompt(kGameOverPromptY);
}
