// The system calls a terminal program makes while it runs, behind
// one seam: tests play the terminal and the clock through it, and can count
// the calls. The real one calls straight through.
#pragma once

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace console::posix {

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

class SystemIo {
 public:
  using Millis = std::chrono::milliseconds;

  virtual ~SystemIo() = default;

  // A monotonic clock. Reading it is no system call (the vDSO answers it).
  virtual Millis now();
  virtual int poll(pollfd* fds, nfds_t count, int timeoutMs);
  virtual ssize_t read(int fd, void* buffer, size_t size);
  virtual ssize_t write(int fd, const void* bytes, size_t size);
  // Bytes written to a terminal that it has not sent on yet; 0 when it
  // cannot say (a pseudo-terminal always says 0).
  virtual int outputQueued(int fd);
  virtual std::optional<TerminalSize> windowSize(int fd);
  // Drops what was written to a terminal that it has not read yet.
  virtual void discardOutput(int fd);
  // Bytes waiting to be read from a terminal.
  virtual int inputQueued(int fd);
  // The kernel's release ("6.1.0-18-amd64"); empty when it cannot say.
  virtual std::string kernelRelease();
};

// The system's major version from its kernel release: the leading number.
// A release that cannot say, or says it in a form without a leading number,
// is taken to be new enough (99), since no POSIX system this builds on is
// older.
int systemVersionFrom(std::string_view release);

}  // namespace console::posix
