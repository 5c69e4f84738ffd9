#include "console/terminal/terminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/run_time_error.h"
#include "console/terminal/takeover.h"

namespace console::terminal {
namespace {

// A frame is held back while the terminal still has more than this queued:
// a slow link then gets the latest state, not a backlog of old ones.
constexpr int kOutputQueueLimit = 1024;
// After a frame the terminal is asked to report once it has shown it (a
// device status report). While this many frames are unshown no new one is
// sent: the queue between the program and the screen, which on a slow link
// can hold seconds of output, never holds more than a frame or two, and a
// key ends the card at once.
constexpr std::string_view kStatusRequest = "\x1b[5n";  // device status report
constexpr int kFramesInFlight = 2;
// A terminal that stops answering holds frames back no longer than this, and
// the answers still due at the end are waited for no longer than this.
constexpr std::chrono::milliseconds kAnswerPatience{500};
// A terminal that has not answered within this long of the take-over is
// taken to be one that never does: it is asked no more (until an answer
// does come), and the end does not wait for it.
constexpr std::chrono::milliseconds kFirstAnswerWindow{1000};
// At an end within that window, its first answer is waited for this long.
constexpr std::chrono::milliseconds kFirstAnswerPatience{250};
// Reads per look at the input, so a flood of typed-ahead bytes cannot keep
// the program from drawing.
constexpr int kReadsPerLook = 16;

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

Terminal::Terminal(int inputFd, int outputFd, const Environment& environment)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      profile_(profileFor(environmentValue(environment, "TERM"), environmentValue(environment, "COLORTERM"))),
      writer_(profile_) {}

Terminal::~Terminal() { restoreAndUninstall(); }

Terminal::Millis Terminal::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

TerminalSize Terminal::readSize() const {
  winsize ws{};
  if (::ioctl(outputFd_, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    return {ws.ws_col, ws.ws_row};
  }
  // A terminal that cannot say is taken to be the size the grid needs.
  return {80, TextScreen::kRows};
}

DisplayStart Terminal::takeOver(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  inputIsTerminal_ = ::isatty(inputFd_) != 0;
  outputIsTerminal_ = ::isatty(outputFd_) != 0;
  // Answers come back as input: with input from a pipe they would be left
  // for the shell to read.
  asksForReports_ = inputIsTerminal_ && outputIsTerminal_;
  takenOverAt_ = now();
  size_ = readSize();

  DisplayStart start;
  start.width = size_.columns >= 80 ? 80 : 40;
  start.monochrome = profile_.monochrome;
  startScreen_ = TextScreen(start.width, start.monochrome);
  model_ = &startScreen_;

  installSignalHandling();
  takeOverTerminal(inputFd_, outputFd_, profile_.alternateScreen);
  takenOver_ = true;
  // The terminal shows the model from the start: blank, cursor hidden.
  output_.append(enterSequence(profile_.alternateScreen));
  writer_.invalidate();
  pacer_.changed();
  try {
    renderFrame(true);
    writeSome();
  } catch (const SessionEnded&) {
    // Already gone; the first screen change or key fetch says so.
  }
  return start;
}

void Terminal::handBack(const TextScreen& screen, std::string_view report) {
  if (!takenOver_) return;
  model_ = &screen;
  try {
    // The final state is shown before the terminal is given back, with the
    // terminal's cursor where the console's is: the user's shell goes on
    // from there.
    renderFrame(false);
    writer_.parkCursor(screen, output_);
    flushAll(false);
    awaitAnswers();
  } catch (const SessionEnded&) {
  }
  restoreAndUninstall();
  if (!report.empty() && !hungUp_) {
    // Leaving the alternate screen took the report with it: show it once
    // more on the terminal the user is left with. Without an alternate
    // screen it is still there, the cursor just after it: only end its line.
    if (profile_.alternateScreen) writeBounded(outputFd_, report);
    writeBounded(outputFd_, "\r\n");
  }
  model_ = &startScreen_;
}

void Terminal::refuse(std::string_view message) { writeBounded(outputFd_, message); }

void Terminal::screenChanged(const TextScreen& screen) {
  model_ = &screen;
  if (!takenOver_) return;
  throwIfEnded();
  pacer_.changed();
  handleSignals();
  // Keys typed while the program draws keep their place in the queue.
  if (keyboard_ != nullptr) readWaitingInput(*keyboard_);
  throwIfEnded();
  writeSome();
  frameIfDue();
}

void Terminal::bell() {
  if (!takenOver_) return;
  throwIfEnded();
  output_.push_back('\a');
  writeSome();
}

void Terminal::fetchKeys(Keyboard& keyboard, Fetch how) {
  const bool wait = how == Fetch::kKey;
  if (!takenOver_) throw SessionEnded();
  throwIfEnded();
  handleSignals();
  int pushed = readWaitingInput(keyboard);
  throwIfEnded();
  writeSome();
  frameIfDue();
  if (!wait) {
    // Piped input that has ended leaves nothing to wait for: once the
    // queue is empty the program would poll for ever.
    if (inputEnded_ && keyboard.queued() == 0) throw SessionEnded();
    return;
  }

  while (pushed == 0) {
    if (inputEnded_) throw SessionEnded();
    // Nothing is left unsent while the program waits.
    flushAll(true);

    int timeout = -1;
    const Millis at = now();
    if (const auto deadline = decoder_.deadline()) {
      timeout = static_cast<int>(std::max<Millis::rep>(0, (*deadline - at).count()));
    }
    pollfd fds[2] = {{inputFd_, POLLIN, 0}, {wakeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, wakeFd() >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno != EINTR) {
      hungUp_ = true;
      throw SessionEnded();
    }
    handleSignals();
    if (ready > 0 && fds[0].revents != 0) {
      pushed += readWaitingInput(keyboard);
    } else {
      decoder_.expire(now(), keys_);
      pushed += static_cast<int>(keys_.size());
      pushKeys(keyboard);
    }
    throwIfEnded();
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

int Terminal::readWaitingInput(Keyboard& keyboard) {
  if (inputEnded_) return 0;
  const Millis at = now();
  char buffer[4096];
  for (int reads = 0; reads < kReadsPerLook; ++reads) {
    pollfd in{inputFd_, POLLIN, 0};
    const int ready = ::poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = ::read(inputFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.feed(std::string_view(buffer, static_cast<std::size_t>(n)), at, keys_);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of input (0), a hang-up (EIO) or anything else: no more keys.
    inputEnded_ = true;
    if (inputIsTerminal_) hungUp_ = true;
    break;
  }
  decoder_.expire(at, keys_);
  if (inputEnded_) decoder_.finish(keys_);
  if (const int answers = decoder_.takeStatusReports(); answers > 0) {
    terminalAnswers_ = true;
    unansweredRequests_ = std::max(0, unansweredRequests_ - answers);
  }
  const int pushed = static_cast<int>(keys_.size());
  pushKeys(keyboard);
  return pushed;
}

void Terminal::pushKeys(Keyboard& keyboard) {
  for (KeyStroke key : keys_) keyboard.push(key);
  keys_.clear();
}

void Terminal::writeSome() {
  while (written_ < output_.size()) {
    const ssize_t n = ::write(outputFd_, output_.data() + written_, output_.size() - written_);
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

bool Terminal::outputBacklogged() const {
  if (!outputIsTerminal_) return false;
  int queued = 0;
  if (::ioctl(outputFd_, TIOCOUTQ, &queued) != 0) return false;
  return queued > kOutputQueueLimit;
}

void Terminal::frameIfDue() {
  // One frame at a time: the previous frame's tail goes first, and a slow
  // link is let drain, so the frame that goes out is the latest state.
  if (!pacer_.dirty() || written_ < output_.size()) return;
  const Millis at = now();
  if (!pacer_.due(at) || outputBacklogged() || waitingForTerminal(at)) return;
  renderFrame(true);
  writeSome();
}

void Terminal::renderFrame(bool askWhenShown) {
  const std::size_t before = output_.size();
  writer_.render(*model_, size_, output_);
  const Millis at = now();
  pacer_.sent(at);
  if (askWhenShown && asking(at) && output_.size() != before) {
    output_.append(kStatusRequest);
    ++unansweredRequests_;
    lastRequest_ = at;
  }
}

bool Terminal::asking(Millis at) const {
  return asksForReports_ && (terminalAnswers_ || at - takenOverAt_ < kFirstAnswerWindow);
}

bool Terminal::waitingForTerminal(Millis at) const {
  return terminalAnswers_ && unansweredRequests_ >= kFramesInFlight && at - lastRequest_ < kAnswerPatience;
}

void Terminal::awaitAnswers() {
  // An answer that came after the hand-back would reach the shell as text.
  if (unansweredRequests_ == 0 || keyboard_ == nullptr || !asking(now())) return;
  const Millis until = now() + (terminalAnswers_ ? kAnswerPatience : kFirstAnswerPatience);
  while (unansweredRequests_ > 0 && !inputEnded_) {
    const Millis at = now();
    if (at >= until) return;
    pollfd in{inputFd_, POLLIN, 0};
    const int ready = ::poll(&in, 1, static_cast<int>((until - at).count()));
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) readWaitingInput(*keyboard_);
    throwIfEnded();
  }
}

void Terminal::flushAll(bool askWhenShown) {
  if (pacer_.dirty()) renderFrame(askWhenShown);
  for (;;) {
    writeSome();
    if (output_.empty()) return;
    pollfd out{outputFd_, POLLOUT, 0};
    const int ready = ::poll(&out, 1, -1);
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
