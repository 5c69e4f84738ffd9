// The terminal's input path: reads what the terminal sends in blocks into a
// bounded buffer of bytes not yet decoded, decodes from there no more than
// the keyboard has room for, into keystrokes (and the answers among them),
// and keeps what a full queue cannot take yet, in order. Nothing grows
// without bound: while the buffer holds bytes nothing more is read, and the
// rest of a long paste waits in the terminal's own buffer.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "console/keyboard.h"
#include "console/posix/system_io.h"
#include "console/terminal/key_decoder.h"

namespace console::terminal {

class TerminalInput {
 public:
  using Millis = std::chrono::milliseconds;
  // A key sequence is a few bytes; decoding no more than the queue's room
  // less this keeps the keys of those bytes within it.
  static constexpr std::size_t kRoomMargin = 8;
  // Input is read and decoded only while the queue has room for this many
  // keys: a paste that has filled it is taken in batches as the program
  // empties it, not a key at a time.
  static constexpr std::size_t kLeastRoom = 256;
  // The most read at once, and the most held read but not yet decoded.
  static constexpr std::size_t kBlock = 4096;

  TerminalInput(posix::SystemIo& io, int fd) : io_(io), fd_(fd) {}

  // Before the take-over: whether the input is a terminal.
  void begin();
  // Just after it: what was typed before now waits in the input, typed
  // under the old modes, which turned the Enter key into LF.
  void countTypedAhead();
  int fd() const { return fd_; }
  bool isTerminal() const { return isTerminal_; }
  KeyDecoder& decoder() { return decoder_; }

  // Decodes what input waits into `out`, no more than `room` keys' worth,
  // reading a block when the buffer is empty, without blocking; returns the
  // bytes decoded.
  int read(std::vector<KeyStroke>& out, std::size_t room);
  // The same into the keys held for the program.
  int readHeld(std::size_t room) { return read(held_, room); }
  bool holdsKeys() const { return !held_.empty(); }
  // Bytes read that are still to be decoded.
  bool buffered() const { return begin_ < end_; }
  // Pushes as many held keys as the queue takes; returns how many.
  int pushHeld(Keyboard& keyboard);
  // Whether a wait should watch the input: not once it has ended, nor while
  // keys are held or the queue has no room for more.
  bool worthWaitingOn(const Keyboard* keyboard) const;

  // End of piped input: the program ends once its queue is empty.
  bool ended() const { return ended_; }
  // The terminal went away: the program ends at once.
  bool hungUp() const { return hungUp_; }

 private:
  // Bytes in hand, which came at `at` or before, into `out`.
  void decode(std::string_view bytes, Millis at, std::vector<KeyStroke>& out);
  // Reads a block into the empty buffer; false when nothing more is to be
  // had now (nothing waits, or the input has ended).
  bool fill();

  posix::SystemIo& io_;
  int fd_;
  bool isTerminal_ = false;
  KeyDecoder decoder_;
  // Keystrokes decoded but not yet taken by a full queue, oldest first.
  std::vector<KeyStroke> held_;
  // Bytes read and not yet decoded: [begin_, end_) of buffer_.
  std::array<char, kBlock> buffer_{};
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  // Bytes typed before the take-over still to be decoded (in the buffer or
  // still in the terminal's): typed under the old modes, their LF is the
  // Enter key.
  std::size_t typedAhead_ = 0;
  bool ended_ = false;
  bool hungUp_ = false;
};

}  // namespace console::terminal
