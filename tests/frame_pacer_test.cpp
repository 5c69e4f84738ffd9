#include "console/terminal/frame_pacer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using console::terminal::FramePacer;
using Millis = FramePacer::Millis;

// Drives a pacer the way the terminal does: at each change the model is
// marked and a frame goes out if one is due. Gives the frame times.
std::vector<long> framesFor(const std::vector<long>& changeTimes) {
  FramePacer pacer;
  std::vector<long> frames;
  for (long t : changeTimes) {
    pacer.changed();
    if (pacer.due(Millis{t})) {
      pacer.sent(Millis{t});
      frames.push_back(t);
    }
  }
  return frames;
}

struct PacingCase {
  const char* name;
  std::vector<long> changes;
  std::vector<long> frames;
  std::optional<long> heldUntil;  // nextFrame() after the last change
};

void PrintTo(const PacingCase& c, std::ostream* os) {
  *os << c.name << ": changes " << testing::PrintToString(c.changes) << ", frames "
      << testing::PrintToString(c.frames) << ", held until " << testing::PrintToString(c.heldUntil);
}

class FramePacing : public testing::TestWithParam<PacingCase> {};

TEST_P(FramePacing, CoalescesChangesIntoFrames) {
  const PacingCase& c = GetParam();
  EXPECT_EQ(framesFor(c.changes), c.frames);

  FramePacer pacer;
  for (long t : c.changes) {
    pacer.changed();
    if (pacer.due(Millis{t})) pacer.sent(Millis{t});
  }
  const auto next = pacer.nextFrame();
  ASSERT_EQ(next.has_value(), c.heldUntil.has_value());
  if (next) {
    EXPECT_EQ(next->count(), *c.heldUntil);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Times, FramePacing,
    testing::Values(
        // The first change ever goes out at once.
        PacingCase{"first", {1000}, {1000}, std::nullopt},
        // A change after a quiet spell goes out at once, also exactly one
        // interval after the last frame.
        PacingCase{"quiet", {0, 50}, {0, 50}, std::nullopt},
        PacingCase{"exactlyOneInterval", {0, 8}, {0, 8}, std::nullopt},
        // A change inside the interval is held back until it ends.
        PacingCase{"held", {0, 3}, {0}, 8},
        PacingCase{"heldLastOfMany", {0, 1, 2, 7}, {0}, 8},
        // A model changing every millisecond gets one frame per interval.
        PacingCase{"burst",
                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                   {0, 8, 16},
                   24},
        // Changes far faster still: thousands in one millisecond are one frame.
        PacingCase{"sameMillisecond", {5, 5, 5, 5, 5}, {5}, 13},
        // Irregular: each frame waits a full interval from the one before.
        PacingCase{"irregular", {0, 5, 9, 12, 16, 30}, {0, 9, 30}, std::nullopt}),
    [](const testing::TestParamInfo<PacingCase>& info) { return info.param.name; });

TEST(FramePacer, NothingChangedIsNeverDue) {
  FramePacer pacer;
  EXPECT_FALSE(pacer.due(Millis{0}));
  EXPECT_FALSE(pacer.nextFrame());
  pacer.changed();
  pacer.sent(Millis{0});
  EXPECT_FALSE(pacer.dirty());
  EXPECT_FALSE(pacer.due(Millis{100}));
  EXPECT_FALSE(pacer.nextFrame());
}

TEST(FramePacer, HeldChangeBecomesDueAtItsNextFrame) {
  FramePacer pacer;
  pacer.changed();
  pacer.sent(Millis{100});
  pacer.changed();
  ASSERT_EQ(pacer.nextFrame(), Millis{108});
  EXPECT_FALSE(pacer.due(Millis{107}));
  EXPECT_TRUE(pacer.due(Millis{108}));
}

TEST(FramePacer, ClockGoingBackDoesNotHoldFramesForGood) {
  FramePacer pacer;
  pacer.changed();
  pacer.sent(Millis{1000});
  pacer.changed();
  EXPECT_TRUE(pacer.due(Millis{10}));
}

}  // namespace
