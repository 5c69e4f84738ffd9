#include "console/terminal/terminal.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/run_time_error.h"
#include "console/posix/takeover.h"
#include "console/posix/write_bounded.h"

namespace console::terminal {
namespace {

using Millis = std::chrono::milliseconds;

// Without an alternate screen the program starts on the shell's screen,
// where the cursor is: the take-over waits this long at most to hear where.
constexpr Millis kPositionPatience{250};
// While busy drawing with frames held back, the link is looked at no more
// often than this.
constexpr Millis kBusyLookInterval{8};

std::string_view environmentValue(const Environment& environment, const char* name) {
  if (!environment) return {};
  const char* value = environment(name);
  return value == nullptr ? std::string_view{} : std::string_view{value};
}

// Whether input and output are one terminal, whose answers we read.
bool sameTerminal(int inputFd, int outputFd) {
  struct stat in {};
  struct stat out {};
  if (::fstat(inputFd, &in) != 0 || ::fstat(outputFd, &out) != 0) return false;
  return S_ISCHR(in.st_mode) && S_ISCHR(out.st_mode) && in.st_rdev == out.st_rdev;
}

// Read once the previous dispositions are back.
bool hangUpsIgnored() {
  struct sigaction action {};
  return ::sigaction(SIGHUP, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

bool failedWithoutRoom(const pollfd& out) {
  return (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0;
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
      profile_(profileFor(environmentValue(environment, "TERM"), environmentValue(environment, "COLORTERM"))),
      input_(io_, inputFd),
      output_(io_, outputFd, profile_) {}

Terminal::~Terminal() { restoreAndUninstall(); }

int Terminal::systemVersion() { return posix::systemVersionFrom(io_.kernelRelease()); }

DisplayStart Terminal::takeOver(Keyboard& keyboard) {
  keyboard_ = &keyboard;
  input_.begin();
  output_.begin();
  // Answers come back as input: with input from a pipe, or from another
  // terminal, they would be left for a shell to read. Such a terminal is
  // asked nothing.
  protocol() = AnswerProtocol(input_.isTerminal() && output_.isTerminal() && sameTerminal(input_.fd(), output_.fd()),
                              protocol().unheardPatience());
  input_.decoder().setAwaitedAnswers(&protocol().awaited());
  takenOverAt_ = io_.now();
  pacer_.begin(takenOverAt_);

  // A monochrome display shows 80 columns only, whatever the window.
  DisplayStart start;
  start.width = profile_.monochrome || output_.size().columns >= 80 ? 80 : 40;
  start.monochrome = profile_.monochrome;

  posix::installSignalHandling();
  posix::takeOverTerminal(input_.fd(), output_.fd(), profile_.alternateScreen);
  takenOver_ = true;
  showing_ = true;
  if (posix::typedAheadLineEndsAreEnter()) input_.countTypedAhead();
  enter(start);
  pacer_.changed();
  try {
    writeSome();
    if (!profile_.alternateScreen && protocol().canAsk()) askPosition();
  } catch (const SessionEnded&) {
    // Already gone; the next look at the terminal says so.
  }
  placeStartCursor(start);
  return start;
}

void Terminal::enter(const DisplayStart& start) {
  output_.append(posix::enterSequence(profile_.alternateScreen));
  ScreenWriter& writer = output_.writer();
  // Nothing is drawn until the program has something to show.
  writer.invalidate();
  writer.cursorHidden();
  // Without an alternate screen the program starts on the shell's screen,
  // which stays until the program writes over it.
  if (!profile_.alternateScreen) writer.keepShownScreen(start.width);
  if (!protocol().canAsk()) return;
  // Asked on the screen the program uses: the keyboard protocol keeps a
  // stack of flags for each screen.
  questions_.askFeatures(output_.pending(), io_.now());
  if (profile_.alternateScreen) {
    // How wide the terminal draws the card's ambiguous glyphs decides
    // whether each cell after one must be placed by its column.
    questions_.probeGlyphWidth(false, output_.pending(), io_.now());
  } else {
    ask(Request::kCursor, CursorQuestion::kPosition);
  }
}

void Terminal::placeStartCursor(DisplayStart& start) {
  output_.showStart(TextScreen(start.width, start.monochrome));
  const auto& cursor = questions_.startCursor();
  if (!cursor) return;
  startCursorKnown_ = true;
  const Layout layout = layoutFor(start.width, output_.size());
  const int row = cursor->row - layout.top;
  const int column = (cursor->column - 1 - layout.left) / std::max(1, layout.cellWidth) + 1;
  start.cursorRow = std::clamp(row, 1, TextScreen::kRows);
  start.cursorColumn = std::clamp(column, 1, start.width);
  output_.startScreen().locate(static_cast<std::int16_t>(start.cursorRow), static_cast<std::int16_t>(start.cursorColumn));
}

void Terminal::askPosition() {
  const Millis until = takenOverAt_ + kPositionPatience;
  while (!questions_.startCursor() && !input_.ended()) {
    const Millis at = io_.now();
    if (at >= until) break;
    pollfd in{input_.fd(), POLLIN, 0};
    const int ready = io_.poll(&in, 1, static_cast<int>((until - at).count()));
    if (ready < 0 && errno != EINTR) break;
    // Keys typed meanwhile wait, in order, for the program.
    if (ready > 0) {
      input_.readHeld(keyboard_ != nullptr ? keyboard_->room() : Keyboard::kQueueCapacity);
      takeAnswers();
    }
  }
  // How wide the glyphs are, asked where the cursor is and the cell put back
  // after; not in the last columns, where a wide glyph would wrap.
  const auto& cursor = questions_.startCursor();
  if (!cursor || profile_.monochrome || cursor->column + 1 >= output_.size().columns) return;
  questions_.probeGlyphWidth(true, output_.pending(), io_.now());
  writeSome();
}

void Terminal::handBack(const ProgramEnd& end) {
  if (!takenOver_) return;
  // A terminal has no width to set back: its last frame is the program's
  // own last screen, and leaving the alternate screen is what clears it.
  const TextScreen& screen = end.last;
  const std::string_view report = end.report;
  showing_ = false;
  // Without an alternate screen, and not knowing where the shell's text
  // ended, a report the program has drawn nothing else around is written
  // where the terminal's cursor is, on a line of its own: placed by the
  // model's rows it could land on the shell's lines.
  const bool reportAtCursor = !profile_.alternateScreen && !startCursorKnown_ && !report.empty() &&
                              output_.writer().showsOnlyKeptScreen();
  output_.show(screen);
  // The last screen is drawn from the top-left, cut at the window's edge,
  // where it does not fit: a size notice must not be what is left.
  output_.writer().setClipping(true);
  const bool signalled = endingSignal_ != 0;
  try {
    if (!hungUp()) {
      // What the terminal has not read yet is out of date, and the hand-back
      // must not queue behind it.
      if (tailPending() || protocol().behind(io_.now())) discardUnread();
      // The final state is shown before the terminal is given back, with the
      // terminal's cursor where the console's is: without an alternate screen
      // the user's shell goes on from there. After a signal the screen is
      // left as it is.
      if (reportAtCursor && !signalled) {
        output_.append("\r\n");
        output_.append(report);
        pacer_.sent(io_.now());
      } else if (!signalled) {
        pacer_.changed();
        renderFrame(false);
        output_.writer().parkCursor(screen, output_.pending());
      }
      flushAll(false, io_.now() + AnswerProtocol::kEndPatience);
    }
  } catch (const SessionEnded&) {
  }
  // The screen is given back at once; answers still due are then collected
  // with the input still raw, so none is echoed or read by the shell.
  posix::leaveScreen();
  if (!report.empty() && !hungUp()) {
    // Leaving the alternate screen took the report with it: show it once
    // more, on a row of its own, on the terminal the user is left with.
    // Without an alternate screen it is still there, the cursor just after
    // it: only end its line.
    if (profile_.alternateScreen) {
      posix::writeBounded(output_.fd(), "\r\n");
      posix::writeBounded(output_.fd(), report);
    }
    posix::writeBounded(output_.fd(), "\r\n");
  }
  using Ending = AnswerProtocol::Ending;
  awaitAnswers(hungUp() ? Ending::kHangUp : signalled ? Ending::kSignal : Ending::kNormal);
  restoreAndUninstall();
  output_.showStart();
}

void Terminal::refuse(std::string_view message) { posix::writeBounded(output_.fd(), message); }

void Terminal::screenChanged(const TextScreen& screen) {
  output_.show(screen);
  // An end found here is raised at the program's next look at the keyboard,
  // so that no screen operation is cut short.
  if (!takenOver_ || hungUp() || endingSignal_ != 0) return;
  pacer_.changed();
  // Nothing more, unless the program has been drawing for a while without
  // looking at the keyboard: then it is shown how far it has got.
  const Millis at = io_.now();
  if (!pacer_.overdue(at) || at < nextBusyLook_) return;
  nextBusyLook_ = at + kBusyLookInterval;
  // Not a notice half-way: the program shows a grid that fits again before
  // it next looks at the keyboard.
  if (!layoutFor(screen.width(), output_.size()).fits) return;
  try {
    handleSignals();
    if (keyboard_ != nullptr) readWaitingInput(*keyboard_);
    throwIfEnded();
    writeSome();
    sendFrameIfAllowed(at);
  } catch (const SessionEnded&) {
    // Recorded (hung up, or the ending signal): fetchKeys raises it.
  }
}

void Terminal::bell() {
  if (!takenOver_ || hungUp() || endingSignal_ != 0) return;
  // Sounded in order with the frames around it.
  if (pacer_.dirty()) renderFrame(false);
  output_.append("\a");
  try {
    writeSome();
  } catch (const SessionEnded&) {
    // Hung up: fetchKeys raises it.
  }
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
      if (how == Fetch::kPictureFinished && pacer_.dirty() && linkTakesFrame(io_.now())) {
        renderFrame(true);
        writeSome();
      }
      return;
    }
    // Piped input that has ended leaves nothing to wait for: once the
    // queue is empty the program would poll for ever.
    if (input_.ended()) throw SessionEnded();
    if (how == Fetch::kNow) return;

    const Millis at = io_.now();
    if (pacer_.dirty() && sendFrameIfAllowed(at)) {
      if (how == Fetch::kPictureFinished) return;
      continue;
    }
    // A poll with nothing new to show does not wait.
    if (how == Fetch::kPictureFinished && !pacer_.dirty()) return;

    std::optional<Millis> until = pacer_.dirty() ? frameRetryAt(at) : std::nullopt;
    if (const auto deadline = input_.decoder().deadline(); deadline && (!until || *deadline < *until)) until = deadline;
    waitForEvent(until);
  }
}

bool Terminal::sendFrameIfAllowed(Millis at) {
  if (!frameAllowed(at)) return false;
  renderFrame(true);
  writeSome();
  return true;
}

void Terminal::waitForEvent(std::optional<Millis> until) {
  int timeout = -1;
  if (until) timeout = static_cast<int>(std::max<Millis::rep>(0, (*until - io_.now()).count()));
  // The output is watched for room when a tail is pending, and always for a
  // hang-up: with keys from a pipe nothing else would show that it went.
  const short outputEvents = tailPending() ? POLLOUT : 0;
  pollfd fds[3] = {{input_.fd(), POLLIN, 0}, {posix::wakeFd(), POLLIN, 0}, {output_.fd(), outputEvents, 0}};
  // Input that has ended, or a queue with no room, is not waited on.
  if (!input_.worthWaitingOn(keyboard_)) fds[0].fd = -1;
  const int ready = io_.poll(fds, 3, timeout);
  if (ready < 0 && errno != EINTR) output_.hangUp();
  if (ready > 0 && failedWithoutRoom(fds[2])) output_.hangUp();
}

void Terminal::handleSignals() {
  const posix::SignalEvents events = posix::takeSignalEvents();
  if (events.ending != 0 && endingSignal_ == 0) {
    // The hand-back follows, and then the signal ends the process.
    endingSignal_ = events.ending;
    throw SessionEnded();
  }
  if (events.suspend) suspend();
  if (events.suspend || events.resumed) {
    // Whoever had the terminal while we were stopped may have changed its
    // modes and contents: take it over again and repaint everything.
    posix::retakeTerminal();
    output_.append(posix::enterSequence(profile_.alternateScreen));
    showing_ = true;
    pushKeyboardFlags();
  }
  if (events.suspend || events.resumed || events.resized) {
    output_.readSize();
    output_.writer().invalidate();
    pacer_.changed();
  }
}

void Terminal::suspend() {
  showing_ = false;
  try {
    // What the terminal has not read is of no use after the stop, and
    // must not keep it from stopping.
    if (tailPending() || protocol().behind(io_.now())) discardUnread();
    flushAll(false, io_.now() + AnswerProtocol::kSignalPatience);
    awaitAnswers(AnswerProtocol::Ending::kSignal, false);
  } catch (const SessionEnded&) {
  }
  if (endingSignal_ != 0) throw SessionEnded();
  posix::stopProcess();
  // Whatever was asked before has been answered or lost by now.
  questions_.forget(io_.now());
}

int Terminal::readInput(std::vector<KeyStroke>& out, std::size_t room) {
  if (input_.ended()) return 0;
  const int bytesRead = input_.read(out, room);
  takeAnswers();
  return bytesRead;
}

int Terminal::readWaitingInput(Keyboard& keyboard) {
  int pushed = input_.pushHeld(keyboard);
  // Only as much as the queue has room for is read; the rest waits, in
  // order, in the terminal's own buffer.
  if (!input_.holdsKeys() && !input_.ended()) {
    // Answers come only with bytes, and are given up only while some are
    // awaited: a look at a queue filled by a paste costs nothing more.
    if (input_.readHeld(keyboard.room()) > 0 || protocol().awaited().any()) takeAnswers();
  }
  return pushed + input_.pushHeld(keyboard);
}

void Terminal::ask(Request kind, CursorQuestion question) {
  questions_.ask(kind, question, output_.pending(), io_.now());
}

void Terminal::takeAnswers() {
  questions_.takeAnswers(input_.decoder(), output_.writer(), io_.now());
  pushKeyboardFlags();
}

void Terminal::pushKeyboardFlags() {
  // Only the disambiguation flag: with it every key the card reads maps as
  // on the PC. Reporting releases, or every key as an escape code, would
  // bring keys (Shift alone, a key let go) the PC has none for.
  if (!showing_ || !questions_.keyboardProtocol() || posix::keyboardFlagsArePushed()) return;
  output_.append("\x1b[>1u");
  posix::keyboardFlagsPushed();
}

bool Terminal::frameAllowed(Millis at) {
  if (!pacer_.due(at)) return false;
  if (questions_.probeHoldsFrame(at)) return false;
  return linkTakesFrame(at);
}

bool Terminal::linkTakesFrame(Millis at) {
  // On the shell's screen, not knowing where its text ends, a monochrome
  // display (which shows no more of the program than its report) is shown
  // nothing until the hand-back writes the report after the shell's text.
  if (profile_.monochrome && !profile_.alternateScreen && !startCursorKnown_) return false;
  // One frame at a time: the previous frame's tail goes first.
  if (tailPending()) return false;
  if (output_.congested()) return false;
  return protocol().allowsFrame(at);
}

std::optional<Millis> Terminal::frameRetryAt(Millis at) {
  std::optional<Millis> when;
  const auto earliest = [&](Millis t) {
    if (!when || t < *when) when = t;
  };
  if (const auto next = pacer_.nextFrame(); next && *next > at) earliest(*next);
  if (questions_.probeHoldsFrame(at)) earliest(questions_.probeGivenUpAt());
  if (!tailPending() && output_.congested()) earliest(at + FramePacer::kInterval);
  if (const auto allowed = protocol().allowedAt(at)) earliest(*allowed);
  return when;
}

void Terminal::renderFrame(bool askWhenShown) {
  const std::size_t bytes = output_.renderFrame();
  const Millis at = io_.now();
  pacer_.sent(at);
  if (bytes == 0) return;
  // A small frame (an echoed key) is not worth a request of its own.
  if (askWhenShown && bytes >= ScreenWriter::kSmallFrame) {
    if (const auto kind = protocol().requestFor(at)) ask(*kind);
  }
  protocol().frameSent(static_cast<long>(bytes), at);
}

void Terminal::awaitAnswers(AnswerProtocol::Ending how, bool atTheEnd) {
  if (input_.ended() || hungUp()) return;
  const Millis start = io_.now();
  std::optional<Millis> until = protocol().endWaitUntil(how, start);
  // Past the usual wait, a key ends the wait: the person wants the shell
  // back.
  const Millis keysEndWaitFrom = start + AnswerProtocol::kEndPatience;
  while (until && protocol().due() > 0 && !input_.ended()) {
    if (!awaitAnswer(until, keysEndWaitFrom, atTheEnd)) return;
  }
}

bool Terminal::awaitAnswer(std::optional<Millis>& until, Millis keysEndWaitFrom, bool atTheEnd) {
  const Millis at = io_.now();
  if (at >= *until) return false;
  pollfd fds[2] = {{input_.fd(), POLLIN, 0}, {posix::wakeFd(), POLLIN, 0}};
  // Bytes read already and not yet decoded are input as much as the
  // terminal's: no wait for them.
  const bool inHand = input_.buffered();
  const int ready = io_.poll(fds, 2, inHand ? 0 : static_cast<int>((*until - at).count()));
  if (ready < 0 && errno != EINTR) return false;
  const posix::SignalEvents events = posix::takeSignalEvents();
  if (events.ending != 0) {
    if (endingSignal_ == 0) endingSignal_ = events.ending;
    until = std::min(*until, io_.now() + AnswerProtocol::kSignalPatience);
  }
  if (events.suspend && atTheEnd) {
    // The screen is given back; the modes follow, and the process stops
    // as any program would. Nothing is waited for after.
    posix::stopProcess();
    return false;
  }
  if (inHand || (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0)) {
    // Keys typed now are read and dropped with the answers: the program has
    // ended, and they would otherwise reach the shell mixed with answers.
    std::vector<KeyStroke> dropped;
    readInput(dropped, Keyboard::kQueueCapacity);
    if (hungUp()) return false;
    if (!dropped.empty() && io_.now() >= keysEndWaitFrom) return false;
  }
  return true;
}

void Terminal::flushAll(bool askWhenShown, std::optional<Millis> until) {
  if (pacer_.dirty()) renderFrame(askWhenShown);
  output_.writeAll(until);
}

void Terminal::throwIfEnded() const {
  if (hungUp() || endingSignal_ != 0) throw SessionEnded();
}

void Terminal::restoreAndUninstall() {
  if (!takenOver_) return;
  takenOver_ = false;
  // Past here nothing looks for a signal: one that comes acts at once.
  posix::takeEndingSignalsAtOnce();
  int ending = endingSignal_ != 0 ? endingSignal_ : posix::takeSignalEvents().ending;
  posix::restoreTerminal();
  posix::removeSignalHandling();
  // A terminal that went away without a SIGHUP (its pty closed under us)
  // ends the process as the hang-up would have; not where hang-ups were
  // ignored when we came (nohup), as the signal would have been.
  if (ending == 0 && hungUp() && !hangUpsIgnored()) ending = SIGHUP;
  if (ending != 0) posix::reraise(ending);
}

}  // namespace console::terminal
