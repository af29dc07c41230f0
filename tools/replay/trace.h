// The per-frame trace line of a replay.
#pragma once

#include <cstdint>
#include <string>

#include "app/game.h"
#include "kit/headless/headless.h"

// FNV-1a over the objects in list order, each as type, x, y in little-endian int32.
std::uint32_t HashObjects(const ObjectList& objects);

// "F S HI SC CX CY CST BA BX BY NF NM FH MH SND" for the frame that just ran; the sound
// calls are those from *soundCursor on, which then moves past them.
std::string TraceLine(long long frame, const CGame& game, std::size_t* soundCursor);
// The same line for a round watched from its replay: screen state 3 while it plays, 5 once it
// has ended.
std::string TraceLine(long long frame, const ReplayRound& round, std::size_t* soundCursor);

// The sound calls from *soundCursor on, which then moves past them, one a line as
// "FRAME start SOUND VOICE LOOP" or "FRAME stop SOUND", SOUND the place in the sound table and
// LOOP 1 for a looping start: the record a browser's sound log is held against.
std::string SoundLogLines(long long frame, std::size_t* soundCursor);

// The frame's field objects and missiles in list order, one a line with its kind named, for a
// reviewer to read beside a trace line that changed.
std::string DescribeObjects(long long frame, const CGame& game);
