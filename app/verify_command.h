// `--verify`: plays a replay with no window and says whether it proves its score.
#pragma once

#include <cstdio>

// The exit statuses: proved, played but not proved, not a replay this game can play.
constexpr int kVerifyProved = 0;
constexpr int kVerifyNotProved = 1;
constexpr int kVerifyRefused = 2;

// Checks the replay file at path, or with no path the kept record against the high score of
// vorn.dat, printing what it found to out.
int VerifyReplayCommand(const char* path, std::FILE* out);
