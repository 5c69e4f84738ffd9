// The system version as the terminal platform reads it: the kernel's
// release through the system seam, and its leading number.
#include "console/posix/system_io.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "console/terminal/terminal.h"

namespace {

using console::posix::systemVersionFrom;

TEST(SystemVersion, IsTheReleasesLeadingNumber) {
  const struct {
    const char* release;
    int version;
  } cases[] = {
      {"6.1.0-18-amd64", 6},
      {"5.15.0-1051-azure", 5},
      {"2.6.32-754.el6.x86_64", 2},
      {"1.2.13", 1},  // older than the run time takes
      {"0.99", 0},
      {"10.0", 10},
      {"23.6.0", 23},  // a release of another kernel, same form
      {"4", 4},
      {"007.1", 7},
      // Nothing that names an older system: new enough.
      {"", 99},
      {"unknown", 99},
      {"v6.1", 99},
      {" 6.1", 99},
      {"-1.0", 99},
      {"99999999999999999999.1", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(systemVersionFrom(c.release), c.version) << '"' << c.release << '"';
}

// The terminal platform asks the seam, not the kernel directly.
TEST(SystemVersion, TheTerminalReadsItThroughTheSystemSeam) {
  struct OldKernel final : console::posix::SystemIo {
    std::string kernelRelease() override { return "1.2.13"; }
  } io;
  console::terminal::Terminal terminal(STDIN_FILENO, STDOUT_FILENO, {}, &io);
  EXPECT_EQ(terminal.systemVersion(), 1);
}

}  // namespace
