// The player's aircraft and its one bomb.
#pragma once

#include <cstdint>

enum CraftState : std::int32_t { Flying = 1, Wrecked = 2 };

struct PlayerCraft {
    std::int32_t frame = 0;  // SpriteTable index of the flying image; the wreck is frame + 1
    std::int32_t x = 360;
    std::int32_t y = 200;
    std::int32_t state = Flying;
    std::int32_t bombTile = 6;
    std::int32_t bombX = 360;
    std::int32_t bombY = 200;
    std::int32_t bombActive = 0;
};

// Called once per frame by Play and GameOver: input, movement, bomb release, drawing. The
// input is read from the kit while the craft flies.
void UpdateCraft(PlayerCraft& craft);
// The same with the input bits given, as a round played from a replay has them.
void UpdateCraft(PlayerCraft& craft, int bits);
// Called once per frame right after UpdateCraft: the bomb's fall and its drawing.
void StepBomb(PlayerCraft& craft);
