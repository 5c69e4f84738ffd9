// The pseudo-random generator behind the caption colours.
#pragma once

#include <cstdint>

namespace console {

class RandomGenerator {
 public:
  // With an argument above 0: steps S = S * 134775813 + 1 (mod 2^32) and
  // gives (S >> 1) / 2^31 exactly, in [0, 1).
  double randomUnit(double argument);

  std::uint32_t state() const { return state_; }

 private:
  std::uint32_t state_ = 0xFFFFFFFFu;
  std::uint32_t last_ = 0x7FFFFFFFu;
};

}  // namespace console
