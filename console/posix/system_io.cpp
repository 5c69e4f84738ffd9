#include "console/posix/system_io.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace console::posix {

SystemIo::Millis SystemIo::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int SystemIo::poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

ssize_t SystemIo::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t SystemIo::write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

int SystemIo::outputQueued(int fd) {
  int queued = 0;
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

std::optional<TerminalSize> SystemIo::windowSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void SystemIo::discardOutput(int fd) { ::tcflush(fd, TCOFLUSH); }

int SystemIo::inputQueued(int fd) {
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) return 0;
  return queued;
}

}  // namespace console::posix
