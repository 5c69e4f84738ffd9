#include "console/terminal/terminal_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace console::terminal {
namespace {

// Blocks read per look at the input, so a flood of typed-ahead bytes cannot
// keep the program from drawing.
constexpr int kReadsPerLook = 16;

}  // namespace

void TerminalInput::begin() {
  isTerminal_ = ::isatty(fd_) != 0;
  decoder_.setInputIsTerminal(isTerminal_);
}

void TerminalInput::countTypedAhead() {
  if (isTerminal_) typedAhead_ = static_cast<std::size_t>(std::max(0, io_.inputQueued(fd_)));
}

int TerminalInput::read(std::vector<KeyStroke>& out, std::size_t room) {
  if (ended_) return 0;
  // A queue without room for a batch takes nothing; only a pending
  // sequence's time can be up, and only then is the clock read.
  if (room < kLeastRoom && (buffered() || !decoder_.deadline())) return 0;
  const Millis at = io_.now();
  int decoded = 0;
  int reads = 0;
  while (room >= kLeastRoom || (room > kRoomMargin && decoded > 0)) {
    if (!buffered()) {
      if (reads++ == kReadsPerLook || !fill()) break;
    }
    std::size_t take = std::min(end_ - begin_, room - kRoomMargin);
    // Bytes typed before the take-over are decoded on their own.
    if (typedAhead_ > 0) take = std::min(take, typedAhead_);
    const std::size_t before = out.size();
    decode(std::string_view(buffer_.data() + begin_, take), at, out);
    begin_ += take;
    room -= std::min(room, out.size() - before);
    decoded += static_cast<int>(take);
  }
  // A pending sequence is given up only after a look that found nothing:
  // bytes still in the buffer came in time to continue it.
  if (decoded == 0 && !buffered()) decoder_.expire(at, out);
  if (ended_) decoder_.finish(out);
  return decoded;
}

bool TerminalInput::fill() {
  begin_ = end_ = 0;
  for (;;) {
    pollfd in{fd_, POLLIN, 0};
    const int ready = io_.poll(&in, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = io_.read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    // End of input (0), a hang-up (EIO) or anything else: no more keys.
    ended_ = true;
    if (isTerminal_) hungUp_ = true;
    return false;
  }
}

void TerminalInput::decode(std::string_view bytes, Millis at, std::vector<KeyStroke>& out) {
  // Bytes found at the first look after a stall may have arrived long ago:
  // they still continue a sequence that was pending then.
  Millis arrival = at;
  if (const auto deadline = decoder_.deadline(); deadline && arrival >= *deadline) arrival = *deadline - Millis{1};
  // Typed before the take-over, under the modes of then: their LF is the
  // Enter key.
  const bool typedAhead = typedAhead_ > 0;
  if (typedAhead) decoder_.setInputIsTerminal(false);
  decoder_.feed(bytes, arrival, out);
  if (typedAhead) {
    decoder_.setInputIsTerminal(isTerminal_);
    typedAhead_ -= std::min(typedAhead_, bytes.size());
  }
}

int TerminalInput::pushHeld(Keyboard& keyboard) {
  const std::size_t n = std::min(held_.size(), keyboard.room());
  for (std::size_t i = 0; i < n; ++i) keyboard.push(held_[i]);
  held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
  return static_cast<int>(n);
}

bool TerminalInput::worthWaitingOn(const Keyboard* keyboard) const {
  return !ended_ && held_.empty() && !buffered() && (keyboard == nullptr || keyboard->room() >= kLeastRoom);
}

}  // namespace console::terminal
