// The platform under the console: a terminal on two file descriptors. Takes
// the terminal over, shows the screen model through ScreenWriter, turns input
// bytes into keystrokes through KeyDecoder, and hands the terminal back on
// every way out.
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
#include "console/terminal/answer_protocol.h"
#include "console/terminal/frame_pacer.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_writer.h"
#include "console/posix/system_io.h"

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
  void handBack(const TextScreen& screen, std::string_view report) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override;
  void bell() override;
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

  // What the terminal said of the width of ♥ ▓ ┼ █ at take-over, once known.
  std::optional<bool> glyphsNarrow() const { return glyphsNarrow_; }

 private:
  using Millis = std::chrono::milliseconds;
  // What each cursor position request sent asked, oldest first: where the
  // cursor is, how wide a glyph is drawn, or only that a frame was shown.
  enum class CursorQuestion : std::uint8_t { kPosition, kGlyphWidth, kFrameShown };

  TerminalSize readSize();
  // Whether input and output are one terminal, whose answers we read.
  bool sameTerminal() const;
  // Signals recorded since the last look: resize, stop, continue, and the
  // one that is to end the process (SessionEnded: the hand-back follows).
  void handleSignals();
  // Reads what input waits, no more than the keyboard has room for, without
  // blocking, and pushes its keystrokes; returns how many.
  int readWaitingInput(Keyboard& keyboard);
  // Decodes what input waits into `out`, reading no more than `room` keys'
  // worth, and takes the answers among it; returns the bytes read.
  int readInput(std::vector<KeyStroke>& out, std::size_t room);
  // Pushes as many decoded keys as the queue takes; returns how many.
  int pushKeys(Keyboard& keyboard);
  void takeAnswers();
  void ask(Request kind, CursorQuestion question = CursorQuestion::kFrameShown);
  // Requests no longer answered in time are given up: the decoder takes for
  // answers only what may still come.
  void giveUpLateAnswers(Millis at);
  // Without an alternate screen: where the cursor is, waited for a moment,
  // and then how wide the glyphs are, asked at the cursor.
  void askPosition();
  // Writes as much of the unwritten output as the terminal takes now.
  void writeSome();
  bool tailPending() const { return written_ < output_.size(); }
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
  // Blocks until input, a signal, room for the output tail (when one is
  // pending) or `until`.
  void waitForEvent(std::optional<Millis> until);
  // Everything out: the latest model and every unwritten byte, waiting for
  // room as long as it takes, or until `until`.
  void flushAll(bool askWhenShown, std::optional<Millis> until = std::nullopt);
  // Drops what the terminal has not read yet, in its queue and ours.
  void discardUnread();
  // Collects the answers still on their way, for a while at most, with the
  // input still raw. `atTheEnd`: the terminal is handed back, and a stop
  // signal stops the process at once.
  void awaitAnswers(AnswerProtocol::Ending how, bool atTheEnd = true);
  void throwIfEnded() const;
  void restoreAndUninstall();

  SystemIo ownIo_;
  SystemIo& io_;
  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  TerminalProfile profile_;
  ScreenWriter writer_;
  KeyDecoder decoder_;
  FramePacer pacer_;
  AnswerProtocol protocol_;
  TerminalSize size_;
  // What is shown: the blank start screen until the program shows its own.
  TextScreen startScreen_;
  const TextScreen* model_ = &startScreen_;
  Keyboard* keyboard_ = nullptr;
  // Keystrokes decoded but not yet taken by a full queue, oldest first.
  std::vector<KeyStroke> keys_;
  std::string output_;          // bytes not yet taken by the terminal
  std::size_t written_ = 0;     // how many of them are
  bool takenOver_ = false;
  bool rendered_ = false;       // a frame has gone out since the take-over
  bool inputEnded_ = false;     // end of piped input: ends once the queue is empty
  bool hungUp_ = false;         // the terminal went away: ends at once
  int endingSignal_ = 0;        // re-raised once the terminal is handed back
  // Bytes typed before the take-over still to be read: typed under the old
  // modes, their LF is the Enter key.
  std::size_t typedAhead_ = 0;
  Millis takenOverAt_{0};
  Millis nextBusyLook_{0};
  std::vector<CursorQuestion> cursorQuestions_;
  std::optional<CursorReport> startCursor_;
  std::optional<bool> glyphsNarrow_;
  bool probing_ = false;        // the glyph width is asked and not yet known
  Millis probedAt_{0};
};

}  // namespace console::terminal
