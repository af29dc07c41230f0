// The random operations, on the kit's one MT19937.
#include <cstdint>

#include "kit/core/random.h"
#include "kit/kit.h"

int SeedRandom(int seed) {
    kit::Generator().Seed(static_cast<std::uint32_t>(seed));
    return 0;
}

int RandomUpTo(int n) {
    // Widened before the 1 is added, so n = -1 gives 2^32 instead of wrapping to 0.
    const std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::uint32_t>(n)) + 1u;
    // Scales a 32-bit draw to 0..n inclusive: n = 9 with draw 0x80000000 gives 5.
    return static_cast<int>((kit::Generator().Next() * range) >> 32);
}

int TellRandom(unsigned* seed, unsigned long long* draws) {
    *seed = kit::Generator().SeedUsed();
    *draws = kit::Generator().DrawsSinceSeed();
    return 0;
}

int SeekRandom(unsigned seed, unsigned long long draws) {
    kit::Generator().Seed(seed);
    // Counted from the fresh seed, as TellRandom reports draws.
    kit::Generator().Discard(draws);
    return 0;
}
