#include "console/terminal/terminal_output.h"

#include <unistd.h>

#include <cerrno>

#include "console/run_time_error.h"

namespace console::terminal {
namespace {

// A frame is held back while the terminal still has more than this queued:
// a slow serial line then gets the latest state, not a backlog of old ones.
// (A pseudo-terminal always says 0; the requests cover those.)
constexpr int kOutputQueueLimit = 1024;

bool failedWithoutRoom(const pollfd& out) {
  return (out.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (out.revents & POLLOUT) == 0;
}

}  // namespace

void TerminalOutput::begin() {
  isTerminal_ = ::isatty(fd_) != 0;
  readSize();
}

void TerminalOutput::showStart(TextScreen start) {
  startScreen_ = std::move(start);
  model_ = &startScreen_;
}

void TerminalOutput::readSize() {
  // A terminal that cannot say is taken to be the size the grid needs.
  size_ = io_.windowSize(fd_).value_or(TerminalSize{80, TextScreen::kRows});
}

std::size_t TerminalOutput::renderFrame() {
  const std::size_t before = pending_.size();
  writer_.render(*model_, size_, pending_);
  const std::size_t bytes = pending_.size() - before;
  if (bytes > 0) rendered_ = true;
  return bytes;
}

bool TerminalOutput::congested() { return isTerminal_ && io_.outputQueued(fd_) > kOutputQueueLimit; }

void TerminalOutput::writeSome() {
  while (tailPending()) {
    const ssize_t n = io_.write(fd_, pending_.data() + written_, pending_.size() - written_);
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // EIO (hung up), EPIPE (reader gone) or worse: nothing can be shown.
    hangUp();
  }
  pending_.clear();
  written_ = 0;
}

void TerminalOutput::writeAll(std::optional<Millis> until) {
  for (;;) {
    writeSome();
    if (pending_.empty()) return;
    int timeout = -1;
    if (until) {
      const Millis at = io_.now();
      if (at >= *until) return;
      timeout = static_cast<int>((*until - at).count());
    }
    pollfd out{fd_, POLLOUT, 0};
    const int ready = io_.poll(&out, 1, timeout);
    if (ready < 0 && errno != EINTR) hangUp();
    if (ready > 0 && failedWithoutRoom(out)) hangUp();
  }
}

void TerminalOutput::discardUnread() {
  if (isTerminal_) io_.discardOutput(fd_);
  pending_.clear();
  written_ = 0;
  // A frame cut short may have begun a synchronized update; the terminal
  // may show an older frame than the one last sent.
  if (writer_.synchronizedOutput()) pending_ += "\x1b[?2026l";  // end synchronized update
  if (rendered_) writer_.invalidate();
}

void TerminalOutput::hangUp() {
  hungUp_ = true;
  throw SessionEnded();
}

}  // namespace console::terminal
