// The answer protocol against terminals played on a driven clock: each one
// answers the kinds of request it answers after a delay, or stops answering
// at some moment, while a program offers a frame at every frame interval.
#include "console/terminal/answer_protocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

namespace console::terminal {
namespace {

using Millis = AnswerProtocol::Millis;

struct Player {
  bool status = false;              // answers CSI 5 n
  bool cursor = false;              // answers CSI 6 n
  std::optional<long> silentFrom;   // answers nothing asked from then on
  long delay = 1;                   // from a request to its answer
};

Player answering(bool status, bool cursor, std::optional<long> silentFrom = std::nullopt, long delay = 1) {
  return Player{status, cursor, silentFrom, delay};
}

struct Timeline {
  std::vector<long> frames;           // when each frame went
  std::vector<long> bytes;            // and its size
  std::map<Request, int> requests;    // requests sent, by kind
  int mostAnswerable = 0;             // most requests at once that the player will answer
  int neverAnswered = 0;              // requests the player leaves unanswered for good
};

// Offers a frame of `frameBytes` every 8 ms from 0 to `until`, after the
// take-over's cursor request at 0; `bytesAt` overrides the size by time.
Timeline play(AnswerProtocol& protocol, const Player& player, long until, long frameBytes,
              long (*bytesAt)(long) = nullptr) {
  Timeline t;
  std::multimap<long, Request> answers;
  int answerable = 0;
  const auto ask = [&](Request kind, long at) {
    protocol.asked(kind, Millis{at});
    ++t.requests[kind];
    const bool answers_ = kind == Request::kStatus ? player.status : player.cursor;
    if (answers_ && (!player.silentFrom || at < *player.silentFrom)) {
      answers.emplace(at + player.delay, kind);
      t.mostAnswerable = std::max(t.mostAnswerable, ++answerable);
    } else {
      ++t.neverAnswered;
    }
  };
  ask(Request::kCursor, 0);
  for (long at = 0; at <= until; ++at) {
    while (!answers.empty() && answers.begin()->first <= at) {
      protocol.answered(answers.begin()->second, Millis{at});
      answers.erase(answers.begin());
      --answerable;
    }
    if (at % 8 != 0 || !protocol.allowsFrame(Millis{at})) continue;
    const long bytes = bytesAt != nullptr ? bytesAt(at) : frameBytes;
    if (const auto kind = protocol.requestFor(Millis{at})) ask(*kind, at);
    protocol.frameSent(bytes, Millis{at});
    t.frames.push_back(at);
    t.bytes.push_back(bytes);
  }
  return t;
}

long framesBetween(const Timeline& t, long from, long to) {
  return std::count_if(t.frames.begin(), t.frames.end(), [&](long at) { return at >= from && at < to; });
}

// The most bytes sent in any one second from `from` on.
long mostBytesInASecond(const Timeline& t, long from) {
  long most = 0;
  for (std::size_t i = 0; i < t.frames.size(); ++i) {
    if (t.frames[i] < from) continue;
    long sum = 0;
    for (std::size_t j = i; j < t.frames.size() && t.frames[j] < t.frames[i] + 1000; ++j) sum += t.bytes[j];
    most = std::max(most, sum);
  }
  return most;
}

// The longest time without a frame from `from` to `to`.
long longestGap(const Timeline& t, long from, long to) {
  long last = from;
  long gap = 0;
  for (long at : t.frames) {
    if (at < from || at > to) continue;
    gap = std::max(gap, at - last);
    last = at;
  }
  return std::max(gap, to - last);
}

struct PacingCase {
  const char* name;
  Player player;
  // Frames per second after the first second, at least and at most.
  long fewestFrames;
  long mostFrames;
  // The kind that paces once both have been tried, if any.
  std::optional<Request> pacedBy;
  // Requests never answered: each kind is tried on its own, and one that
  // stops answering is not asked on.
  int neverAnswered;
};

void PrintTo(const PacingCase& c, std::ostream* os) {
  *os << c.name << ": status " << c.player.status << ", cursor " << c.player.cursor << ", silent from "
      << testing::PrintToString(c.player.silentFrom) << "; " << c.fewestFrames << "-" << c.mostFrames
      << " frames a second";
}

class Pacing : public testing::TestWithParam<PacingCase> {};

TEST_P(Pacing, FramesGoByWhicheverKindIsAnswered) {
  const PacingCase& c = GetParam();
  AnswerProtocol protocol(true);
  const Timeline t = play(protocol, c.player, 10000, 100);
  EXPECT_LE(t.mostAnswerable, AnswerProtocol::kInFlight);
  for (long second = 1; second < 10; ++second) {
    const long frames = framesBetween(t, second * 1000, (second + 1) * 1000);
    EXPECT_GE(frames, c.fewestFrames) << "second " << second;
    EXPECT_LE(frames, c.mostFrames) << "second " << second;
  }
  EXPECT_EQ(t.neverAnswered, c.neverAnswered);
  if (c.pacedBy) {
    EXPECT_GT(t.requests.at(*c.pacedBy), 1000);
  } else {
    // No backlog at any moment: never more than a second's budget a second.
    EXPECT_LE(mostBytesInASecond(t, c.player.silentFrom.value_or(0)),
              ByteBudget::kBytesPerSecond + ByteBudget::kMostBanked);
  }
  // The picture never freezes.
  EXPECT_LE(longestGap(t, 1000, 10000), 300);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Pacing,
    testing::Values(
        // 125 frames a second is every frame interval.
        PacingCase{"bothKinds", answering(true, true), 120, 125, Request::kStatus, 0},
        PacingCase{"onlyStatus", answering(true, false), 120, 125, Request::kStatus, 1},
        PacingCase{"onlyCursor", answering(false, true), 120, 125, Request::kCursor, 1},
        // 1,600 B/s of 100-byte frames.
        PacingCase{"silentFromTheStart", answering(false, false), 12, 20, std::nullopt, 2},
        PacingCase{"answeringThenSilent", answering(true, true, 1000), 12, 20, std::nullopt, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// An answering terminal gets 1,000 full repaints in its first second, then
// stops answering: the budget holds from then on at once, no debt from the
// first second holds frames back, and a later repaint still goes out.
TEST(AnswerProtocol, TheBudgetHoldsThroughAThousandResizes) {
  AnswerProtocol protocol(true);
  const Timeline t = play(protocol, answering(true, true, 1000), 10000, 0, [](long at) { return at < 1000 ? 717L : 100L; });
  EXPECT_GE(framesBetween(t, 0, 1000), 120);
  EXPECT_LE(mostBytesInASecond(t, 1300), ByteBudget::kBytesPerSecond + ByteBudget::kMostBanked);
  EXPECT_LE(longestGap(t, 1000, 10000), 600);
  EXPECT_GE(framesBetween(t, 9000, 10000), 15);
}

TEST(AnswerProtocol, SlowAnswersStillPaceTheFrames) {
  // 100 ms from each request to its answer, a slow link: two frames go a
  // round trip, and none on the budget while the answers are in time.
  AnswerProtocol protocol(true);
  const Timeline t = play(protocol, answering(true, true, std::nullopt, 100), 5000, 100);
  EXPECT_LE(t.mostAnswerable, 2);
  EXPECT_NEAR(framesBetween(t, 1000, 5000), 80, 8);
}

TEST(AnswerProtocol, NothingIsAskedOfATerminalWhoseAnswersAreNotOurs) {
  AnswerProtocol protocol(false);
  EXPECT_EQ(protocol.requestFor(Millis{0}), std::nullopt);
  for (long at = 0; at < 100; ++at) {
    ASSERT_TRUE(protocol.allowsFrame(Millis{at}));
    protocol.frameSent(5000, Millis{at});
  }
  EXPECT_FALSE(protocol.behind(Millis{100}));
  EXPECT_EQ(protocol.endWaitUntil(AnswerProtocol::Ending::kNormal, Millis{100}), std::nullopt);
}

// What is waited for at the end. Each case asks, at 1000 and 1001, two
// status requests that the terminal has not answered by `end`.
struct EndCase {
  const char* name;
  bool answeredBefore;  // a status answer at 500
  long end;
  AnswerProtocol::Ending how;
  std::optional<long> waitsUntil;
  bool behind;
  int due;
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name << ": answered before " << c.answeredBefore << ", end at " << c.end << ", waits until "
      << testing::PrintToString(c.waitsUntil);
}

class EndWait : public testing::TestWithParam<EndCase> {};

TEST_P(EndWait, WaitsForWhatCanStillCome) {
  const EndCase& c = GetParam();
  AnswerProtocol protocol(true);
  if (c.answeredBefore) {
    protocol.asked(Request::kStatus, Millis{400});
    protocol.awaited().arrived(Request::kStatus);
    protocol.answered(Request::kStatus, Millis{500});
  } else {
    protocol.asked(Request::kStatus, Millis{990});
  }
  protocol.asked(Request::kStatus, Millis{1000});
  if (c.answeredBefore) protocol.asked(Request::kStatus, Millis{1001});
  const auto until = protocol.endWaitUntil(c.how, Millis{c.end});
  EXPECT_EQ(until, c.waitsUntil ? std::optional<Millis>(Millis{*c.waitsUntil}) : std::nullopt);
  EXPECT_EQ(protocol.behind(Millis{c.end}), c.behind);
  EXPECT_EQ(protocol.due(), c.due);
}

using Ending = AnswerProtocol::Ending;
INSTANTIATE_TEST_SUITE_P(
    Ends, EndWait,
    testing::Values(
        // In time: the usual wait, shorter after a signal, none at a hang-up.
        EndCase{"inTime", true, 1100, Ending::kNormal, 3100, false, 2},
        EndCase{"inTimeAtASignal", true, 1100, Ending::kSignal, 1600, false, 2},
        EndCase{"inTimeAtAHangUp", true, 1100, Ending::kHangUp, std::nullopt, false, 2},
        // Overdue: it has most likely stopped reading, and answers once it
        // reads on; also once it counts as silent.
        EndCase{"overdue", true, 2000, Ending::kNormal, 12000, true, 2},
        EndCase{"silentAfterAnswering", true, 30000, Ending::kNormal, 40000, true, 2},
        EndCase{"silentAfterAnsweringAtASignal", true, 30000, Ending::kSignal, 30500, true, 2},
        // Never answered: silent, or late; waited for until the first
        // request is 12 s old, and briefly after that.
        EndCase{"notYetAnswered", false, 1100, Ending::kNormal, 12990, false, 2},
        EndCase{"notYetAnsweredAtASignal", false, 1100, Ending::kSignal, 1600, false, 2},
        EndCase{"neverAnsweredInTwelveSeconds", false, 20000, Ending::kNormal, 20250, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerProtocol, ACursorRequestGivenUpIsExpectedNoMore) {
  AnswerProtocol protocol(true);
  protocol.asked(Request::kCursor, Millis{0});
  EXPECT_TRUE(protocol.expects(Request::kCursor, Millis{999}));
  EXPECT_FALSE(protocol.expects(Request::kCursor, Millis{1000}));
  // A late answer still counts: the kind answers after all.
  protocol.answered(Request::kCursor, Millis{1500});
  EXPECT_TRUE(protocol.expects(Request::kCursor, Millis{1500}));
}

// Owed answers in the order asked: an answer settles its kind's oldest
// request and shows every request asked before it unanswered; lateness
// gives nothing up.
TEST(AnswerProtocol, AnAnswerSettlesWhatWasAskedBeforeIt) {
  using R = Request;
  const struct {
    const char* name;
    std::vector<R> asked;
    std::vector<R> arrived;
    std::vector<bool> owedEach;  // whether each arrival was owed
    int owedAfter;
    bool cursorAwaited;
  } cases[] = {
      {"in order", {R::kKeyboardFlags, R::kSyncMode, R::kCursor}, {R::kKeyboardFlags, R::kSyncMode, R::kCursor}, {true, true, true}, 0, false},
      {"the features unanswered", {R::kKeyboardFlags, R::kSyncMode, R::kCursor}, {R::kCursor}, {true}, 0, false},
      {"the flags after the cursor report come too late", {R::kKeyboardFlags, R::kCursor}, {R::kCursor, R::kKeyboardFlags}, {true, false}, 0, false},
      {"cursor not answered, status is", {R::kCursor, R::kStatus, R::kCursor}, {R::kStatus}, {true}, 1, true},
      {"nothing yet", {R::kCursor, R::kStatus}, {}, {}, 2, true},
      {"an answer nobody asked for", {R::kStatus}, {R::kCursor}, {false}, 1, false},
  };
  for (const auto& c : cases) {
    AnswerProtocol protocol(true);
    for (R kind : c.asked) protocol.asked(kind, Millis{0});
    for (std::size_t i = 0; i < c.arrived.size(); ++i) {
      EXPECT_EQ(protocol.awaited().arrived(c.arrived[i]), c.owedEach[i]) << c.name << ", answer " << i;
    }
    EXPECT_EQ(protocol.due(), c.owedAfter) << c.name;
    EXPECT_EQ(protocol.awaited().awaits(R::kCursor), c.cursorAwaited) << c.name;
  }
  // A terminal that never answers is asked a bounded number of times, and
  // what it owes stays bounded too.
  AnswerProtocol silent(true);
  for (long at = 0; at < 600000; at += 8) {
    if (const auto kind = silent.requestFor(Millis{at})) silent.asked(*kind, Millis{at});
  }
  EXPECT_LE(silent.due(), static_cast<int>(AwaitedAnswers::kMostOwed));
  EXPECT_TRUE(silent.awaited().awaits(R::kCursor) || silent.awaited().awaits(R::kStatus));
}

TEST(AnswerProtocol, AStopForgetsWhatWasAsked) {
  AnswerProtocol protocol(true);
  protocol.asked(Request::kStatus, Millis{0});
  protocol.answered(Request::kStatus, Millis{1});
  protocol.asked(Request::kStatus, Millis{2});
  protocol.asked(Request::kStatus, Millis{3});
  EXPECT_FALSE(protocol.allowsFrame(Millis{4}));
  protocol.forget(Millis{5000});
  EXPECT_EQ(protocol.due(), 0);
  EXPECT_TRUE(protocol.allowsFrame(Millis{5000}));
  EXPECT_EQ(protocol.requestFor(Millis{5000}), Request::kStatus);
}

}  // namespace
}  // namespace console::terminal
