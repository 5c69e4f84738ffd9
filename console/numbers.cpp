#include "console/numbers.h"

#include <cmath>
#include <limits>

namespace console {

void NumericFaults::record(ErrorCode code) {
  if (pendingFault == 0) pendingFault = static_cast<std::int16_t>(code);
}

namespace {

// The smallest magnitude that rounds to infinity in single precision: half an
// ulp above the largest float, where the tie goes to the even neighbour 2^128.
// Checked explicitly so that no out-of-range conversion is ever performed.
constexpr double kSingleOverflowEdge = 0x1.ffffffp127;  // 2^128 - 2^103

// One rounding, from whatever precision the value has.
template <typename Wide>
float roundToSingle(Wide value, NumericFaults& faults) {
  if (std::isfinite(value) && std::fabs(value) >= static_cast<Wide>(kSingleOverflowEdge)) {
    faults.record(ErrorCode::Overflow);
    return std::signbit(value) ? -std::numeric_limits<float>::infinity()
                               : std::numeric_limits<float>::infinity();
  }
  // Infinities and NaNs come from a fault already recorded where they arose.
  return static_cast<float>(value);
}

}  // namespace

float storeSingle(double value, NumericFaults& faults) { return roundToSingle(value, faults); }
float storeSingle(long double value, NumericFaults& faults) { return roundToSingle(value, faults); }

std::int16_t roundToInt(double value, NumericFaults& faults) {
  // Default rounding mode: nearest, ties to even.
  const double rounded = std::nearbyint(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) {  // NaN fails too
    faults.record(ErrorCode::Overflow);
    return 0;
  }
  return static_cast<std::int16_t>(rounded);
}

double floorValue(double value) { return std::floor(value); }
float floorValue(float value) { return std::floor(value); }

CountingLoop::CountingLoop(float start, float limit, float step)
    : counter_(start), limit_(limit), step_(step) {}

bool CountingLoop::test() const {
  // The sign bit decides the direction, so a step of -0 counts down.
  if (std::signbit(step_)) return counter_ >= limit_;
  return counter_ <= limit_;
}

void CountingLoop::advance(NumericFaults& faults) {
  counter_ = storeSingle(static_cast<double>(counter_) + static_cast<double>(step_), faults);
}

}  // namespace console
