// The kit's generator: MT19937 with the 1998 seeding, and RandomUpTo's mapping.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "kit/core/random.h"
#include "kit/kit.h"

namespace {

// Pins seeding and mapping together with fixed draws, then checks the raw generator against the
// standard library's and the mapping's range by itself. The four draws share one stream, so their
// order matters.
TEST(RandomTest, SeedTenGivesTheTerrainsFirstDraws) {
    SeedRandom(10);
    EXPECT_EQ(RandomUpTo(8), 5);
    EXPECT_EQ(RandomUpTo(9), 4);
    EXPECT_EQ(RandomUpTo(10), 1);
    EXPECT_EQ(RandomUpTo(30), 13);
}

TEST(RandomTest, OutputsMatchTheStandardGeneratorFromTheSameState) {
    // The 1998 seeding's state words, loaded into the standard library's MT19937.
    const std::uint32_t seed = 10;
    std::uint32_t s = seed;
    std::ostringstream state;
    for (int i = 0; i < 624; ++i) {
        // Each word takes the upper halves of two successive steps: from seed 10, s is 10 and then
        // 690691 (0x000a8a03), giving 0x0000 and 0x000a, so the first word is 10.
        std::uint32_t word = s & 0xffff0000u;
        s = 69069u * s + 1u;
        word |= (s & 0xffff0000u) >> 16;
        s = 69069u * s + 1u;
        state << word << ' ';
    }
    std::mt19937 reference;
    std::istringstream(state.str()) >> reference;
    kit::Mt19937 generator(seed);
    // 10000 outputs use up the 624-word state 16 times, so its regeneration is compared too.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(generator.Next(), reference()) << "output " << i;
    }
}

TEST(RandomTest, RandomUpToStaysInRangeAndReachesBothEnds) {
    SeedRandom(12345);
    for (int n : {1, 2, 9, 30, 400}) {
        // Starting at the opposite ends means only real draws can bring these to 0 and n, both
        // inclusive.
        int lowest = n;
        int highest = 0;
        for (int i = 0; i < 20000; ++i) {
            const int value = RandomUpTo(n);
            ASSERT_GE(value, 0);
            ASSERT_LE(value, n);
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
        }
        EXPECT_EQ(lowest, 0) << n;
        EXPECT_EQ(highest, n) << n;
    }
}

}  // namespace
