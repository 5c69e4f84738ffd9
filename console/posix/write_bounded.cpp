#include "console/posix/write_bounded.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace console::posix {
namespace {

// kBounded: at most this many waits of this long each.
constexpr int kBoundedWaits = 10;
constexpr int kWaitMs = 50;

}  // namespace

WriteOutcome writeBounded(int fd, std::string_view bytes, Patience patience) noexcept {
  const int savedErrno = errno;
  WriteOutcome outcome;
  int waits = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (patience == Patience::kUnbounded || waits < kBoundedWaits) {
        ++waits;
        pollfd out{fd, POLLOUT, 0};
        ::poll(&out, 1, patience == Patience::kUnbounded ? -1 : kWaitMs);
        continue;
      }
    }
    // Hung up, broken, or stuck: nothing more can be written. A write that
    // takes nothing and says no error is a device that has gone.
    outcome.error = n < 0 ? errno : EIO;
    outcome.status = outcome.error == EPIPE ? WriteOutcome::Status::kReaderGone : WriteOutcome::Status::kFailed;
    break;
  }
  errno = savedErrno;
  return outcome;
}

SigpipeIgnored::SigpipeIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &before_);
}

SigpipeIgnored::~SigpipeIgnored() { ::sigaction(SIGPIPE, &before_, nullptr); }

}  // namespace console::posix
