// The high score and the score of the round, in the order the high-score file stores them.
#pragma once

#include <cstdint>

struct ScorePair {
    std::int32_t highScore = 0;
    std::int32_t score = 0;
};
