#include "console/posix/takeover.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>

#include "console/posix/write_bounded.h"

namespace console::posix {
namespace {

constexpr std::string_view kEnterAlternate = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view kEnterPlain = "\x1b[?25l";
// A frame cut short by a signal ends in the middle of a control sequence at
// worst: the ESC that starts these ends it, as terminals abandon a sequence
// at the next ESC.
constexpr std::string_view kLeaveAlternate = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kLeavePlain = "\x1b[0m\x1b[?25h";
// The same, after popping the keyboard protocol's flags.
constexpr std::string_view kPopLeaveAlternate = "\x1b[<u\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view kPopLeavePlain = "\x1b[<u\x1b[0m\x1b[?25h";

// What the restore routine gives back. This is the one global of the
// POSIX layer, and it has to be: signal handlers and the terminate
// handler run the restore routine and have nothing else to reach it by.
// Written only by the program's flow while no restore can be wanted from it
// half-way (`active` is set last, behind a signal fence, and cleared first);
// read by handlers.
struct RestoreState {
  volatile sig_atomic_t active = 0;
  // The terminal whose modes are changed: the input, or with input from a
  // pipe the output, where only echo is turned off (see applyTakeOver).
  int modesFd = -1;
  bool hasModes = false;
  bool rawInput = false;
  termios savedModes{};
  int outputFd = -1;
  int savedOutputFlags = 0;
  bool alternateScreen = false;
  // The leave sequence has been written already.
  volatile sig_atomic_t screenLeft = 0;
  // The keyboard protocol's flags are pushed, and not yet popped.
  volatile sig_atomic_t keyboardPushed = 0;
  // A failed restore step has been noted on standard error.
  volatile sig_atomic_t failureNoted = 0;
};
RestoreState state;

// Said once when the modes or file flags could not be put back, so that the
// person knows why the shell misbehaves.
constexpr std::string_view kRestoreFailure =
    "the terminal could not be given back as it was found; the command `reset` restores it\n";

// Signal bookkeeping, also reached from handlers.
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t suspendPending = 0;
volatile sig_atomic_t resumePending = 0;
int wakePipe[2] = {-1, -1};
// A byte may be in the wake pipe: the pipe is emptied only then, so that a
// look for signals costs no system call when none came (a paste is looked
// at once a key).
volatile sig_atomic_t wakePending = 0;

// Signals whose default action ends the process, from another process (or
// a timer): the program's flow hands the terminal back, collects the answers
// still due for a moment and re-raises. Faults of the program itself are
// restored and re-raised at once. SIGKILL and SIGSTOP cannot be caught.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kFlowSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

// What was in place before, by signal number.
struct sigaction previousActions[NSIG];
bool saved[NSIG] = {};
bool installed = false;
// The program's flow looks for an ending signal (it waits on the wake pipe):
// the handler only records the first one. Otherwise, and for a second one,
// the handler gives the terminal back and re-raises at once.
volatile sig_atomic_t flowTakesEndingSignals = 0;
volatile sig_atomic_t endingSignal = 0;
std::terminate_handler previousTerminate = nullptr;


void applyTakeOver() {
  if (state.hasModes) {
    // With keys from a pipe, what is typed on the terminal is not the card's
    // input; it must only not be echoed over the card. Signal keys keep
    // working there, as the card has no other way to be stopped.
    termios modes = state.savedModes;
    if (state.rawInput) {
      modes = rawModeFrom(state.savedModes);
    } else {
      modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    }
    while (::tcsetattr(state.modesFd, TCSANOW, &modes) != 0 && errno == EINTR) {
    }
  }
  ::fcntl(state.outputFd, F_SETFL, state.savedOutputFlags | O_NONBLOCK);
}

void wake() noexcept {
  if (wakePipe[1] < 0) return;
  wakePending = 1;
  const int saved = errno;
  const char byte = 0;
  // A full pipe already wakes the program; the byte is not needed then.
  [[maybe_unused]] ssize_t n = ::write(wakePipe[1], &byte, 1);
  errno = saved;
}

void onFatalSignal(int sig) {
  restoreTerminal();
  // The default action, so the exit status tells what happened. The signal
  // is blocked while this runs and is delivered as soon as it returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void onEndingSignal(int sig) {
  if (flowTakesEndingSignals != 0 && endingSignal == 0) {
    endingSignal = sig;
    wake();
    return;
  }
  onFatalSignal(sig);
}

void saveAction(int sig) {
  if (sig <= 0 || sig >= NSIG) return;
  saved[sig] = ::sigaction(sig, nullptr, &previousActions[sig]) == 0;
}

bool ignoredBefore(int sig) { return saved[sig] && previousActions[sig].sa_handler == SIG_IGN; }

void onFlowSignal(int sig) {
  switch (sig) {
    case SIGWINCH: resizePending = 1; break;
    case SIGTSTP: suspendPending = 1; break;
    case SIGCONT: resumePending = 1; break;
    default: break;
  }
  wake();
}

[[noreturn]] void onTerminate() {
  restoreTerminal();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void setAction(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(sig, &action, nullptr);
}

}  // namespace

termios rawModeFrom(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(
      IGNBRK     // a break is not dropped...
      | BRKINT   // ...nor turned into SIGINT: it reads as a NUL byte
      | PARMRK   // no 0xFF 0x00 marking of bad bytes
      | ISTRIP   // all eight bits of each byte
      | INLCR    // NL stays NL
      | IGNCR    // CR is not dropped
      | ICRNL    // CR stays CR: Enter is code 13
      | IXON);   // Ctrl-S and Ctrl-Q are keystrokes, not flow control
  raw.c_lflag &= ~static_cast<tcflag_t>(
      ECHO       // the program echoes what it wants
      | ECHONL   // not even NL is echoed
      | ICANON   // bytes arrive as typed, not by the line
      | ISIG     // Ctrl-C, Ctrl-Z, Ctrl-\ are keystrokes 3, 26, 28
      | IEXTEN); // Ctrl-V and Ctrl-O are keystrokes
  raw.c_cflag &= ~static_cast<tcflag_t>(
      CSIZE      // eight-bit characters...
      | PARENB); // ...with no parity
  raw.c_cflag |= CS8;
  // Output processing stays as it was: the program never writes a line feed.
  // A read returns as soon as one byte is there; the program polls first.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

std::string_view enterSequence(bool alternateScreen) {
  return alternateScreen ? kEnterAlternate : kEnterPlain;
}

std::string_view leaveSequence(bool alternateScreen, bool keyboardPushed) {
  if (keyboardPushed) return alternateScreen ? kPopLeaveAlternate : kPopLeavePlain;
  return alternateScreen ? kLeaveAlternate : kLeavePlain;
}

void keyboardFlagsPushed() noexcept { state.keyboardPushed = 1; }

bool keyboardFlagsArePushed() noexcept { return state.keyboardPushed != 0; }

void takeOverTerminal(int inputFd, int outputFd, bool alternateScreen) {
  state.active = 0;
  state.modesFd = inputFd;
  state.rawInput = ::tcgetattr(inputFd, &state.savedModes) == 0;
  state.hasModes = state.rawInput;
  if (!state.hasModes && ::tcgetattr(outputFd, &state.savedModes) == 0) {
    state.modesFd = outputFd;
    state.hasModes = true;
  }
  state.outputFd = outputFd;
  const int flags = ::fcntl(outputFd, F_GETFL);
  state.savedOutputFlags = flags < 0 ? 0 : flags;
  state.alternateScreen = alternateScreen;
  state.screenLeft = 0;
  state.keyboardPushed = 0;
  state.failureNoted = 0;
  // Armed before anything changes, so any way out from here gives it back;
  // the fence keeps a handler from seeing it armed before the state is set.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.active = 1;
  applyTakeOver();
}

void retakeTerminal() {
  if (state.outputFd < 0) return;
  state.screenLeft = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  state.active = 1;
  applyTakeOver();
}

bool typedAheadLineEndsAreEnter() noexcept {
  // Typed under modes that turn the Enter key's CR into LF.
  return state.rawInput && (state.savedModes.c_iflag & ICRNL) != 0 && (state.savedModes.c_iflag & IGNCR) == 0;
}

void restoreTerminal() noexcept {
  if (state.active == 0) return;
  state.active = 0;
  const int saved = errno;
  // Output first, still non-blocking, so a stuck terminal cannot hold us;
  // then the file flags (shared with the shell) and the modes back.
  if (state.screenLeft == 0) writeBounded(state.outputFd, leaveSequence(state.alternateScreen, state.keyboardPushed != 0));
  state.screenLeft = 1;
  state.keyboardPushed = 0;
  // A terminal that has gone away has nothing to give back; any other
  // failure is said once, after the rest has been given back.
  const auto failed = [] { return errno != EIO && errno != ENXIO; };
  bool failure = ::fcntl(state.outputFd, F_SETFL, state.savedOutputFlags) == -1 && failed();
  if (state.hasModes) {
    int result = 0;
    while ((result = ::tcsetattr(state.modesFd, TCSANOW, &state.savedModes)) != 0 && errno == EINTR) {
    }
    if (result != 0 && failed()) failure = true;
  }
  if (failure && state.failureNoted == 0) {
    state.failureNoted = 1;
    writeBounded(STDERR_FILENO, kRestoreFailure);
  }
  errno = saved;
}

void leaveScreen() noexcept {
  if (state.active == 0 || state.screenLeft != 0) return;
  // Marked after the write: a signal half-way through writes it again whole.
  writeBounded(state.outputFd, leaveSequence(state.alternateScreen, state.keyboardPushed != 0));
  state.screenLeft = 1;
  state.keyboardPushed = 0;
}

void installSignalHandling() {
  if (installed) return;
  installed = true;
  if (::pipe(wakePipe) == 0) {
    for (int fd : wakePipe) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    wakePipe[0] = wakePipe[1] = -1;
  }
  resizePending = 0;
  wakePending = 0;
  suspendPending = 0;
  resumePending = 0;
  endingSignal = 0;
  for (int sig : kEndingSignals) saveAction(sig);
  for (int sig : kFaultSignals) saveAction(sig);
  for (int sig : kFlowSignals) saveAction(sig);
  saveAction(SIGPIPE);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) saveAction(sig);

  // A signal ignored by whoever started us (nohup, a background job) stays
  // ignored. Restarting keeps a stray signal from failing a write half-way;
  // poll is never restarted, so a blocked wait still wakes.
  for (int sig : kEndingSignals) {
    if (!ignoredBefore(sig)) setAction(sig, onEndingSignal, SA_RESTART);
  }
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    if (saved[sig] && previousActions[sig].sa_handler == SIG_DFL) setAction(sig, onEndingSignal, SA_RESTART);
  }
  for (int sig : kFaultSignals) setAction(sig, onFatalSignal, SA_RESETHAND);
  for (int sig : kFlowSignals) setAction(sig, onFlowSignal, SA_RESTART);
  setAction(SIGPIPE, SIG_IGN, 0);
  flowTakesEndingSignals = 1;
  previousTerminate = std::set_terminate(onTerminate);
}

void removeSignalHandling() {
  if (!installed) return;
  installed = false;
  flowTakesEndingSignals = 0;
  std::set_terminate(previousTerminate);
  previousTerminate = nullptr;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (saved[sig]) ::sigaction(sig, &previousActions[sig], nullptr);
    saved[sig] = false;
  }
  for (int& fd : wakePipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int wakeFd() noexcept { return wakePipe[0]; }

SignalEvents takeSignalEvents() noexcept {
  // Cleared before the pipe is emptied: a signal meanwhile sets it again and
  // its byte is taken next time, its flags below or next time.
  if (wakePipe[0] >= 0 && wakePending != 0) {
    wakePending = 0;
    char buffer[64];
    while (::read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  SignalEvents events;
  // Each flag is cleared before it is acted on: a signal arriving meanwhile
  // sets it again and is seen next time.
  if (resizePending != 0) { resizePending = 0; events.resized = true; }
  if (suspendPending != 0) { suspendPending = 0; events.suspend = true; }
  if (resumePending != 0) { resumePending = 0; events.resumed = true; }
  events.ending = endingSignal;
  return events;
}

void takeEndingSignalsAtOnce() noexcept { flowTakesEndingSignals = 0; }

namespace {

// The signal's default action, taken now, even where the signal is blocked.
void raiseWithDefaultAction(int sig) {
  ::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

}  // namespace

void reraise(int sig) {
  // Whatever was in place before we came, it is the default action that
  // ends the process as the signal would have.
  raiseWithDefaultAction(sig);
}

void stopProcess() {
  restoreTerminal();
  // SIGTSTP's default action stops us; our handler goes back once continued.
  struct sigaction ours {};
  ::sigaction(SIGTSTP, nullptr, &ours);
  raiseWithDefaultAction(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace console::posix
