// The high-score file "vorn.dat": highScore then score, little-endian int32.
#pragma once

#include "save/score_pair.h"

// 0 with the file's first value in highScore, -1 when the file cannot be opened or read.
int ReadHighScore(int& highScore);
// Called at every round end. Replaces the file whole or leaves it as it was.
void WriteHighScore(const ScorePair& pair);
