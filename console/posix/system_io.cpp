/*
 * Forwards each call to the operating system and turns failed queries into plain fallback values,
 * while poll, read and write pass their results and errno through unchanged, so callers handle
 * interruptions and short transfers themselves.
 */
#include "console/posix/system_io.h"

#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>

namespace console::posix {

SystemIo::Millis SystemIo::now() {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

int SystemIo::poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

ssize_t SystemIo::read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }

ssize_t SystemIo::write(int fd, const void* bytes, size_t size) { return ::write(fd, bytes, size); }

int SystemIo::outputQueued(int fd) {
  int queued = 0;
  // A failed query counts as nothing queued, so 0 doesn't prove that the output has drained.
  if (::ioctl(fd, TIOCOUTQ, &queued) != 0) return 0;
  return queued;
}

std::optional<TerminalSize> SystemIo::windowSize(int fd) {
  winsize ws{};
  // A terminal can report success with a size of 0 by 0 when none was set; that counts as unknown
  // too.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) return std::nullopt;
  return TerminalSize{ws.ws_col, ws.ws_row};
}

void SystemIo::discardOutput(int fd) { ::tcflush(fd, TCOFLUSH); }

int SystemIo::inputQueued(int fd) {
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) return 0;
  return queued;
}

std::string SystemIo::kernelRelease() {
  utsname name{};
  if (::uname(&name) != 0) return {};
  return name.release;
}

int systemVersionFrom(std::string_view release) {
  constexpr int kNewEnough = 99;
  int major = 0;
  // Parsing stops at the first character that isn't a digit, so "6.1.0" gives 6.
  const auto [end, error] = std::from_chars(release.data(), release.data() + release.size(), major);
  // No leading digit (from_chars also takes a minus sign), or a number too
  // long for an int: nothing older can be meant.
  if (release.empty() || release.front() < '0' || release.front() > '9' || error != std::errc{}) return kNewEnough;
  return major;
}

}  // namespace console::posix
