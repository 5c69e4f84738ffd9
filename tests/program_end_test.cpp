// What a program leaves on the display at its end: decided once by the
// model, shown by each platform in its own way.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <new>
#include <string>

#include "console/program.h"
#include "console/run_time_error.h"
#include "console/posix/takeover.h"
#include "console/terminal/terminal.h"
#include "console/raster/session.h"
#include "fake_platform.h"

namespace {

using console::Console;
using console::DisplayStart;
using console::ProgramEnd;
using console::TextScreen;
using testing_support::trimmedRow;

constexpr std::string_view kReport = "Error 5  at pgm-ctr: 841 ";

struct EndCase {
  const char* name;
  DisplayStart start;
  int lastWidth;
  std::string_view report;
  bool cleared;
  const char* row1;  // of the display left, trimmed
  int cursorRow;
  int cursorColumn;
};

// The last screen: a title on row 1, the report (if any) on row 3 as the
// report writes it, the cursor after it.
TextScreen lastScreen(int width, std::string_view report) {
  TextScreen screen(width);
  screen.setColor(12, 1);
  screen.writeChars("TITLE");
  screen.newLine();
  if (!report.empty()) {
    screen.setColor(7, 0);
    screen.newLine();
    screen.writeChars(report);
  }
  return screen;
}

TEST(ProgramEnd, TheDisplayIsLeftAtItsStartWidthWithTheReportAndTheCursorShown) {
  const EndCase cases[] = {
      // The width set again clears the screen; the report comes back on row 1.
      {"ErrorIn40", {80}, 40, kReport, true, "Error 5  at pgm-ctr: 841", 2, 1},
      {"NormalEndIn40", {80}, 40, "", true, "", 1, 1},
      // The same width: the last screen stays as it is, report and all.
      {"ErrorIn80", {80}, 80, kReport, false, "TITLE", 3, 26},
      {"NormalEndIn80", {80}, 80, "", false, "TITLE", 2, 1},
      // A display that started in 40 columns is given back in 40.
      {"StartedIn40", {40}, 80, kReport, true, "Error 5  at pgm-ctr: 841", 2, 1},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TextScreen last = lastScreen(c.lastWidth, c.report);
    const ProgramEnd end = console::programEnd(c.start, last, c.report);
    EXPECT_EQ(&end.last, &last);
    EXPECT_EQ(end.report, c.report);
    EXPECT_EQ(end.cleared, c.cleared);
    EXPECT_EQ(end.display.width(), c.start.width);
    EXPECT_EQ(trimmedRow(end.display, 1), c.row1);
    EXPECT_TRUE(end.display.cursorShown());
    EXPECT_EQ(end.display.cursorRow(), c.cursorRow);
    EXPECT_EQ(end.display.cursorColumn(), c.cursorColumn);
    if (c.cleared) {
      // Nothing else of the last screen is left, and the report is light grey.
      for (int row = 2; row <= TextScreen::kRows; ++row) EXPECT_EQ(trimmedRow(end.display, row), "") << row;
      if (!c.report.empty()) {
        EXPECT_EQ(end.display.cell(1, 1).attribute.bits, 7);
      }
    } else {
      for (int row = 1; row <= TextScreen::kRows; ++row) EXPECT_EQ(end.display.rowText(row), last.rowText(row));
      EXPECT_EQ(end.display.cell(1, 1), last.cell(1, 1));
    }
  }
}

// The program both platforms run: 40 columns, a title, then memory runs out
// at step 7 (which the model reports as running out of string space).
console::Program failingIn40() {
  return {{}, {}, [](Console& console) {
            console.screen.setWidth(40);
            console.screen.writeChars("TITLE");
            console.location = 7;
            throw std::bad_alloc();
          }};
}

constexpr std::string_view kMemoryReport = "Error 14  at pgm-ctr: 7 ";

class QuietPage final : public console::raster::Host {
 public:
  void showNow() override {}
  void waitForFrame() override {}
  void waitForInput() override { throw console::SessionEnded(); }
  void ended() override { hasEnded = true; }
  bool hasEnded = false;
};

TEST(ProgramEnd, EachPlatformShowsTheModelsEnd) {
  // What the model leaves, run headless against a platform that keeps it.
  testing_support::FakePlatform fake(80);
  ASSERT_EQ(console::startProgram({}, &fake, failingIn40()), console::kExitFailure);
  ASSERT_EQ(fake.report, kMemoryReport);
  const TextScreen& left = fake.leftDisplay;
  EXPECT_EQ(left.width(), 80);
  EXPECT_EQ(trimmedRow(left, 1), "Error 14  at pgm-ctr: 7");
  EXPECT_TRUE(left.cursorShown());

  // The page shows exactly that screen.
  QuietPage page;
  console::raster::Session session(page);
  EXPECT_EQ(console::startProgram({}, &session, failingIn40()), console::kExitFailure);
  EXPECT_TRUE(page.hasEnded);
  const TextScreen& shown = session.screen();
  EXPECT_EQ(shown.width(), 80);
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    EXPECT_EQ(shown.rowText(row), left.rowText(row)) << row;
    for (int column = 1; column <= 80; ++column) ASSERT_EQ(shown.cell(row, column), left.cell(row, column));
  }
  EXPECT_TRUE(shown.cursorShown());
  EXPECT_EQ(shown.cursorRow(), left.cursorRow());
  EXPECT_EQ(shown.cursorColumn(), left.cursorColumn());

  // The terminal gives back its own screen, in an 80-column window: leaving
  // the alternate screen is what clears it, so the report follows on a row
  // of its own, with the cursor shown.
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  // Output as written, so that what follows the hand-back reads as sent.
  termios modes{};
  ASSERT_EQ(tcgetattr(slave, &modes), 0);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &modes), 0);
  {
    const console::Environment xterm = [](const char* name) -> const char* {
      return std::string_view(name) == "TERM" ? "xterm-256color" : nullptr;
    };
    console::terminal::Terminal terminal(slave, slave, xterm);
    // The pty answers nothing; the end need not wait that out in full.
    terminal.setUnheardPatience(std::chrono::milliseconds{300});
    EXPECT_EQ(console::startProgram({}, &terminal, failingIn40()), console::kExitFailure);
  }
  std::string bytes;
  for (;;) {
    pollfd in{master, POLLIN, 0};
    if (poll(&in, 1, 200) <= 0) break;
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(master);
  close(slave);
  const std::string leave(console::posix::leaveSequence(true));
  const auto left80 = bytes.find(leave);
  ASSERT_NE(left80, std::string::npos);
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos) << "the cursor is shown";
  EXPECT_EQ(bytes.substr(left80 + leave.size()), "\r\n" + std::string(kMemoryReport) + "\r\n");
}

}  // namespace
