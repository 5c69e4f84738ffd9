// The platform under the console: a terminal on two file descriptors. The
// session that keeps the order of things: takes the terminal over, shows the
// screen model through the output path, takes keystrokes from the input
// path, asks the terminal what it needs to know, and hands the terminal back
// on every way out.
//
// When the terminal is shown the model: a screen operation only records that
// something changed. The terminal gets a frame when the program has finished
// with the screen for the moment: when it polls the keyboard (waiting for the
// next frame time, as a PC program waits for the retrace), when it waits for
// a key, at a stop and at the hand-back; and every 50 ms while it draws
// without looking at the keyboard.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "console/posix/system_io.h"
#include "console/terminal/answer_protocol.h"
#include "console/terminal/frame_pacer.h"
#include "console/terminal/screen_writer.h"
#include "console/terminal/terminal_input.h"
#include "console/terminal/terminal_output.h"
#include "console/terminal/terminal_questions.h"

namespace console::terminal {

using posix::SystemIo;

// Why the program cannot run here, judged before anything is written:
// standard output is not a terminal, or TERM is unset or "dumb".
std::optional<std::string> whyUnusable(int outputFd, const Environment& environment);

class Terminal final : public Platform {
 public:
  // `io` is the system, or a test's stand-in for it; null for the real one.
  Terminal(int inputFd, int outputFd, const Environment& environment, SystemIo* io = nullptr);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int systemVersion() override;
  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const ProgramEnd& end) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override;
  void bell() override;
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

  // What the terminal said of the width of ♥ ▓ ┼ █ at take-over, once known.
  std::optional<bool> glyphsNarrow() const { return questions_.glyphsNarrow(); }

  // How long the end waits for a terminal never heard from
  // (AnswerProtocol::kUnheardPatience); set before the take-over by tests
  // whose terminal never answers.
  void setUnheardPatience(std::chrono::milliseconds patience) {
    questions_.protocol() = AnswerProtocol(false, patience);
  }

 private:
  using Millis = std::chrono::milliseconds;

  bool hungUp() const { return input_.hungUp() || output_.hungUp(); }
  AnswerProtocol& protocol() { return questions_.protocol(); }
  // Bytes that take the screen over, and the probes that follow them.
  void enter(const DisplayStart& start);
  // The grid's row and column where the terminal's cursor was at the start.
  void placeStartCursor(DisplayStart& start);
  // Signals recorded since the last look: resize, stop, continue, and the
  // one that is to end the process (SessionEnded: the hand-back follows).
  void handleSignals();
  // After a stop signal: the terminal handed back until continued.
  void suspend();
  // Reads what input waits, no more than the keyboard has room for, without
  // blocking, and pushes its keystrokes; returns how many.
  int readWaitingInput(Keyboard& keyboard);
  // Decodes what input waits into `out` (see TerminalInput::read) and takes
  // the answers among it; returns the bytes read.
  int readInput(std::vector<KeyStroke>& out, std::size_t room);
  void takeAnswers();
  // Where the terminal has the kitty keyboard protocol, its flags pushed
  // while the program has the screen: keys the legacy encoding cannot tell
  // apart (Esc and Alt, Ctrl-I and Tab) then come apart.
  void pushKeyboardFlags();
  void ask(Request kind, CursorQuestion question = CursorQuestion::kFrameShown);
  // Without an alternate screen: where the cursor is, waited for a moment,
  // and then how wide the glyphs are, asked at the cursor.
  void askPosition();
  void writeSome() { output_.writeSome(); }
  bool tailPending() const { return output_.tailPending(); }
  // Whether a frame may go out now: its time has come and the link has room.
  bool frameAllowed(Millis at);
  // Whether the link has room for a frame now, whatever its time.
  bool linkTakesFrame(Millis at);
  // When to look again for a frame that is not allowed yet; nullopt when
  // only the terminal (room, answers) can change that.
  std::optional<Millis> frameRetryAt(Millis at);
  // The latest model into the output; with `askWhenShown` the terminal is
  // asked to report once it has shown it.
  void renderFrame(bool askWhenShown);
  // A frame, if one is due, written; whether one was.
  bool sendFrameIfAllowed(Millis at);
  // Blocks until input, a signal, room for the output tail (when one is
  // pending) or `until`.
  void waitForEvent(std::optional<Millis> until);
  // Everything out: the latest model and every unwritten byte, waiting for
  // room as long as it takes, or until `until`.
  void flushAll(bool askWhenShown, std::optional<Millis> until = std::nullopt);
  void discardUnread() { output_.discardUnread(); }
  // Collects the answers still on their way, for a while at most, with the
  // input still raw. `atTheEnd`: the terminal is handed back, and a stop
  // signal stops the process at once.
  void awaitAnswers(AnswerProtocol::Ending how, bool atTheEnd = true);
  // One wait of awaitAnswers: false when the wait is over.
  bool awaitAnswer(std::optional<Millis>& until, Millis keysEndWaitFrom, bool atTheEnd);
  void throwIfEnded() const;
  void restoreAndUninstall();

  SystemIo ownIo_;
  SystemIo& io_;
  TerminalProfile profile_;
  TerminalInput input_;
  TerminalOutput output_;
  TerminalQuestions questions_;
  FramePacer pacer_;
  Keyboard* keyboard_ = nullptr;
  bool takenOver_ = false;
  // The screen is the program's: not while handing back or stopping, when
  // nothing is pushed.
  bool showing_ = false;
  // Where the cursor was at the start was known in time for the take-over.
  bool startCursorKnown_ = false;
  int endingSignal_ = 0;        // re-raised once the terminal is handed back
  Millis takenOverAt_{0};
  Millis nextBusyLook_{0};
};

}  // namespace console::terminal
