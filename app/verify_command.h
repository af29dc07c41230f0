// `--verify`: plays a replay with no window and says whether it proves its score.
#pragma once

#include <cstdio>
#include <string>

struct ReplayVerdict;

// The exit statuses: proved, played but not proved, not a replay this game can play.
constexpr int kVerifyProved = 0;
constexpr int kVerifyNotProved = 1;
constexpr int kVerifyRefused = 2;

// Checks the replay file at path, or with no path the kept record against the high score of
// vorn.dat, printing what it found to out.
int VerifyReplayCommand(const char* path, std::FILE* out);

// The words --verify says a replay is refused with (damaged, cut, of other rules: why is what
// decoding it found) and the words for one it played but could not prove; a board that plays
// records answers with the same.
std::string RefusedLine(const std::string& why);
std::string NotProvedLine(const ReplayVerdict& verdict);
