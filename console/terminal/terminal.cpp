#include "console/terminal/terminal.h"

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
// (A pseudo-terminal always says 0; the status requests cover those.)
constexpr int kOutputQueueLimit = 1024;
// After a frame the terminal is asked to report once it has shown it (a
// device status report). While this many requests are unanswered no new
// frame is sent: the queue between the program and the screen, which on a
// slow link can hold seconds of output, never holds more than a frame or
// two, and a key ends the card at once.
constexpr std::string_view kStatusRequest = "\x1b[5n";  // device status report
constexpr std::string_view kCursorRequest = "\x1b[6n";  // cursor position report
constexpr int kRequestsInFlight = 2;
// A terminal that has not answered within this long of the take-over is
// taken to be one that never does: it is asked no more (until an answer
// does come), and its frames are kept to the byte budget.
constexpr Millis kFirstAnswerWindow{1000};
// The first frame waits this long at most for the glyph-width answer, so
// that a terminal that answers gets no needless moves from the start.
constexpr Millis kProbePatience{100};
// A terminal that answered before but has left its requests unanswered this
// long is taken to have stopped answering.
constexpr Millis kSilencePatience{5000};
// At the end the answers still due are waited for this long, so none reaches
// the shell; a terminal not yet heard from, within the first window, less.
constexpr Millis kEndPatience{2000};
constexpr Millis kFirstAnswerPatience{250};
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

// The kernel's release number; a kernel that cannot say is taken to be new
// enough, since no POSIX system this builds on is older.
int Terminal::systemVersion() {
  utsname name{};
  if (::uname(&name) != 0) return 99;
  return std::atoi(name.release);
}

TerminalSize Terminal::readSize() {
  // A terminal that cannot say is taken to be the size the grid needs.
  return io_.windowSize(outputFd_).value_or(TerminalSize{80, TextScreen::kRows});
}

DisplayStart Terminal::takeOver(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  inputIsTerminal_ = ::isatty(inputFd_) != 0;
  outputIsTerminal_ = ::isatty(outputFd_) != 0;
  decoder_.setInputIsTerminal(inputIsTerminal_);
  // Answers come back as input: with input from a pipe they would be left
  // for the shell to read.
  asksForReports_ = inputIsTerminal_ && outputIsTerminal_;
  takenOverAt_ = io_.now();
  pacer_.begin(takenOverAt_);
  size_ = readSize();

  // A monochrome display shows 80 columns only, whatever the window.
  DisplayStart start;
  start.width = profile_.monochrome || size_.columns >= 80 ? 80 : 40;
  start.monochrome = profile_.monochrome;
  startScreen_ = TextScreen(start.width, start.monochrome);
  model_ = &startScreen_;

  installSignalHandling();
  takeOverTerminal(inputFd_, outputFd_, profile_.alternateScreen);
  takenOver_ = true;
  output_.append(enterSequence(profile_.alternateScreen));
  if (asksForReports_) {
    // How wide the terminal draws the card's ambiguous glyphs decides
    // whether each cell after one must be placed by its column. The glyph
    // goes where the first frame, which starts by clearing, wipes it out.
    output_ += "\x1b[H";  // cursor home
    output_ += glyphUtf8(kProbeCode);
    output_ += kCursorRequest;
    decoder_.expectCursorReport();
    probing_ = true;
    unansweredRequests_ = 1;
    waitingSince_ = takenOverAt_;
  }
  // Nothing is drawn until the program has something to show.
  writer_.invalidate();
  writer_.cursorHidden();
  pacer_.changed();
  try {
    writeSome();
  } catch (const SessionEnded&) {
    // Already gone; the next look at the terminal says so.
  }
  return start;
}

void Terminal::handBack(const TextScreen& screen, std::string_view report) {
  if (!takenOver_) return;
  model_ = &screen;
  // The last screen is drawn from the top-left, cut at the window's edge,
  // where it does not fit: a size notice must not be what is left.
  writer_.setClipping(true);
  try {
    // The final state is shown before the terminal is given back, with the
    // terminal's cursor where the console's is: without an alternate screen
    // the user's shell goes on from there.
    pacer_.changed();
    renderFrame(false);
    writer_.parkCursor(screen, output_);
    flushAll(false, io_.now() + kEndPatience);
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
  try {
    awaitAnswers();
  } catch (const SessionEnded&) {
  }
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
    if (pushed > 0) return;
    // Piped input that has ended leaves nothing to wait for: once the
    // queue is empty the program would poll for ever.
    if (inputEnded_ && keyboard.queued() == 0) throw SessionEnded();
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
  if (events.suspend) {
    try {
      flushAll(false);
      awaitAnswers();
    } catch (const SessionEnded&) {
    }
    stopProcess();
    unansweredRequests_ = 0;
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
    const std::size_t want = std::min(sizeof buffer, room - kRoomMargin);
    const ssize_t n = io_.read(inputFd_, buffer, want);
    if (n > 0) {
      // Bytes found at the first look after a stall may have arrived long
      // ago: they still continue a sequence that was pending then.
      Millis arrival = at;
      if (const auto deadline = decoder_.deadline(); deadline && arrival >= *deadline) arrival = *deadline - Millis{1};
      const std::size_t before = out.size();
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), arrival, out);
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

void Terminal::takeAnswers() {
  int answers = decoder_.takeStatusReports();
  while (const auto report = decoder_.takeCursorReport()) {
    ++answers;
    if (probing_) {
      probing_ = false;
      glyphsNarrow_ = report->row == 1 && report->column == 2;
      writer_.setGlyphsNarrow(*glyphsNarrow_);
    }
  }
  if (answers == 0) return;
  terminalAnswers_ = true;
  unansweredRequests_ = std::max(0, unansweredRequests_ - answers);
  waitingSince_ = io_.now();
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

bool Terminal::asking(Millis at) {
  if (!asksForReports_) return false;
  if (terminalAnswers_ && unansweredRequests_ > 0 && at - waitingSince_ >= kSilencePatience) {
    // It has stopped answering: pace it as one that never did.
    terminalAnswers_ = false;
  }
  return terminalAnswers_ || at - takenOverAt_ < kFirstAnswerWindow;
}

bool Terminal::frameAllowed(Millis at) {
  // One frame at a time: the previous frame's tail goes first.
  if (!pacer_.due(at) || tailPending()) return false;
  if (probing_ && at - takenOverAt_ < kProbePatience) return false;
  if (outputIsTerminal_ && io_.outputQueued(outputFd_) > kOutputQueueLimit) return false;
  if (asking(at)) return unansweredRequests_ < kRequestsInFlight;
  // A terminal that could answer but does not: its speed is unknown.
  if (asksForReports_) return budget_.allows(at);
  return true;
}

std::optional<Millis> Terminal::frameRetryAt(Millis at) {
  std::optional<Millis> when;
  const auto earliest = [&](Millis t) {
    if (!when || t < *when) when = t;
  };
  if (const auto next = pacer_.nextFrame(); next && *next > at) earliest(*next);
  if (probing_ && at - takenOverAt_ < kProbePatience) earliest(takenOverAt_ + kProbePatience);
  if (outputIsTerminal_ && !tailPending() && io_.outputQueued(outputFd_) > kOutputQueueLimit) {
    earliest(at + FramePacer::kInterval);
  }
  if (asking(at)) {
    if (unansweredRequests_ >= kRequestsInFlight) {
      earliest(terminalAnswers_ ? waitingSince_ + kSilencePatience : takenOverAt_ + kFirstAnswerWindow);
    }
  } else if (asksForReports_) {
    if (const auto allowed = budget_.allowedAt(at)) earliest(*allowed);
  }
  return when;
}

void Terminal::renderFrame(bool askWhenShown) {
  const std::size_t before = output_.size();
  writer_.render(*model_, size_, output_);
  const Millis at = io_.now();
  pacer_.sent(at);
  const std::size_t bytes = output_.size() - before;
  if (bytes == 0) return;
  // A small frame (an echoed key) is not worth a request of its own, nor is
  // one sent while the take-over's question is still out: its answer says
  // as much.
  if (askWhenShown && bytes >= ScreenWriter::kSmallFrame && !probing_ && asking(at) &&
      unansweredRequests_ < kRequestsInFlight) {
    output_.append(kStatusRequest);
    if (unansweredRequests_++ == 0) waitingSince_ = at;
  }
  budget_.spend(static_cast<long>(bytes), at);
}

void Terminal::awaitAnswers() {
  if (unansweredRequests_ == 0 || inputEnded_) return;
  Millis until = io_.now();
  if (terminalAnswers_) {
    until += kEndPatience;
  } else if (asking(until)) {
    until = std::min(until + kFirstAnswerPatience, takenOverAt_ + kFirstAnswerWindow);
  } else {
    return;
  }
  // Keys typed now are read and dropped with the answers: the program has
  // ended, and they would otherwise reach the shell mixed with answers.
  std::vector<KeyStroke> dropped;
  while (unansweredRequests_ > 0 && !inputEnded_) {
    const Millis at = io_.now();
    if (at >= until) return;
    pollfd in{inputFd_, POLLIN, 0};
    const int ready = io_.poll(&in, 1, static_cast<int>((until - at).count()));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      readInput(dropped, Keyboard::kQueueCapacity);
      dropped.clear();
    }
    throwIfEnded();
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
  if (hungUp_) throw SessionEnded();
}

void Terminal::restoreAndUninstall() {
  if (!takenOver_) return;
  takenOver_ = false;
  restoreTerminal();
  removeSignalHandling();
}

}  // namespace console::terminal
