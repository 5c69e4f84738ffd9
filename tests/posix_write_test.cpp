// The one write loop: what it says for each way a write can end, and how
// long it waits for a reader that is slow or stuck.
#include "console/posix/write_bounded.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using console::posix::Patience;
using console::posix::WriteOutcome;
using console::posix::writeBounded;
using Status = WriteOutcome::Status;

void makeNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

std::string readAll(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A descriptor that ends every write at once, one way or another.
struct EndCase {
  const char* name;
  int (*open)();  // the descriptor to write to; -1 skips the case
  Status status;
  int error;
};

int pipeWithoutReader() {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  ::close(fds[0]);
  return fds[1];
}
int fullDevice() { return ::open("/dev/full", O_WRONLY); }
int closedDescriptor() {
  const int fd = ::open("/dev/null", O_WRONLY);
  ::close(fd);
  return fd;
}

TEST(WriteBounded, SaysHowEachWriteEnded) {
  const console::posix::SigpipeIgnored ignored;
  const EndCase cases[] = {
      {"the reader has gone", pipeWithoutReader, Status::kReaderGone, EPIPE},
      {"the device is full", fullDevice, Status::kFailed, ENOSPC},
      {"the descriptor is closed", closedDescriptor, Status::kFailed, EBADF},
  };
  for (const EndCase& c : cases) {
    for (const Patience patience : {Patience::kBounded, Patience::kUnbounded}) {
      const int fd = c.open();
      if (fd < 0) continue;
      errno = 1234;
      const WriteOutcome got = writeBounded(fd, "text\n", patience);
      EXPECT_EQ(errno, 1234) << c.name << ": errno is the caller's";
      EXPECT_EQ(got.status, c.status) << c.name;
      EXPECT_EQ(got.error, c.error) << c.name;
      ::close(fd);
    }
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(writeBounded(fds[1], "").status, Status::kWritten) << "nothing to write is written";
  EXPECT_EQ(writeBounded(fds[1], "line\n").status, Status::kWritten);
  ::close(fds[1]);
  EXPECT_EQ(readAll(fds[0]), "line\n");
  ::close(fds[0]);
}

// A reader that stops reading: the bounded loop gives up, having written
// what the pipe took; the unbounded one waits for a slow reader to the end.
TEST(WriteBounded, AStuckReaderIsLeftOnlyWhenPatienceIsBounded) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  makeNonBlocking(fds[1]);
  const std::string text(1 << 20, 'x');
  const WriteOutcome stuck = writeBounded(fds[1], text, Patience::kBounded);
  EXPECT_EQ(stuck.status, Status::kFailed);
  EXPECT_EQ(stuck.error, EAGAIN);
  makeNonBlocking(fds[0]);
  const std::size_t taken = readAll(fds[0]).size();
  EXPECT_GT(taken, 0u);
  EXPECT_LT(taken, text.size());

  // A slow reader in a process of its own, which says whether it got it all.
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    ::close(fds[1]);
    std::string received;
    char buffer[512];
    for (;;) {
      const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
      if (n > 0) received.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) break;
      if (n < 0) ::usleep(100);
    }
    ::_exit(received == text ? 0 : 1);
  }
  ::close(fds[0]);
  const WriteOutcome slow = writeBounded(fds[1], text, Patience::kUnbounded);
  ::close(fds[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_EQ(slow.status, Status::kWritten);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader got every byte, in order";
}

}  // namespace
