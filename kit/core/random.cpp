// MT19937 with the seeding of its 1998 reference implementation.
#include "kit/core/random.h"

namespace kit {

void Mt19937::Seed(std::uint32_t seed) {
    // Each word takes the upper halves of two successive steps of the 69069 generator.
    std::uint32_t s = seed;
    for (std::uint32_t& word : state_) {
        word = s & 0xffff0000u;
        s = 69069u * s + 1u;
        word |= (s & 0xffff0000u) >> 16;
        s = 69069u * s + 1u;
    }
    // Marks the whole block as used, so the next draw or discard twists before it reads a word.
    index_ = kN;
    seed_ = seed;
    draws_ = 0;
}

void Mt19937::Twist() {
    constexpr int kM = 397;
    constexpr std::uint32_t kMatrix = 0x9908b0dfu;
    constexpr std::uint32_t kUpper = 0x80000000u;
    constexpr std::uint32_t kLower = 0x7fffffffu;
    // The words are renewed in place and in ascending order: from i = 227 on, (i + kM) % kN wraps
    // to words this pass has already replaced.
    for (int i = 0; i < kN; ++i) {
        const std::uint32_t y = (state_[i] & kUpper) | (state_[(i + 1) % kN] & kLower);
        state_[i] = state_[(i + kM) % kN] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index_ = 0;
}

void Mt19937::Discard(std::uint64_t count) {
    draws_ += count;
    while (count > 0) {
        if (index_ >= kN) {
            Twist();
        }
        // Stops at the block's end: from index_ 600, a count of 1000 goes in steps of 24, 624 and
        // 352.
        const auto step =
            static_cast<int>(count < static_cast<std::uint64_t>(kN - index_) ? count : kN - index_);
        index_ += step;
        count -= static_cast<std::uint64_t>(step);
    }
}

std::uint32_t Mt19937::Next() {
    if (index_ >= kN) {
        Twist();
    }
    ++draws_;
    std::uint32_t y = state_[index_++];
    // Tempering alters only the copy, never state_, so Discard can skip it.
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

Mt19937& Generator() {
    // Built on the first call with the default seed; all callers share one sequence.
    static Mt19937 generator;
    return generator;
}

}  // namespace kit
