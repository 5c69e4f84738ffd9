// Numbers: storing, rounding, floor, counting loops, and the random generator.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "console/numbers.h"
#include "console/random_generator.h"
#include "valgrind.h"

namespace {

using console::CountingLoop;
using console::ErrorCode;
using console::NumericFaults;
using console::RandomGenerator;

// pendingFault is compared as a plain number, with 0 for no fault, so the enum value has to be
// converted first.
constexpr std::int16_t code(ErrorCode c) { return static_cast<std::int16_t>(c); }
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericFaultsTest, FirstFaultWins) {
  NumericFaults faults;
  EXPECT_EQ(faults.pendingFault, 0);
  faults.record(ErrorCode::DivisionByZero);
  faults.record(ErrorCode::Overflow);
  EXPECT_EQ(faults.pendingFault, code(ErrorCode::DivisionByZero));
  faults.pendingFault = 0;  // what the end-of-statement check does
  faults.record(ErrorCode::Overflow);
  EXPECT_EQ(faults.pendingFault, code(ErrorCode::Overflow));
}

TEST(RoundToIntTest, NearestWithTiesToEven) {
  struct Case { double in; std::int16_t out; };
  // 0.49999999999999994 is the largest double below one half: adding 0.5 and taking the floor
  // would wrongly give 1, since the sum itself rounds to 1.0. -32768.5 is a tie that goes to the
  // even -32768 and so is still in range.
  const Case cases[] = {
      {7.5, 8},   {6.5, 6},    {0.5, 0},         {1.5, 2},          {-0.5, 0},
      {-1.5, -2}, {2.5, 2},    {3.5, 4},         {-2.5, -2},        {0.49999999999999994, 0},
      {219.0, 219}, {32767.4, 32767}, {-32768.0, -32768}, {-32768.5, -32768}, {32766.5, 32766},
  };
  for (const Case& c : cases) {
    NumericFaults faults;
    EXPECT_EQ(console::roundToInt(c.in, faults), c.out) << c.in;
    EXPECT_EQ(faults.pendingFault, 0) << c.in;
  }
}

TEST(RoundToIntTest, OutOfRangeRecordsOverflowAndGivesZero) {
  // The range is checked on the rounded value: 32767.5 is a tie that goes to the even 32768, one
  // too many, and -32768.50000000001 lies just past its tie and goes to -32769. Infinities and NaN
  // count as out of range too.
  for (double in : {32767.5, -32769.0, -32768.50000000001, 1e10, kInf, -kInf, kNaN}) {
    NumericFaults faults;
    EXPECT_EQ(console::roundToInt(in, faults), 0) << in;
    EXPECT_EQ(faults.pendingFault, code(ErrorCode::Overflow)) << in;
  }
  // An overflow met while another fault is pending must not replace it.
  NumericFaults earlier;
  earlier.record(ErrorCode::IllegalFunctionCall);
  console::roundToInt(1e6, earlier);
  EXPECT_EQ(earlier.pendingFault, code(ErrorCode::IllegalFunctionCall));
}

TEST(StoreSingleTest, RoundsToNearestEven) {
  NumericFaults faults;
  EXPECT_EQ(console::storeSingle(0.1, faults), 0.1f);
  EXPECT_EQ(console::storeSingle(1.0 + std::ldexp(1.0, -24), faults), 1.0f);  // tie, even below
  EXPECT_EQ(console::storeSingle(1.0 + 3 * std::ldexp(1.0, -24), faults),
            1.0f + std::ldexp(1.0f, -22));  // tie, even above
  EXPECT_EQ(console::storeSingle(FLT_MAX, faults), FLT_MAX);
  // Just below the tie at the top still rounds down to the largest float.
  EXPECT_EQ(console::storeSingle(std::nextafter(0x1.ffffffp127, 0.0), faults), FLT_MAX);
  // Underflow is no fault: gradual, then to zero.
  EXPECT_EQ(console::storeSingle(1e-40, faults), 1e-40f);
  // The smallest float above zero is 2^-149, about 1.4e-45. 1e-50 is far below half of that and
  // becomes zero, while 1e-40 above is still held as a subnormal.
  EXPECT_EQ(console::storeSingle(1e-50, faults), 0.0f);
  EXPECT_EQ(faults.pendingFault, 0);
}

TEST(StoreSingleTest, BeyondSingleRangeRecordsOverflow) {
  // The first value lies exactly halfway between FLT_MAX and 2^128. The tie goes to the even side,
  // which is 2^128, so it is the smallest magnitude that overflows; the infinity keeps the sign of
  // the input.
  for (double in : {0x1.ffffffp127, 3.5e38, 1e300, DBL_MAX}) {
    NumericFaults up;
    EXPECT_EQ(console::storeSingle(in, up), std::numeric_limits<float>::infinity()) << in;
    EXPECT_EQ(up.pendingFault, code(ErrorCode::Overflow)) << in;
    NumericFaults down;
    EXPECT_EQ(console::storeSingle(-in, down), -std::numeric_limits<float>::infinity()) << in;
    EXPECT_EQ(down.pendingFault, code(ErrorCode::Overflow)) << in;
  }
}

// From a 64-bit significand the rounding is one step: a value a trace off a
// tie or the overflow threshold, which a double could not hold, keeps its side.
TEST(StoreSingleTest, ExtendedValuesRoundOnce) {
  SKIP_UNDER_VALGRIND("needs long double arithmetic with its 64-bit significand");
  NumericFaults faults;
  const long double tie = 1.0L + std::ldexp(1.0L, -24);
  EXPECT_EQ(console::storeSingle(tie, faults), 1.0f);
  // Near 1 a double has steps of 2^-52, so going through one would lose the 2^-60 and leave the
  // bare tie, which rounds down to 1 instead of up to 1 + 2^-23.
  EXPECT_EQ(console::storeSingle(tie + std::ldexp(1.0L, -60), faults), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(console::storeSingle(tie - std::ldexp(1.0L, -60), faults), 1.0f);
  // The same halfway point as 0x1.ffffffp127. Just below 2^128 the 64-bit significand has steps of
  // 2^64 and can hold the 2^70 taken off; a double, with steps of 2^75, could not.
  const long double edge = std::ldexp(1.0L, 128) - std::ldexp(1.0L, 103);
  EXPECT_EQ(console::storeSingle(edge - std::ldexp(1.0L, 70), faults), FLT_MAX);
  EXPECT_EQ(console::storeSingle(-(edge - std::ldexp(1.0L, 70)), faults), -FLT_MAX);
  // Half of the smallest subnormal, 2^-149: the tie goes to zero, and a trace more gives the
  // subnormal itself.
  const long double halfSmallest = std::ldexp(1.0L, -150);
  EXPECT_EQ(console::storeSingle(halfSmallest, faults), 0.0f);
  EXPECT_EQ(console::storeSingle(halfSmallest * (1.0L + std::ldexp(1.0L, -60)), faults),
            std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(faults.pendingFault, 0);

  // 2^2000 is beyond the range of a double as well, so it must be judged as a long double.
  for (long double in : {edge, std::ldexp(1.0L, 2000)}) {
    NumericFaults over;
    EXPECT_EQ(console::storeSingle(in, over), std::numeric_limits<float>::infinity());
    EXPECT_EQ(over.pendingFault, code(ErrorCode::Overflow));
  }
}

// Only a finite value that becomes infinite is a fault here. roundToInt differs: it records
// Overflow for an infinity or a NaN, as an integer can hold neither.
TEST(StoreSingleTest, InfinityAndNaNAreStoredWithoutNewFault) {
  NumericFaults faults;
  EXPECT_EQ(console::storeSingle(kInf, faults), std::numeric_limits<float>::infinity());
  EXPECT_TRUE(std::isnan(console::storeSingle(kNaN, faults)));
  EXPECT_EQ(faults.pendingFault, 0);
}

TEST(FloorValueTest, BothPrecisions) {
  EXPECT_EQ(console::floorValue(6.9999999), 6.0);
  EXPECT_EQ(console::floorValue(6.78), 6.0);
  EXPECT_EQ(console::floorValue(-0.25), -1.0);
  EXPECT_EQ(console::floorValue(-0.5), -1.0);
  EXPECT_EQ(console::floorValue(-3.0), -3.0);
  // The largest random value, 1 - 2^-31, times 7 must stay below 7, or the caption colour would
  // come out as 16.
  EXPECT_EQ(console::floorValue(7.0 * (1.0 - std::ldexp(1.0, -31))), 6.0);
  // -0.0 compares equal to 0.0, so only the sign bit can show that the zero kept its sign.
  EXPECT_TRUE(std::signbit(console::floorValue(-0.0)));
  EXPECT_EQ(console::floorValue(std::nextafter(7.0f, 0.0f)), 6.0f);
  EXPECT_EQ(console::floorValue(-0.25f), -1.0f);
  EXPECT_TRUE(std::signbit(console::floorValue(-0.0f)));
}

// Runs the loop to its end and gives the counter values of the passes.
std::vector<float> passes(CountingLoop loop, float* after = nullptr) {
  std::vector<float> seen;
  NumericFaults faults;
  // The test comes before each pass, so a loop may run none. The cap of 100 ends a loop whose
  // counter never passes its limit, which would otherwise hang the test.
  while (loop.test() && seen.size() < 100) {
    seen.push_back(loop.counter());
    loop.advance(faults);
  }
  if (after != nullptr) *after = loop.counter();
  return seen;
}

// Each loop's passes, and the counter it leaves: the first value that
// failed the test (the start itself when no pass runs).
TEST(CountingLoopTest, PassesAndTheCounterLeft) {
  struct Case {
    float start, limit, step;
    std::vector<float> passes;
    float after;
  };
  // The steps are whole numbers or 0.25, which binary holds exactly, so the counters can be
  // compared for equality.
  const Case cases[] = {
      {1, 3, 1, {1, 2, 3}, 4},
      {3, 1, -1, {3, 2, 1}, 0},
      {0, 1, 0.25f, {0, 0.25f, 0.5f, 0.75f, 1}, 1.25f},
      {5, 3, 1, {}, 5},   // start past the limit: no pass
      {1, 3, -1, {}, 1},
      {2, 2, 1, {2}, 3},  // start at the limit: one pass
  };
  for (const Case& c : cases) {
    float after = 0;
    EXPECT_EQ(passes(CountingLoop(c.start, c.limit, c.step), &after), c.passes) << c.start << " to " << c.limit;
    EXPECT_EQ(after, c.after) << c.start << " to " << c.limit;
  }
}

// -0.0f < 0 is false, so comparing the step with zero would send -0 upwards; the direction has to
// come from the sign bit.
TEST(CountingLoopTest, SignBitOfStepDecidesDirection) {
  EXPECT_TRUE(CountingLoop(5, 3, -0.0f).test());   // -0 counts down: 5 is not below 3
  EXPECT_FALSE(CountingLoop(5, 3, 0.0f).test());   // +0 counts up: 5 is above 3
  EXPECT_FALSE(CountingLoop(1, 3, -0.0f).test());
}

TEST(CountingLoopTest, CounterIsStoredInSinglePrecision) {
  NumericFaults faults;
  CountingLoop loop(16777216.0f, 16777218.0f);  // 2^24: +1 is a tie, rounds back to even
  // No step was given, and the loop adds 1. From 2^24 on floats are 2 apart, so 16777217 cannot be
  // stored and the counter stays where it is.
  loop.advance(faults);
  EXPECT_EQ(loop.counter(), 16777216.0f);
  CountingLoop big(FLT_MAX, FLT_MAX, FLT_MAX);
  big.advance(faults);
  EXPECT_EQ(big.counter(), std::numeric_limits<float>::infinity());
  EXPECT_EQ(faults.pendingFault, code(ErrorCode::Overflow));
}

// For r from 0 up to but not including 1 this gives 9 to 15: 0.2017 * 7 is 1.41, floor 1, colour
// 10.
int captionColour(double r) { return static_cast<int>(9 + console::floorValue(7.0 * r)); }

TEST(RandomGeneratorTest, FirstTenStepsFromStartState) {
  struct Step { std::uint32_t state; double result; int colour; };
  const std::array<Step, 10> steps = {{
      {0xF7F77BFCu, 0.9686200609, 15}, {0x33A35BEDu, 0.2017114116, 10},
      {0x84FEFFA2u, 0.5195159693, 12}, {0x21DA862Bu, 0.1322406628, 9},
      {0xDFCACAD8u, 0.8741881158, 15}, {0x064D5639u, 0.0246175658, 9},
      {0x79C0131Eu, 0.4755870770, 12}, {0xF38BD797u, 0.9513525716, 15},
      {0x519D11F4u, 0.3188029500, 11}, {0xC4F329C5u, 0.7693353752, 14},
  }};
  RandomGenerator random;
  EXPECT_EQ(random.state(), 0xFFFFFFFFu);
  for (const Step& step : steps) {
    const double r = random.randomUnit(1);
    EXPECT_EQ(random.state(), step.state);
    // k is the state without its lowest bit. Its 31 bits fit a double, so the comparison can be
    // exact, while the table's decimals are rounded and need the tolerance below.
    EXPECT_EQ(r, std::ldexp(static_cast<double>(step.state >> 1), -31));  // exactly k / 2^31
    EXPECT_NEAR(r, step.result, 1e-10);
    EXPECT_EQ(captionColour(r), step.colour);
  }
}

TEST(RandomGeneratorTest, ArgumentNotAboveZeroRepeatsWithoutStepping) {
  RandomGenerator random;
  // Before any step the last k is 2^31 - 1, the largest: still colour 15.
  const double top = random.randomUnit(0);
  EXPECT_EQ(top, 1.0 - std::ldexp(1.0, -31));
  EXPECT_EQ(captionColour(top), 15);
  EXPECT_EQ(random.state(), 0xFFFFFFFFu);

  const double first = random.randomUnit(1);
  EXPECT_EQ(random.randomUnit(-1), first);
  // NaN is not above zero, so it repeats the last value; a check for r <= 0 would let it through
  // to a step.
  EXPECT_EQ(random.randomUnit(kNaN), first);
  EXPECT_EQ(random.state(), 0xF7F77BFCu);
  // The size of a positive argument does not matter: 0.001 steps just as 1 does and gives the
  // second value of the table above.
  EXPECT_NEAR(random.randomUnit(0.001), 0.2017114116, 1e-10);
  EXPECT_EQ(random.state(), 0x33A35BEDu);
}

}  // namespace
