// Numbers: single-precision variables, double-precision expressions, the
// conversions the screen operations need, and the record of numeric faults.
#pragma once

#include <cstdint>

#include "console/run_time_error.h"

namespace console {

// A numeric fault waits here until the end of its statement; the first one
// recorded since the last check wins.
struct NumericFaults {
  std::int16_t pendingFault = 0;

  void record(ErrorCode code);
};

// Stores an expression's value into a single-precision variable: nearest,
// ties to even; a finite value beyond the single range records Overflow.
float storeSingle(double value, NumericFaults& faults);
// The same from a 64-bit significand (a data-list text's value), rounded
// once: going through a double first could move it onto a tie.
float storeSingle(long double value, NumericFaults& faults);

// Nearest integer, ties to even, in -32768..32767; otherwise (also infinite
// or NaN) records Overflow and gives 0.
std::int16_t roundToInt(double value, NumericFaults& faults);

// Greatest integral value not above the argument, in its own precision.
double floorValue(double value);
float floorValue(float value);

// A counting loop over a single-precision control variable: start, limit and
// step are fixed at entry; the test comes before every pass.
class CountingLoop {
 public:
  CountingLoop(float start, float limit, float step = 1.0f);

  // Whether the next pass runs.
  bool test() const;
  // After a pass: the step is added and the sum stored in single precision.
  void advance(NumericFaults& faults);
  float counter() const { return counter_; }

 private:
  float counter_;
  float limit_;
  float step_;
};

}  // namespace console
