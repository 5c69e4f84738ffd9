// The terminal's output path: what is shown (the screen model and the
// window it is laid out in), the writer that turns it into bytes, and the
// bytes the terminal has not taken yet, written as fast as it takes them
// and never waited on for good.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/posix/system_io.h"
#include "console/terminal/screen_writer.h"
#include "console/text_screen.h"

namespace console::terminal {

class TerminalOutput {
 public:
  using Millis = std::chrono::milliseconds;

  TerminalOutput(posix::SystemIo& io, int fd, TerminalProfile profile) : io_(io), fd_(fd), writer_(profile) {}

  // At the take-over: whether the output is a terminal, and its size.
  void begin();
  int fd() const { return fd_; }
  bool isTerminal() const { return isTerminal_; }
  ScreenWriter& writer() { return writer_; }

  // What frames show: the program's screen, or until it has one (and after
  // the hand-back) the blank start screen.
  void show(const TextScreen& screen) { model_ = &screen; }
  void showStart(TextScreen start);
  void showStart() { model_ = &startScreen_; }
  TextScreen& startScreen() { return startScreen_; }
  const TextScreen& model() const { return *model_; }

  TerminalSize size() const { return size_; }
  // The window's size asked again (after a resize or a stop).
  void readSize();

  // Bytes for the terminal, after those not yet written.
  void append(std::string_view bytes) { pending_ += bytes; }
  std::string& pending() { return pending_; }
  // Renders the model into the pending bytes; returns how many it added.
  std::size_t renderFrame();
  bool tailPending() const { return written_ < pending_.size(); }
  // The terminal itself has more queued than a frame should wait behind.
  bool congested();
  // Writes as much of the pending bytes as the terminal takes now; a
  // terminal that has gone ends the session (SessionEnded).
  void writeSome();
  // Writes every pending byte, waiting for room as long as it takes, or
  // until `until`.
  void writeAll(std::optional<Millis> until);
  // Drops what the terminal has not read yet, in its queue and ours.
  void discardUnread();

  // The terminal has gone: nothing can be shown any more.
  bool hungUp() const { return hungUp_; }
  [[noreturn]] void hangUp();

 private:
  posix::SystemIo& io_;
  int fd_;
  bool isTerminal_ = false;
  bool hungUp_ = false;
  TerminalSize size_;
  ScreenWriter writer_;
  bool rendered_ = false;  // a frame has gone out since the take-over
  TextScreen startScreen_;
  const TextScreen* model_ = &startScreen_;
  std::string pending_;       // bytes not yet taken by the terminal
  std::size_t written_ = 0;   // how many of them are
};

}  // namespace console::terminal
