// The four sounds by index, and the switch that gates the sounds of a round.
#pragma once

#include <vector>

enum SoundIndex { ThemeSound = 0, RoundSound = 1, HitSound = 2, CrashSound = 3 };

extern std::vector<int> SoundTable;  // handles in load order
extern bool soundEnabled;

// Starts SoundTable[index] once from its beginning; callers test soundEnabled first.
int PlaySoundEffect(int index);
