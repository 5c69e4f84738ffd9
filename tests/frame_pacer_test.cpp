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

std::vector<long> everyMillisecond(long from, long to) {
  std::vector<long> times;
  for (long t = from; t <= to; ++t) times.push_back(t);
  return times;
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
        // A change after a quiet spell goes out at once, also exactly at
        // the next refresh.
        PacingCase{"quiet", {0, 50}, {0, 50}, std::nullopt},
        PacingCase{"exactlyTheNextRefresh", {0, 16}, {0, 16}, std::nullopt},
        // A change before the next refresh is held back until it comes.
        PacingCase{"held", {0, 3}, {0}, 16},
        PacingCase{"heldLastOfMany", {0, 1, 2, 15}, {0}, 16},
        // A model changing every millisecond gets one frame a refresh, 60 a
        // second: the refreshes of 1/60 s fall on 0, 16, 33, 50, 66, 83, 100.
        PacingCase{"burst", everyMillisecond(0, 101), {0, 16, 33, 50, 66, 83, 100}, 116},
        // Changes far faster still: thousands in one millisecond are one frame.
        PacingCase{"sameMillisecond", {5, 5, 5, 5, 5}, {5}, 21},
        // A frame a little late does not put the next one back: the grid
        // holds, so the rate stays at 60.
        PacingCase{"lateFrameKeepsTheGrid", {0, 20, 33, 49, 52, 70}, {0, 20, 33, 52, 70}, std::nullopt},
        // Later than a whole refresh counts as a quiet spell: a new grid
        // from that frame.
        PacingCase{"quietSpellStartsANewGrid", {0, 40, 41, 56}, {0, 40, 56}, std::nullopt}),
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
  ASSERT_EQ(pacer.nextFrame(), Millis{116});
  EXPECT_FALSE(pacer.due(Millis{115}));
  EXPECT_TRUE(pacer.due(Millis{116}));
}

TEST(FramePacer, ClockGoingBackDoesNotHoldFramesForGood) {
  FramePacer pacer;
  pacer.changed();
  pacer.sent(Millis{1000});
  pacer.changed();
  EXPECT_TRUE(pacer.due(Millis{10}));
}

}  // namespace
