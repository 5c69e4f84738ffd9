// The one loop that writes a whole buffer to a descriptor, for every writer
// that is not the frame path: the terminal's last words and the command
// line's texts alike.
#pragma once

#include <signal.h>

#include <cstdint>
#include <string_view>

namespace console::posix {

// How long a full non-blocking descriptor is waited on for room.
enum class Patience : std::uint8_t {
  // A little, never for good: a wedged terminal must not keep a dying
  // program alive.
  kBounded,
  // As long as it takes: a reader that is only slow gets everything.
  kUnbounded,
};

struct WriteOutcome {
  enum class Status : std::uint8_t {
    kWritten,
    kReaderGone,  // EPIPE: nobody reads any more, nothing to tell
    kFailed,      // anything else, or no room within the patience
  };
  Status status = Status::kWritten;
  int error = 0;  // errno for kReaderGone and kFailed
};

// Writes all of `bytes` to `fd`, retrying what EINTR cuts short and waiting
// for room on EAGAIN as `patience` allows. Async-signal-safe with
// kBounded; errno is left as it was.
WriteOutcome writeBounded(int fd, std::string_view bytes, Patience patience = Patience::kBounded) noexcept;

// SIGPIPE ignored while it lives, as a writer outside the terminal's
// take-over needs it: a reader that has gone is then EPIPE, told by the
// status, not a death by signal.
class SigpipeIgnored {
 public:
  SigpipeIgnored();
  ~SigpipeIgnored();
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

 private:
  struct sigaction before_ {};
};

}  // namespace console::posix
