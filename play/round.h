// A round's frame and the frozen frame that follows its end, on the round's records.
#pragma once

#include "play/round_records.h"

// The start of a round, by CGame::Reset and by a replay: the craft as new, the initial strip, no
// missiles, score 0 (the high score stays), and the round sound when sounds are on.
void BeginRound(RoundRecords& round);

// Called once per frame by CGame::Play, with the frame's input bits. Draws the panel and the
// field, moves the field, the craft, the bomb and the missiles, and tests the craft and the bomb
// against the field. True in the frame the craft is wrecked, once the round sound has stopped;
// the caller then saves the scores as they stand after that frame's hits.
bool PlayRoundFrame(RoundRecords& round, int inputBits);

// Called once per frame by CGame::GameOver, before its start check: the ended round's scene
// standing still, the wreck where it fell, and the start prompt. Nothing moves or scores.
void DrawFrozenRound(RoundRecords& round);
