// Taking the terminal over and the one routine that gives it back, with the
// signal handling that must run that routine on every way out.
#pragma once

#include <termios.h>

#include <string_view>

namespace console::posix {

// The modes for take-over: the saved ones with input made raw.
termios rawModeFrom(const termios& saved);

// Bytes that take the screen over: the alternate screen (when wanted), the
// cursor hidden.
std::string_view enterSequence(bool alternateScreen);
// Bytes the restore routine writes: the keyboard protocol's flags popped
// when they were pushed (first, on the screen they were pushed on), plain
// colours, cursor shown, and the alternate screen left when it was entered.
std::string_view leaveSequence(bool alternateScreen, bool keyboardPushed = false);

// The caller has written the push of the kitty keyboard protocol's flags
// (CSI > flags u): the restore routine pops them (CSI < u), once, and
// forgets the push. Async-signal-safe.
void keyboardFlagsPushed() noexcept;
bool keyboardFlagsArePushed() noexcept;

// Saves the modes of `inputFd` (when it is a terminal; otherwise of
// `outputFd`, when that is one) and the file flags of `outputFd`, then makes
// input raw (or, with input from a pipe, turns the output terminal's echo
// off) and output non-blocking. The caller
// writes enterSequence() itself; `alternateScreen` says whether it does so,
// so the restore routine knows whether to leave it.
void takeOverTerminal(int inputFd, int outputFd, bool alternateScreen);
// The same changes again after a stop, with the state saved at the first
// take-over kept: what we give back is always what we found.
void retakeTerminal();
// Whether bytes typed before the take-over, under the saved modes, had the
// Enter key's CR turned into LF: their LF is then Enter.
bool typedAheadLineEndsAreEnter() noexcept;
// The one restore routine: the leave sequence, then the saved file flags and
// modes back. Idempotent and async-signal-safe (only write, poll, fcntl,
// tcsetattr); it never "cooks" a terminal, it gives back what it found. A
// step that fails (other than on a terminal that has gone away) is said
// once on standard error, after the rest.
void restoreTerminal() noexcept;
// The screen half of the restore routine ahead of the rest: plain colours,
// the cursor shown, the alternate screen left. The modes stay as they are
// until restoreTerminal, which then does not write this again.
void leaveScreen() noexcept;

// Signal handling. Every signal whose default action ends the process is
// caught. Those that come from outside (SIGTERM, SIGHUP, SIGINT, SIGUSR1,
// SIGALRM, ...) are recorded for the program's flow, which hands the terminal
// back and re-raises (see SignalEvents::ending); a second one, or one that
// comes after takeEndingSignalsAtOnce(), restores and re-raises at once, as
// the program's own faults (SIGSEGV, SIGABRT, ...) always do. SIGTSTP,
// SIGCONT and SIGWINCH only record a flag. Each recorded signal wakes the
// program through wakeFd(). SIGPIPE is ignored so a broken output shows as
// EPIPE; std::terminate restores first. Removing puts the previous
// dispositions back.
void installSignalHandling();
void removeSignalHandling();
// Readable when a recorded signal waits to be handled; -1 when not installed.
int wakeFd() noexcept;

struct SignalEvents {
  bool resized = false;   // SIGWINCH
  bool suspend = false;   // SIGTSTP from another process
  bool resumed = false;   // SIGCONT
  // The signal that is to end the process, once the terminal is handed
  // back; 0 for none. It stays recorded.
  int ending = 0;
};
// Takes (and clears) what the handlers recorded, and empties the wake pipe.
SignalEvents takeSignalEvents() noexcept;
// From now on an ending signal restores and re-raises in its handler: the
// flow is past the point where it would look for one.
void takeEndingSignalsAtOnce() noexcept;
// Ends the process by `sig` with its default action.
void reraise(int sig);

// Stops the process as SIGTSTP's default action would, after restoring the
// terminal; returns once continued. The caller takes the terminal over again.
void stopProcess();

}  // namespace console::posix
