// MT19937, seeded as its 1998 reference implementation does.
#pragma once

#include <cstdint>

namespace kit {

class Mt19937 {
  public:
    explicit Mt19937(std::uint32_t seed = 4357) { Seed(seed); }
    void Seed(std::uint32_t seed);
    std::uint32_t Next();

  private:
    static constexpr int kN = 624;
    std::uint32_t state_[kN];
    int index_ = kN;
};

// The kit's one generator.
Mt19937& Generator();

}  // namespace kit
