// MT19937, seeded as its 1998 reference implementation does.
#pragma once

#include <cstdint>

namespace kit {

class Mt19937 {
  public:
    explicit Mt19937(std::uint32_t seed = 4357) { Seed(seed); }
    void Seed(std::uint32_t seed);
    std::uint32_t Next();
    // Moves on as `count` draws would, without tempering what it passes.
    void Discard(std::uint64_t count);
    std::uint32_t SeedUsed() const { return seed_; }
    std::uint64_t DrawsSinceSeed() const { return draws_; }

  private:
    void Twist();

    static constexpr int kN = 624;
    std::uint32_t state_[kN];
    int index_ = kN;
    std::uint32_t seed_ = 0;
    std::uint64_t draws_ = 0;
};

// The kit's one generator.
Mt19937& Generator();

}  // namespace kit
