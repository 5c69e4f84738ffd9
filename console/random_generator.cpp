#include "console/random_generator.h"

namespace console {

double RandomGenerator::randomUnit(double argument) {
  if (argument > 0) {
    state_ = state_ * 134775813u + 1u;  // unsigned: wraps modulo 2^32
    last_ = state_ >> 1;
  }
  // An argument of 0 or below (or NaN) repeats the last result without
  // stepping; the card never passes one.
  return static_cast<double>(last_) / 2147483648.0;  // exact: 31 bits, power-of-two divisor
}

}  // namespace console
