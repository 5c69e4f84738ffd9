// The platform under the console: a terminal on two file descriptors. Takes
// the terminal over, shows the screen model through ScreenWriter, turns input
// bytes into keystrokes through KeyDecoder, and hands the terminal back on
// every way out.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "console/terminal/frame_pacer.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_writer.h"

namespace console::terminal {

// Why the program cannot run here, judged before anything is written:
// standard output is not a terminal, or TERM is unset or "dumb".
std::optional<std::string> whyUnusable(int outputFd, const Environment& environment);

class Terminal final : public Platform {
 public:
  Terminal(int inputFd, int outputFd, const Environment& environment);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const TextScreen& screen, std::string_view report) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override;
  void bell() override;
  void fetchKeys(Keyboard& keyboard, Fetch how) override;

 private:
  using Millis = std::chrono::milliseconds;

  static Millis now();
  TerminalSize readSize() const;
  // Signals recorded since the last look: resize, stop, continue.
  void handleSignals();
  // Reads what input waits without blocking and pushes its keystrokes;
  // returns how many.
  int readWaitingInput(Keyboard& keyboard);
  void pushKeys(Keyboard& keyboard);
  // Writes as much of the unwritten output as the terminal takes now.
  void writeSome();
  // A new frame when one is due and the link has room for it.
  void frameIfDue();
  // The latest model into the output; with `askWhenShown` the terminal is
  // asked to report once it has shown it.
  void renderFrame(bool askWhenShown);
  // Everything out: the latest model and every unwritten byte, waiting for
  // room as long as it takes.
  void flushAll(bool askWhenShown);
  // Whether frames carry a status request now.
  bool asking(Millis at) const;
  // Whether enough frames are still unshown on the terminal's side.
  bool waitingForTerminal(Millis at) const;
  // Collects the answers still on their way, for a short while.
  void awaitAnswers();
  bool outputBacklogged() const;
  void throwIfEnded() const;
  void restoreAndUninstall();

  int inputFd_;
  int outputFd_;
  bool inputIsTerminal_ = false;
  bool outputIsTerminal_ = false;
  TerminalProfile profile_;
  ScreenWriter writer_;
  KeyDecoder decoder_;
  FramePacer pacer_;
  TerminalSize size_;
  // What is shown: the blank start screen until the program shows its own.
  TextScreen startScreen_;
  const TextScreen* model_ = &startScreen_;
  Keyboard* keyboard_ = nullptr;
  std::vector<KeyStroke> keys_;
  std::string output_;          // bytes not yet taken by the terminal
  std::size_t written_ = 0;     // how many of them are
  bool takenOver_ = false;
  bool inputEnded_ = false;     // end of piped input: ends once the queue is empty
  bool hungUp_ = false;         // the terminal went away: ends at once
  // Status requests: sent after frames when the terminal can answer (input
  // and output are the terminal); held back once it has answered one.
  bool asksForReports_ = false;
  bool terminalAnswers_ = false;
  int unansweredRequests_ = 0;
  Millis lastRequest_{0};
  Millis takenOverAt_{0};
};

}  // namespace console::terminal
