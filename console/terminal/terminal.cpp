#include "console/terminal/terminal.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "console/run_time_error.h"
#include "console/cp437.h"
#include "console/terminal/takeover.h"

namespace console::terminal {
namespace {

using Millis = std::chrono::milliseconds;

// A frame is held back while the terminal still has more than this queued:
// a slow serial line then gets the latest state, not a backlog of old ones.
// (A pseudo-terminal always says 0; the requests cover those.)
constexpr int kOutputQueueLimit = 1024;
// After a frame the terminal is asked to report once it has shown it; the
// answers pace the frames (see AnswerProtocol).
constexpr std::string_view kStatusRequest = "\x1b[5n";  // device status report
constexpr std::string_view kCursorRequest = "\x1b[6n";  // cursor position report
// The first frame waits this long at most for the glyph-width answer, so
// that a terminal that answers gets no needless moves from the start.
constexpr Millis kProbePatience{100};
// Without an alternate screen the program starts on the shell's screen,
// where the cursor is: the take-over waits this long at most to hear where.
constexpr Millis kPositionPatience{250};
// While busy drawing with frames held back, the link is looked at no more
// often than this.
constexpr Millis kBusyLookInterval{8};
// Reads per look at the input, so a flood of typed-ahead bytes cannot keep
// the program from drawing.
constexpr int kReadsPerLook = 16;
// A key sequence is a few bytes; reading no more than the queue's room less
// this keeps the keys of one read within it.
constexpr std::size_t kRoomMargin = 8;

// The card's glyphs whose width Unicode leaves to the terminal (♥ ▓ ┼ █)
// are all of one class, which terminals draw alike. The heart stands for
// them: it is also the one a terminal may draw two columns wide as an
// emoji, which keeps the moves. The cursor position after it says.
constexpr std::uint8_t kProbeCode = 3;

std::string_view environmentValue(const Environment& environment, const char* name) {
  if (!environment) return {};
  const char* value = environment(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

}  // namespace

std::optional<std::string> whyUnusable(int outputFd, const Environment& environment) {
  if (::isatty(outputFd) == 0) return "standard output is not a terminal";
  const std::string_view term = environmentValue(environment, "TERM");
  if (term.empty()) return "TERM is not set";
  if (term == "dumb") return "the terminal (TERM=dumb) cannot show a full-screen program";
  return std::nullopt;
}

Terminal::Terminal(int inputFd, int outputFd, const Environment& environment, SystemIo* io)
    : io_(io != nullptr ? *io : ownIo_),
      inputFd_(inputFd),
      outputFd_(outputFd),
      profile_(profileFor(environmentValue(environment, "TERM"), environmentValue(environment, "COLORTERM"))),
      writer_(profile_) {}

Terminal::~Terminal() { restoreAndUninstall(); }

// The kernel's release number; a kernel that cannot say, or says it in a
// form without a leading number, is taken to be new enough, since no POSIX
// system this builds on is older.
int Terminal::systemVersion() {
  utsname name{};
  if (::uname(&name) != 0 || name.release[0] < '0' || name.release[0] > '9') return 99;
  return std::atoi(name.release);
}

TerminalSize Terminal::readSize() {
  // A terminal that cannot say is taken to be the size the grid needs.
  return io_.windowSize(outputFd_).value_or(TerminalSize{80, TextScreen::kRows});
}

bool Terminal::sameTerminal() const {
  struct stat in {};
  struct stat out {};
  if (::fstat(inputFd_, &in) != 0 || ::fstat(outputFd_, &out) != 0) return false;
  return S_ISCHR(in.st_mode) && S_ISCHR(out.st_mode) && in.st_rdev == out.st_rdev;
}

DisplayStart Terminal::takeOver(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  inputIsTerminal_ = ::isatty(inputFd_) != 0;
  outputIsTerminal_ = ::isatty(outputFd_) != 0;
  decoder_.setInputIsTerminal(inputIsTerminal_);
  // Answers come back as input: with input from a pipe, or from another
  // terminal, they would be left for a shell to read. Such a terminal is
  // asked nothing.
  protocol_ = AnswerProtocol(inputIsTerminal_ && outputIsTerminal_ && sameTerminal());
  takenOverAt_ = io_.now();
  pacer_.begin(takenOverAt_);
  size_ = readSize();

  // A monochrome display shows 80 columns only, whatever the window.
  DisplayStart start;
  start.width = profile_.monochrome || size_.columns >= 80 ? 80 : 40;
  start.monochrome = profile_.monochrome;

  installSignalHandling();
  takeOverTerminal(inputFd_, outputFd_, profile_.alternateScreen);
  takenOver_ = true;
  // What was typed before now waits in the input, typed under the old modes.
  if (inputIsTerminal_ && typedAheadLineEndsAreEnter()) {
    typedAhead_ = static_cast<std::size_t>(std::max(0, io_.inputQueued(inputFd_)));
  }
  output_.append(enterSequence(profile_.alternateScreen));
  // Nothing is drawn until the program has something to show.
  writer_.invalidate();
  writer_.cursorHidden();
  // Without an alternate screen the program starts on the shell's screen,
  // which stays until the program writes over it.
  if (!profile_.alternateScreen) writer_.keepShownScreen(start.width);
  if (protocol_.canAsk()) {
    if (profile_.alternateScreen) {
      // How wide the terminal draws the card's ambiguous glyphs decides
      // whether each cell after one must be placed by its column. The glyph
      // goes where the first frame, which starts by clearing, wipes it out.
      output_ += "\x1b[H";  // cursor home
      output_ += glyphUtf8(kProbeCode);
      ask(Request::kCursor, CursorQuestion::kGlyphWidth);
      probing_ = true;
      probedAt_ = takenOverAt_;
    } else {
      ask(Request::kCursor, CursorQuestion::kPosition);
    }
  }
  pacer_.changed();
  try {
    writeSome();
    if (!profile_.alternateScreen && protocol_.canAsk()) askPosition();
  } catch (const SessionEnded&) {
    // Already gone; the next look at the terminal says so.
  }

  startScreen_ = TextScreen(start.width, start.monochrome);
  if (startCursor_) {
    // The grid's row and column where the terminal's cursor is.
    const Layout layout = layoutFor(start.width, size_);
    const int row = startCursor_->row - layout.top;
    const int column = (startCursor_->column - 1 - layout.left) / std::max(1, layout.cellWidth) + 1;
    start.cursorRow = std::clamp(row, 1, TextScreen::kRows);
    start.cursorColumn = std::clamp(column, 1, start.width);
    startScreen_.locate(static_cast<std::int16_t>(start.cursorRow), static_cast<std::int16_t>(start.cursorColumn));
  }
  model_ = &startScreen_;
  return start;
}

void Terminal::askPosition() {
  const Millis until = takenOverAt_ + kPositionPatience;
  while (!startCursor_ && !inputEnded_) {
    const Millis at = io_.now();
    if (at >= until) break;
    pollfd in{inputFd_, POLLIN, 0};
    const int ready = io_.poll(&in, 1, static_cast<int>((until - at).count()));
    if (ready < 0 && errno != EINTR) break;
    // Keys typed meanwhile wait, in order, for the program.
    if (ready > 0) readInput(keys_, keyboard_ != nullptr ? keyboard_->room() : Keyboard::kQueueCapacity);
  }
  // How wide the glyphs are, asked where the cursor is and the cell put back
  // after; not in the last columns, where a wide glyph would wrap.
  if (!startCursor_ || profile_.monochrome || startCursor_->column + 1 >= size_.columns) return;
  output_ += "\x1b" "7";  // save cursor
  output_ += glyphUtf8(kProbeCode);
  ask(Request::kCursor, CursorQuestion::kGlyphWidth);
  output_ += "\x1b" "8" "\x1b[X";  // restore cursor, erase the glyph
  probing_ = true;
  probedAt_ = io_.now();
  writeSome();
}

void Terminal::handBack(const TextScreen& screen, std::string_view report) {
  if (!takenOver_) return;
  model_ = &screen;
  // The last screen is drawn from the top-left, cut at the window's edge,
  // where it does not fit: a size notice must not be what is left.
  writer_.setClipping(true);
  const bool signalled = endingSignal_ != 0;
  try {
    if (!hungUp_) {
      // What the terminal has not read yet is out of date, and the hand-back
      // must not queue behind it.
      if (tailPending() || protocol_.behind(io_.now())) discardUnread();
      // The final state is shown before the terminal is given back, with the
      // terminal's cursor where the console's is: without an alternate screen
      // the user's shell goes on from there. After a signal the screen is
      // left as it is.
      if (!signalled) {
        pacer_.changed();
        renderFrame(false);
        writer_.parkCursor(screen, output_);
      }
      flushAll(false, io_.now() + AnswerProtocol::kEndPatience);
    }
  } catch (const SessionEnded&) {
  }
  // The screen is given back at once; answers still due are then collected
  // with the input still raw, so none is echoed or read by the shell.
  leaveScreen();
  if (!report.empty() && !hungUp_) {
    // Leaving the alternate screen took the report with it: show it once
    // more, on a row of its own, on the terminal the user is left with.
    // Without an alternate screen it is still there, the cursor just after
    // it: only end its line.
    if (profile_.alternateScreen) {
      writeBounded(outputFd_, "\r\n");
      writeBounded(outputFd_, report);
    }
    writeBounded(outputFd_, "\r\n");
  }
  using Ending = AnswerProtocol::Ending;
  awaitAnswers(hungUp_ ? Ending::kHangUp : signalled ? Ending::kSignal : Ending::kNormal);
  restoreAndUninstall();
  model_ = &startScreen_;
}

void Terminal::refuse(std::string_view message) { writeBounded(outputFd_, message); }

void Terminal::screenChanged(const TextScreen& screen) {
  model_ = &screen;
  if (!takenOver_) return;
  throwIfEnded();
  pacer_.changed();
  // Nothing more, unless the program has been drawing for a while without
  // looking at the keyboard: then it is shown how far it has got.
  const Millis at = io_.now();
  if (!pacer_.overdue(at) || at < nextBusyLook_) return;
  nextBusyLook_ = at + kBusyLookInterval;
  // Not a notice half-way: the program shows a grid that fits again before
  // it next looks at the keyboard.
  if (!layoutFor(screen.width(), size_).fits) return;
  handleSignals();
  if (keyboard_ != nullptr) readWaitingInput(*keyboard_);
  throwIfEnded();
  writeSome();
  if (frameAllowed(at)) {
    renderFrame(true);
    writeSome();
  }
}

void Terminal::bell() {
  if (!takenOver_) return;
  throwIfEnded();
  // Sounded in order with the frames around it.
  if (pacer_.dirty()) renderFrame(false);
  output_.push_back('\a');
  writeSome();
}

void Terminal::fetchKeys(Keyboard& keyboard, Fetch how) {
  if (!takenOver_) throw SessionEnded();
  for (;;) {
    throwIfEnded();
    handleSignals();
    const int pushed = readWaitingInput(keyboard);
    throwIfEnded();
    writeSome();
    if (pushed > 0 || keyboard.queued() > 0) {
      // A key is waiting: a finished picture is still shown before it is
      // taken, at once rather than at its frame time, so the program's every
      // operation has changed the display (a pass typed ahead of is seen).
      // Only a link that cannot take a frame now skips it, as it would any.
      if (how == Fetch::kFrame && pacer_.dirty() && linkTakesFrame(io_.now())) {
        renderFrame(true);
        writeSome();
      }
      return;
    }
    // Piped input that has ended leaves nothing to wait for: once the
    // queue is empty the program would poll for ever.
    if (inputEnded_) throw SessionEnded();
    if (how == Fetch::kNow) return;

    const Millis at = io_.now();
    if (pacer_.dirty() && frameAllowed(at)) {
      renderFrame(true);
      writeSome();
      if (how == Fetch::kFrame) return;
      continue;
    }
    // A poll with nothing new to show does not wait.
    if (how == Fetch::kFrame && !pacer_.dirty()) return;

    std::optional<Millis> until = pacer_.dirty() ? frameRetryAt(at) : std::nullopt;
    if (const auto deadline = decoder_.deadline(); deadline && (!until || *deadline < *until)) until = deadline;
    waitForEvent(until);
  }
}

void Terminal::waitForEvent(std::optional<Millis> until) {
  int timeout = -1;
  if (until) timeout = static_cast<int>(std::max<Millis::rep>(0, (*until - io_.now()).count()));
  pollfd fds[3] = {{inputFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}, {outputFd_, POLLOUT, 0}};
  // Input that has ended, or a queue with no room, is not waited on.
  fds[0].fd = inputEnded_ || !keys_.empty() || (keyboard_ != nullptr && keyboard_->room() <= kRoomMargin) ? -1 : inputFd_;
  const nfds_t count = tailPending() ? 3 : 2;
  const int ready = io_.poll(fds, count, timeout);
  if (ready < 0 && errno != EINTR) {
    hungUp_ = true;
    throw SessionEnded();
  }
  if (ready > 0 && count == 3 && (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
      (fds[2].revents & POLLOUT) == 0) {
    hungUp_ = true;
    throw SessionEnded();
  }
}

void Terminal::handleSignals() {
  const SignalEvents events = takeSignalEvents();
  if (events.ending != 0 && endingSignal_ == 0) {
    // The hand-back follows, and then the signal ends the process.
    endingSignal_ = events.ending;
    throw SessionEnded();
  }
  if (events.suspend) {
    try {
      // What the terminal has not read is of no use after the stop, and
      // must not keep it from stopping.
      if (tailPending() || protocol_.behind(io_.now())) discardUnread();
      flushAll(false, io_.now() + AnswerProtocol::kSignalPatience);
      awaitAnswers(AnswerProtocol::Ending::kSignal, false);
    } catch (const SessionEnded&) {
    }
    if (endingSignal_ != 0) throw SessionEnded();
    stopProcess();
    // Whatever was asked before has been answered or lost by now.
    protocol_.forget(io_.now());
    decoder_.giveUpStatusReports();
    decoder_.giveUpCursorReports();
    cursorQuestions_.clear();
    probing_ = false;
  }
  if (events.suspend || events.resumed) {
    // Whoever had the terminal while we were stopped may have changed its
    // modes and contents: take it over again and repaint everything.
    retakeTerminal();
    output_.append(enterSequence(profile_.alternateScreen));
  }
  if (events.suspend || events.resumed || events.resized) {
    size_ = readSize();
    writer_.invalidate();
    pacer_.changed();
  }
}

int Terminal::readInput(std::vector<KeyStroke>& out, std::size_t room) {
  if (inputEnded_) return 0;
  const Millis at = io_.now();
  int bytesRead = 0;
  char buffer[4096];
  for (int reads = 0; reads < kReadsPerLook && room > kRoomMargin; ++reads) {
    pollfd in{inputFd_, POLLIN, 0};
    const int ready = io_.poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    std::size_t want = std::min(sizeof buffer, room - kRoomMargin);
    // Bytes typed before the take-over are decoded on their own, as typed
    // under the modes of then: their LF is the Enter key.
    const bool typedAhead = typedAhead_ > 0;
    if (typedAhead) want = std::min(want, typedAhead_);
    const ssize_t n = io_.read(inputFd_, buffer, want);
    if (n > 0) {
      // Bytes found at the first look after a stall may have arrived long
      // ago: they still continue a sequence that was pending then.
      Millis arrival = at;
      if (const auto deadline = decoder_.deadline(); deadline && arrival >= *deadline) arrival = *deadline - Millis{1};
      const std::size_t before = out.size();
      if (typedAhead) decoder_.setInputIsTerminal(false);
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), arrival, out);
      if (typedAhead) {
        decoder_.setInputIsTerminal(inputIsTerminal_);
        typedAhead_ -= std::min(typedAhead_, static_cast<std::size_t>(n));
      }
      room -= std::min(room, out.size() - before);
      bytesRead += static_cast<int>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of input (0), a hang-up (EIO) or anything else: no more keys.
    inputEnded_ = true;
    if (inputIsTerminal_) hungUp_ = true;
    break;
  }
  // A pending sequence is given up only after a look that found nothing.
  if (bytesRead == 0) decoder_.expire(at, out);
  if (inputEnded_) decoder_.finish(out);
  takeAnswers();
  return bytesRead;
}

int Terminal::readWaitingInput(Keyboard& keyboard) {
  int pushed = pushKeys(keyboard);
  // Only as much as the queue has room for is read; the rest waits, in
  // order, in the terminal's own buffer.
  if (keys_.empty()) readInput(keys_, keyboard.room());
  return pushed + pushKeys(keyboard);
}

int Terminal::pushKeys(Keyboard& keyboard) {
  const std::size_t n = std::min(keys_.size(), keyboard.room());
  for (std::size_t i = 0; i < n; ++i) keyboard.push(keys_[i]);
  keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

void Terminal::ask(Request kind, CursorQuestion question) {
  if (kind == Request::kStatus) {
    output_ += kStatusRequest;
    decoder_.expectStatusReport();
  } else {
    output_ += kCursorRequest;
    decoder_.expectCursorReport();
    cursorQuestions_.push_back(question);
  }
  protocol_.asked(kind, io_.now());
}

void Terminal::takeAnswers() {
  const Millis at = io_.now();
  for (int n = decoder_.takeStatusReports(); n > 0; --n) protocol_.answered(Request::kStatus, at);
  // A cursor report answers the oldest cursor question, and says, as a
  // status report does, that what came before it has been shown.
  while (const auto report = decoder_.takeCursorReport()) {
    protocol_.answered(Request::kCursor, at);
    if (cursorQuestions_.empty()) continue;  // one given up before
    const CursorQuestion question = cursorQuestions_.front();
    cursorQuestions_.erase(cursorQuestions_.begin());
    if (question == CursorQuestion::kPosition) {
      startCursor_ = *report;
    } else if (question == CursorQuestion::kGlyphWidth && probing_) {
      probing_ = false;
      // One column on from where the glyph was written: at the top-left on
      // the alternate screen, at the cursor on the shell's screen.
      const CursorReport from = startCursor_.value_or(CursorReport{1, 1});
      glyphsNarrow_ = report->row == from.row && report->column == from.column + 1;
      writer_.setGlyphsNarrow(*glyphsNarrow_);
    }
  }
  followExpectations(at);
}

void Terminal::followExpectations(Millis at) {
  // Requests given up on: the same bytes are keys again (CSI 1;2 R is
  // Shift-F3), and an answer split by a pause no longer holds a key back.
  if (!protocol_.expects(Request::kCursor, at)) {
    decoder_.giveUpCursorReports();
    cursorQuestions_.clear();
    probing_ = false;
  }
  if (!protocol_.expects(Request::kStatus, at)) decoder_.giveUpStatusReports();
}

void Terminal::writeSome() {
  while (tailPending()) {
    const ssize_t n = io_.write(outputFd_, output_.data() + written_, output_.size() - written_);
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EIO (hung up), EPIPE (reader gone) or worse: nothing can be shown.
    hungUp_ = true;
    throw SessionEnded();
  }
  output_.clear();
  written_ = 0;
}

bool Terminal::frameAllowed(Millis at) {
  if (!pacer_.due(at)) return false;
  if (probing_ && at - probedAt_ < kProbePatience) return false;
  return linkTakesFrame(at);
}

bool Terminal::linkTakesFrame(Millis at) {
  // One frame at a time: the previous frame's tail goes first.
  if (tailPending()) return false;
  if (outputIsTerminal_ && io_.outputQueued(outputFd_) > kOutputQueueLimit) return false;
  return protocol_.allowsFrame(at);
}

std::optional<Millis> Terminal::frameRetryAt(Millis at) {
  std::optional<Millis> when;
  const auto earliest = [&](Millis t) {
    if (!when || t < *when) when = t;
  };
  if (const auto next = pacer_.nextFrame(); next && *next > at) earliest(*next);
  if (probing_ && at - probedAt_ < kProbePatience) earliest(probedAt_ + kProbePatience);
  if (outputIsTerminal_ && !tailPending() && io_.outputQueued(outputFd_) > kOutputQueueLimit) {
    earliest(at + FramePacer::kInterval);
  }
  if (const auto allowed = protocol_.allowedAt(at)) earliest(*allowed);
  return when;
}

void Terminal::renderFrame(bool askWhenShown) {
  const std::size_t before = output_.size();
  writer_.render(*model_, size_, output_);
  const Millis at = io_.now();
  pacer_.sent(at);
  const std::size_t bytes = output_.size() - before;
  if (bytes == 0) return;
  rendered_ = true;
  // A small frame (an echoed key) is not worth a request of its own.
  if (askWhenShown && bytes >= ScreenWriter::kSmallFrame) {
    if (const auto kind = protocol_.requestFor(at)) ask(*kind);
  }
  protocol_.frameSent(static_cast<long>(bytes), at);
}

void Terminal::discardUnread() {
  if (outputIsTerminal_) io_.discardOutput(outputFd_);
  output_.clear();
  written_ = 0;
  // A frame cut short may have begun a synchronized update; the terminal
  // may show an older frame than the one last sent.
  if (profile_.synchronizedOutput) output_ += "\x1b[?2026l";  // end synchronized update
  if (rendered_) writer_.invalidate();
}

void Terminal::awaitAnswers(AnswerProtocol::Ending how, bool atTheEnd) {
  if (inputEnded_ || hungUp_) return;
  const Millis start = io_.now();
  std::optional<Millis> until = protocol_.endWaitUntil(how, start);
  // Keys typed now are read and dropped with the answers: the program has
  // ended, and they would otherwise reach the shell mixed with answers. Past
  // the usual wait, one ends the wait: the person wants the shell back.
  const Millis keysEndWaitFrom = start + AnswerProtocol::kEndPatience;
  std::vector<KeyStroke> dropped;
  while (until && protocol_.due(io_.now()) > 0 && !inputEnded_) {
    const Millis at = io_.now();
    if (at >= *until) return;
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    const int ready = io_.poll(fds, 2, static_cast<int>((*until - at).count()));
    if (ready < 0 && errno != EINTR) return;
    const SignalEvents events = takeSignalEvents();
    if (events.ending != 0) {
      if (endingSignal_ == 0) endingSignal_ = events.ending;
      until = std::min(*until, io_.now() + AnswerProtocol::kSignalPatience);
    }
    if (events.suspend && atTheEnd) {
      // The screen is given back; the modes follow, and the process stops
      // as any program would. Nothing is waited for after.
      stopProcess();
      return;
    }
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      readInput(dropped, Keyboard::kQueueCapacity);
      const bool keyTyped = !dropped.empty();
      dropped.clear();
      if (hungUp_) return;
      if (keyTyped && io_.now() >= keysEndWaitFrom) return;
    }
  }
}

void Terminal::flushAll(bool askWhenShown, std::optional<Millis> until) {
  if (pacer_.dirty()) renderFrame(askWhenShown);
  for (;;) {
    writeSome();
    if (output_.empty()) return;
    int timeout = -1;
    if (until) {
      const Millis at = io_.now();
      if (at >= *until) return;
      timeout = static_cast<int>((*until - at).count());
    }
    pollfd out{outputFd_, POLLOUT, 0};
    const int ready = io_.poll(&out, 1, timeout);
    if (ready < 0 && errno != EINTR) {
      hungUp_ = true;
      throw SessionEnded();
    }
    if (ready > 0 && (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0) {
      hungUp_ = true;
      throw SessionEnded();
    }
  }
}

void Terminal::throwIfEnded() const {
  if (hungUp_ || endingSignal_ != 0) throw SessionEnded();
}

void Terminal::restoreAndUninstall() {
  if (!takenOver_) return;
  takenOver_ = false;
  // Past here nothing looks for a signal: one that comes acts at once.
  takeEndingSignalsAtOnce();
  const int ending = endingSignal_ != 0 ? endingSignal_ : takeSignalEvents().ending;
  restoreTerminal();
  removeSignalHandling();
  if (ending != 0) reraise(ending);
}

}  // namespace console::terminal
