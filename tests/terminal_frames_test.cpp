// When the terminal layer shows the model, driven through a stand-in for the
// system: a clock that moves only when the layer waits, input that arrives
// at set times, and every system call counted. The descriptors are a real
// pseudo-terminal so that taking the modes over works as in the product.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/card.h"
#include "case_printing.h"
#include "console/run_time_error.h"
#include "console/cp437.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/terminal.h"
#include "vt_terminal.h"

namespace {

using console::Environment;
using console::Fetch;
using console::KeyStroke;
using console::Keyboard;
using console::terminal::KeyDecoder;
using console::terminal::TerminalInput;
using console::TextScreen;
using console::terminal::SystemIo;
using console::terminal::Terminal;
using console::terminal::TerminalSize;
using Millis = std::chrono::milliseconds;

Environment environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  };
}

// Thrown when the layer would block with nothing left that could wake it.
struct WaitsForEver : std::logic_error {
  WaitsForEver() : std::logic_error("the terminal layer waits with nothing to wake it") {}
};

class FakeIo final : public SystemIo {
 public:
  struct Write {
    Millis at;
    std::string bytes;
  };

  FakeIo(int fd, TerminalSize size) : fd_(fd), size_(size) {}

  // Bytes that reach the input at `at`.
  void arrive(Millis at, std::string bytes) {
    auto it = input_.begin();
    while (it != input_.end() && it->first <= at) ++it;
    input_.insert(it, {at, std::move(bytes)});
  }
  void arriveNow(std::string bytes) { arrive(clock, std::move(bytes)); }
  // Answer every request a millisecond after it is written, as a terminal
  // does; `cursor` is the answer to a cursor position request.
  void answerRequests(std::string cursor) {
    answering_ = true;
    cursorAnswer_ = std::move(cursor);
  }

  Millis now() override { return clock; }

  int poll(pollfd* fds, nfds_t count, int timeoutMs) override {
    ++calls;
    const Millis end = clock + Millis{timeoutMs};
    for (;;) {
      take();
      int ready = 0;
      for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd != fd_) continue;  // the wake pipe: no signals here
        if ((fds[i].events & POLLIN) != 0 && !waiting_.empty()) fds[i].revents |= POLLIN;
        if ((fds[i].events & POLLOUT) != 0) fds[i].revents |= POLLOUT;
        if (fds[i].revents != 0) ++ready;
      }
      if (ready > 0 || timeoutMs == 0 || (timeoutMs > 0 && clock >= end)) return ready;
      std::optional<Millis> next;
      if (!input_.empty()) next = input_.front().first;
      if (timeoutMs > 0 && (!next || end < *next)) next = end;
      if (!next) throw WaitsForEver();
      clock = std::max(clock, *next);
    }
  }

  ssize_t read(int, void* buffer, size_t size) override {
    ++calls;
    ++reads;
    take();
    if (waiting_.empty()) {
      errno = EAGAIN;
      return -1;
    }
    const std::size_t n = std::min(size, waiting_.size());
    waiting_.copy(static_cast<char*>(buffer), n);
    waiting_.erase(0, n);
    taken += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(int, const void* bytes, size_t size) override {
    ++calls;
    std::string text(static_cast<const char*>(bytes), size);
    if (answering_) {
      for (auto at = text.find("\x1b[5n"); at != std::string::npos; at = text.find("\x1b[5n", at + 1))
        arrive(clock + Millis{1}, "\x1b[0n");
      for (auto at = text.find("\x1b[6n"); at != std::string::npos; at = text.find("\x1b[6n", at + 1))
        arrive(clock + Millis{1}, cursorAnswer_);
    }
    written += text;
    writes.push_back({clock, std::move(text)});
    return static_cast<ssize_t>(size);
  }

  int outputQueued(int) override {
    ++calls;
    return 0;
  }

  std::optional<TerminalSize> windowSize(int) override {
    ++calls;
    return size_;
  }

  Millis clock{1000};
  int calls = 0;
  int reads = 0;
  std::size_t taken = 0;  // bytes read from the input
  std::string written;
  std::vector<Write> writes;

 private:
  void take() {
    while (!input_.empty() && input_.front().first <= clock) {
      waiting_ += input_.front().second;
      input_.pop_front();
    }
  }

  int fd_;
  TerminalSize size_;
  std::deque<std::pair<Millis, std::string>> input_;
  std::string waiting_;
  bool answering_ = false;
  std::string cursorAnswer_;
};

int count(const std::string& haystack, std::string_view needle) {
  int n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

class FakeTerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // A terminal taken over, with the program's screen and keyboard attached.
  void start(TerminalSize size = {80, 25}, std::string term = "xterm") {
    io_ = std::make_unique<FakeIo>(slave_, size);
    terminal_ = std::make_unique<Terminal>(slave_, slave_, environmentOf({{"TERM", term}}), io_.get());
    terminal_->takeOver(keyboard_);
    screen_.attach(terminal_.get());
    keyboard_.attach(terminal_.get());
  }
  void end() {
    screen_.attach(nullptr);
    keyboard_.attach(nullptr);
    terminal_->handBack(console::programEnd({}, screen_, ""));
  }
  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<FakeIo> io_;
  std::unique_ptr<Terminal> terminal_;
  Keyboard keyboard_;
  TextScreen screen_{80};
};

TEST_F(FakeTerminal, ScreenOperationsMakeNoSystemCallsUntilTheProgramHasDrawnForLong) {
  start();
  io_->answerRequests("\x1b[1;2R");
  screen_.writeChars("READY");
  EXPECT_FALSE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  ASSERT_NE(io_->written.find("READY"), std::string::npos);

  const int calls = io_->calls;
  const std::size_t bytes = io_->written.size();
  for (int i = 0; i < 1000; ++i) {
    screen_.locate(static_cast<std::int16_t>(1 + i % 25), static_cast<std::int16_t>(1 + i % 80));
    screen_.printText(i % 2 == 0 ? "AB" : "CD");
    screen_.setColor(static_cast<std::int16_t>(i % 16), 0);
  }
  EXPECT_EQ(io_->calls, calls) << "screen operations went to the system";
  EXPECT_EQ(io_->written.size(), bytes);

  // Drawing on for a while without a look at the keyboard: shown once.
  io_->clock += Millis{50};
  screen_.writeChars("X");
  EXPECT_GT(io_->written.size(), bytes) << "no frame after 50 ms of drawing";
  end();
}

TEST_F(FakeTerminal, PollWaitsForTheFrameTimeAndAKeyArrivingMeanwhileIsReturned) {
  start();
  io_->answerRequests("\x1b[1;2R");
  screen_.writeChars("A");
  EXPECT_FALSE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  const Millis firstFrame = io_->writes.back().at;

  // The next change is shown one frame interval after the last frame.
  screen_.writeChars("B");
  EXPECT_FALSE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  EXPECT_EQ(io_->writes.back().at, firstFrame + console::terminal::FramePacer::kInterval);
  EXPECT_NE(io_->writes.back().bytes.find('B'), std::string::npos);

  // Nothing new to show: the poll does not wait.
  const Millis idle = io_->clock;
  EXPECT_FALSE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  EXPECT_EQ(io_->clock, idle);

  // A key during the wait ends it at once and is what the poll returns; the
  // change goes out with it, without waiting for its frame time.
  screen_.writeChars("C");
  io_->arrive(io_->clock + Millis{3}, "k");
  EXPECT_TRUE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  EXPECT_EQ(io_->clock, idle + Millis{3});
  EXPECT_NE(io_->writes.back().bytes.find('C'), std::string::npos) << "the pass was not shown before its key";
  EXPECT_EQ(keyboard_.readKey().character, 'k');

  // A key already waiting: the pass is shown at once, inside the interval.
  screen_.writeChars("D");
  io_->arriveNow("j");
  const Millis typed = io_->clock;
  EXPECT_TRUE(keyboard_.keyWaiting(Fetch::kPictureFinished));
  EXPECT_EQ(io_->clock, typed);
  EXPECT_NE(io_->writes.back().bytes.find('D'), std::string::npos) << "the pass was not shown before its key";
  end();
}

// Frames go out while the Esc key waits out its timeout, so the answer to
// one can come right behind it: the Esc is still the Esc key.
TEST_F(FakeTerminal, AnAnswerRightBehindALoneEscLeavesTheEscKey) {
  start();
  io_->answerRequests("\x1b[1;2R");
  screen_.writeChars("A");
  keyboard_.keyWaiting(Fetch::kPictureFinished);
  io_->arriveNow("\x1b");
  screen_.writeChars("B");
  keyboard_.keyWaiting(Fetch::kPictureFinished);  // its frame, and a request answered at once
  ASSERT_EQ(keyboard_.readKey(), (console::KeyStroke{27, 0}));
  EXPECT_EQ(keyboard_.queued(), 0u);
  end();
}

TEST_F(FakeTerminal, NeverMoreThanTwoRequestsAreUnanswered) {
  // It answers the first request, a cursor report, then stalls for good.
  start();
  io_->arriveNow("\x1b[1;2R");
  for (int pass = 0; pass < 300; ++pass) {
    screen_.setColor(static_cast<std::int16_t>(9 + pass % 7), 0);
    screen_.locate(24, 7);
    screen_.printText("ROMEO,WILL YOU BE MY VALENTINE?");
    keyboard_.keyWaiting(Fetch::kPictureFinished);
    // The status request, never answered, is tried once; the kind it did
    // answer is asked no more than twice without an answer.
    ASSERT_LE(count(io_->written, "\x1b[5n"), 1) << "after pass " << pass;
    ASSERT_LE(count(io_->written, "\x1b[6n") - 1, 2) << "after pass " << pass;
  }
  // Frames still go, within the byte budget, once it counts as silent.
  EXPECT_GT(io_->clock, Millis{6000});
  EXPECT_NE(io_->writes.back().bytes.find("VALENTINE"), std::string::npos);
  end();
}

TEST_F(FakeTerminal, ASilentTerminalIsKeptToTheByteBudget) {
  start();
  const Millis from = io_->clock;
  std::size_t firstSecond = 0;
  for (int pass = 0; io_->clock < from + Millis{10000}; ++pass) {
    screen_.setColor(static_cast<std::int16_t>(9 + pass % 7), 0);
    screen_.locate(24, 7);
    screen_.printText("ROMEO,WILL YOU BE MY VALENTINE?");
    keyboard_.keyWaiting(Fetch::kPictureFinished);
    if (io_->clock < from + Millis{1000}) firstSecond = io_->written.size();
  }
  const long perSecond = console::terminal::ByteBudget::kBytesPerSecond;
  EXPECT_LE(static_cast<long>(io_->written.size() - firstSecond), 10 * perSecond);
  // ...and still gets a changing picture.
  EXPECT_GT(count(io_->written, "VALENTINE"), 100);
  end();
}

// A paste far larger than the key queue: read in blocks, never a byte per
// system call, never more than the queue and one block ahead of the
// program, and the keys exactly those of the same bytes decoded at once,
// whichever sequence a block or a batch cuts.
TEST_F(FakeTerminal, ALongPasteIsReadInBlocksAndLosesNothing) {
  start();
  // Letters, cursor and function keys, Alt, UTF-8, a string the terminal
  // sends (no key): 22 bytes and 10 keys, so cuts fall everywhere.
  std::string paste;
  while (paste.size() < 200'000) paste += "AB\x1b[D\xc3\xa9\x1b[1;5C\x1bOP \t\x7f\x1bx\x1b]0;t\x07";
  KeyDecoder reference;
  reference.setInputIsTerminal(true);
  std::vector<KeyStroke> expected;
  reference.feed(paste, io_->clock, expected);
  reference.finish(expected);

  io_->arriveNow(paste);
  const int readsBefore = io_->reads;
  std::vector<KeyStroke> keys;
  std::size_t mostAhead = 0;
  while (keys.size() < expected.size()) {
    keys.push_back(keyboard_.readKey());
    // Bytes read beyond the keys taken: the queue's worth and a block.
    const std::size_t consumed = keys.size() * paste.size() / expected.size();
    mostAhead = std::max(mostAhead, io_->taken - std::min(io_->taken, consumed));
  }
  EXPECT_EQ(keys, expected);
  EXPECT_FALSE(keyboard_.keyWaiting());
  EXPECT_EQ(io_->taken, paste.size());
  EXPECT_LE(io_->reads - readsBefore, static_cast<int>(2 * (paste.size() / TerminalInput::kBlock + 1)));
  EXPECT_LE(mostAhead, 3 * Keyboard::kQueueCapacity + TerminalInput::kBlock);
  end();
}

// A sequence cut where the queue filled up stays one key, however long the
// program takes to make room: its bytes were read in time.
TEST_F(FakeTerminal, ASequenceCutByAFullQueueIsOneKeyHoweverSlowTheProgram) {
  start();
  const std::size_t firstBatch = Keyboard::kQueueCapacity - TerminalInput::kRoomMargin;
  std::string paste(firstBatch - 1, 'a');
  paste += "\x1b[Db";  // its ESC is the last byte of the first batch
  io_->arriveNow(paste);
  std::vector<KeyStroke> keys;
  while (keys.size() < firstBatch + 1) {
    keys.push_back(keyboard_.readKey());
    io_->clock += Millis{1};  // a slow program: the Esc timeout passes many times
  }
  ASSERT_EQ(keys.size(), firstBatch + 1);
  EXPECT_EQ(keys[firstBatch - 1], (KeyStroke{0, 75})) << "Left";
  EXPECT_EQ(keys[firstBatch], (KeyStroke{'b', 0}));
  end();
}

struct ProbeCase {
  const char* name;
  std::optional<std::string> answer;
  std::optional<bool> narrow;
};

void PrintTo(const ProbeCase& c, std::ostream* os) {
  *os << c.name << ": answer " << (c.answer ? testing_support::quoted(*c.answer) : "none") << ", narrow "
      << testing::PrintToString(c.narrow);
}

class AmbiguousWidth : public FakeTerminal, public testing::WithParamInterface<ProbeCase> {};

TEST_P(AmbiguousWidth, TheAnswerDecidesWhetherCellsAfterAGlyphArePlaced) {
  start();
  const std::string probe = io_->written;
  EXPECT_EQ(count(probe, "\x1b[6n"), 1);
  EXPECT_LT(probe.find("\x1b[H\u2665"), probe.find("\x1b[6n"));
  if (GetParam().answer) io_->arriveNow(*GetParam().answer);
  io_->clock += Millis{1500};  // past the window for a first answer
  screen_.writeChars("\x03\x03\x03");
  keyboard_.keyWaiting(Fetch::kPictureFinished);
  EXPECT_EQ(terminal_->glyphsNarrow(), GetParam().narrow);
  const bool contiguous = io_->written.find("\u2665\u2665\u2665", probe.size()) != std::string::npos;
  EXPECT_EQ(contiguous, GetParam().narrow.value_or(false));
  end();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AmbiguousWidth,
    testing::Values(ProbeCase{"narrow", "\x1b[1;2R", true}, ProbeCase{"wide", "\x1b[1;3R", false},
                    ProbeCase{"silent", std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole card against a terminal that answers at once: every frame of the
// caption loop shows one whole pass, and the colours are the generator's
// sequence from the first pass.
TEST_F(FakeTerminal, EveryCaptionFrameIsAWholePassInTheGeneratorsColours) {
  start({40, 25});
  io_->answerRequests("\x1b[1;2R");
  io_->arrive(Millis{1100}, "ROMEO\r");
  io_->arrive(Millis{1200}, "JULIET\r");
  io_->arrive(Millis{3000}, "x");
  const int status =
      console::startProgram(environmentOf({}), terminal_.get(), card::program());
  EXPECT_EQ(status, console::kExitNormal);

  testing_support::VtTerminal vt(40, 25, true);
  std::vector<int> colours;
  for (const FakeIo::Write& write : io_->writes) {
    vt.feed(write.bytes);
    // ROMEO's caption from column 4, JULIET's from column 14.
    if (vt.at(23, 3).glyph != "R" || vt.at(24, 13).glyph != "L") continue;
    // Rows 24 and 25: every written cell in one colour.
    const int colour = vt.at(23, 3).fg;
    for (int column = 3; column < 34; ++column) ASSERT_EQ(vt.at(23, column).fg, colour) << column;
    for (int column = 13; column < 25; ++column) ASSERT_EQ(vt.at(24, column).fg, colour) << column;
    if (colours.empty() || colours.back() != colour) colours.push_back(colour);
  }
  EXPECT_TRUE(vt.faults().empty()) << vt.faults().front();
  using testing_support::kPc;
  const std::vector<int> expected = {kPc[15], kPc[10], kPc[12], kPc[9], kPc[15],
                                     kPc[9],  kPc[12], kPc[15], kPc[11], kPc[14]};
  ASSERT_GE(colours.size(), expected.size());
  colours.resize(expected.size());
  EXPECT_EQ(colours, expected);
}

}  // namespace
