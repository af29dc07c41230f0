// The terrain generator's few values, which carry from round to round and which a replay keeps
// as where its round began.
#pragma once

#include <cstdint>

struct TerrainState {
    std::int32_t columnCountdown = 0;  // 0..10
    bool flatPhase = false;
    bool countdownStarted = false;  // false until the run's first column choice
};
