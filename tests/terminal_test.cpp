// The terminal layer over a real pseudo-terminal pair, in-process: the test
// holds the master end and plays the user's terminal.
#include "console/terminal/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>

#include "console/run_time_error.h"
#include "console/posix/takeover.h"
#include "valgrind.h"

namespace {

using console::DisplayStart;
using console::Environment;
using console::Keyboard;
using console::KeyStroke;
using console::SessionEnded;
using console::TextScreen;
using console::terminal::Terminal;

Environment environmentOf(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> const char* {
    auto it = variables.find(name);
    return it == variables.end() ? nullptr : it->second.c_str();
  };
}

const Environment kXterm = environmentOf({{"TERM", "xterm-256color"}});
// The pty here answers nothing: where a test is not about the end's wait
// for such a terminal, it need not wait the whole of it out.
constexpr std::chrono::milliseconds kNeverAnswers{300};

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

class Pty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    setSize(80, 25);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    // A hang here is a fault (a wait that never ends); end it loudly.
    alarm(20);
  }
  void TearDown() override {
    alarm(0);
    if (master >= 0) close(master);
    close(slave);
  }

  void setSize(int columns, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_row = static_cast<unsigned short>(rows);
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
  }

  // What the terminal has received, read until `until` shows up (or a
  // quiet second passes when it does not: bytes may lag behind the write).
  std::string received(std::string_view until = {}) {
    std::string bytes;
    for (;;) {
      pollfd in{master, POLLIN, 0};
      const int timeout = until.empty() || bytes.find(until) != std::string::npos ? 50 : 1000;
      if (poll(&in, 1, timeout) <= 0) break;
      char buffer[65536];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  termios slaveModes() const {
    termios now{};
    tcgetattr(slave, &now);
    return now;
  }

  int master = -1;
  int slave = -1;
  termios before{};
};

// The input terminal is made raw, and handed back exactly as it was found:
// cooked, or already raw (we give back what we saved, never "cook" it).
class TakeOverAndHandBack : public Pty, public testing::WithParamInterface<bool> {};

TEST_P(TakeOverAndHandBack, RestoresWhatItFound) {
  if (GetParam()) {
    termios raw = before;
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
    before = raw;
  }
  const int flagsBefore = fcntl(slave, F_GETFL);
  {
    Terminal terminal(slave, slave, kXterm);
    terminal.setUnheardPatience(kNeverAnswers);
    Keyboard keyboard;
    const DisplayStart start = terminal.takeOver(keyboard);
    EXPECT_EQ(start.width, 80);

    const termios raw = slaveModes();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON | BRKINT | ISTRIP), 0u);
    EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(raw.c_oflag, before.c_oflag);
    EXPECT_NE(fcntl(slave, F_GETFL) & O_NONBLOCK, 0);

    TextScreen screen(80);
    screen.writeChars("HELLO");
    terminal.screenChanged(screen);
    terminal.bell();
    terminal.handBack(console::programEnd({}, screen, "Error 5  at pgm-ctr: 841 "));
  }
  EXPECT_TRUE(sameModes(slaveModes(), before));
  EXPECT_EQ(fcntl(slave, F_GETFL), flagsBefore);

  const std::string bytes = received("841 ");
  EXPECT_EQ(bytes.rfind("\x1b[?1049h\x1b[?25l", 0), 0u) << "alternate screen and hidden cursor first";
  const auto hello = bytes.find("HELLO");
  const auto leave = bytes.find("\x1b[0m\x1b[?25h\x1b[?1049l");
  const auto report = bytes.find("Error 5  at pgm-ctr: 841 \r");
  ASSERT_NE(hello, std::string::npos) << "the final state is shown before hand-back";
  ASSERT_NE(leave, std::string::npos);
  ASSERT_NE(report, std::string::npos);
  EXPECT_LT(hello, leave);
  EXPECT_LT(leave, report) << "the report is written on the restored terminal";
  EXPECT_NE(bytes.find('\a'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(StartModes, TakeOverAndHandBack, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "alreadyRaw" : "cooked"; });

TEST_F(Pty, RestoringTwiceIsHarmless) {
  using namespace console::posix;
  takeOverTerminal(slave, slave, true);
  EXPECT_FALSE(sameModes(slaveModes(), before));
  restoreTerminal();
  EXPECT_TRUE(sameModes(slaveModes(), before));
  EXPECT_EQ(received(leaveSequence(true)), leaveSequence(true));
  restoreTerminal();
  EXPECT_EQ(received(), "");
  EXPECT_TRUE(sameModes(slaveModes(), before));
}

// A restore step that fails is said once on standard error, after the rest
// has been given back; a stop and continue after it say nothing more.
TEST_F(Pty, AFailedRestoreIsSaidOnce) {
  using namespace console::posix;
  int errors[2];
  ASSERT_EQ(pipe(errors), 0);
  const int stderrBefore = dup(STDERR_FILENO);
  dup2(errors[1], STDERR_FILENO);
  const int lost = dup(slave);
  takeOverTerminal(lost, lost, true);
  close(lost);  // the descriptor goes, the terminal stays
  restoreTerminal();
  retakeTerminal();
  restoreTerminal();
  dup2(stderrBefore, STDERR_FILENO);
  close(stderrBefore);
  close(errors[1]);
  char buffer[512];
  const ssize_t n = read(errors[0], buffer, sizeof buffer);
  close(errors[0]);
  const std::string said(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("could not be given back"), std::string::npos) << said;
}

TEST_F(Pty, PlainScreenIsNeitherEnteredNorLeft) {
  // The Linux console has no alternate screen; the report still follows.
  // With no alternate screen the report row stays on the terminal as shown:
  // it is not written a second time, only its line is ended.
  const Environment linuxConsole = environmentOf({{"TERM", "linux"}});
  Terminal terminal(slave, slave, linuxConsole);
  terminal.setUnheardPatience(kNeverAnswers);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  TextScreen screen(80);
  screen.writeChars("Error 5  at pgm-ctr: 1 ");
  terminal.handBack(console::programEnd({}, screen, "Error 5  at pgm-ctr: 1 "));
  const std::string bytes = received("\x1b[?25h\r");
  EXPECT_EQ(bytes.find("\x1b[?1049"), std::string::npos);
  const auto report = bytes.find("pgm-ctr: 1");
  const auto leave = bytes.find("\x1b[0m\x1b[?25h");
  ASSERT_NE(report, std::string::npos);
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(report, leave);
  EXPECT_EQ(bytes.find("pgm-ctr: 1", report + 1), std::string::npos) << "shown once";
  EXPECT_EQ(bytes.substr(leave + 10, 1), "\r");
}

struct SizeCase {
  int columns;
  int rows;
  int width;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.columns << "x" << c.rows << " terminal: width " << c.width;
}

class StartWidth : public Pty, public testing::WithParamInterface<SizeCase> {};

TEST_P(StartWidth, FollowsTheTerminalsColumns) {
  setSize(GetParam().columns, GetParam().rows);
  Terminal terminal(slave, slave, kXterm);
  terminal.setUnheardPatience(kNeverAnswers);
  Keyboard keyboard;
  EXPECT_EQ(terminal.takeOver(keyboard).width, GetParam().width);
  terminal.handBack(console::programEnd({GetParam().width}, TextScreen(GetParam().width), ""));
  received();
}

INSTANTIATE_TEST_SUITE_P(Sizes, StartWidth,
                         testing::Values(SizeCase{200, 60, 80}, SizeCase{80, 25, 80}, SizeCase{80, 24, 80},
                                         SizeCase{79, 25, 40}, SizeCase{40, 25, 40}, SizeCase{20, 10, 40}),
                         [](const testing::TestParamInfo<SizeCase>& info) {
                           return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows) +
                                  "_width" + std::to_string(info.param.width);
                         });

TEST_F(Pty, ResizeRepaintsAtTheNewSize) {
  Terminal terminal(slave, slave, kXterm);
  terminal.setUnheardPatience(kNeverAnswers);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  TextScreen screen(80);
  received();
  setSize(60, 20);
  raise(SIGWINCH);  // the kernel signals only the pty's own foreground group
  terminal.screenChanged(screen);
  terminal.fetchKeys(keyboard, console::Fetch::kPictureFinished);
  EXPECT_NE(received("window is 60").find("window is 60\u00D720"), std::string::npos);
  // The last screen is cut to the window instead: no notice is left.
  terminal.handBack(console::programEnd({}, screen, ""));
  EXPECT_EQ(received().find("needs"), std::string::npos);
}

class PipedInput : public Pty {
 protected:
  void SetUp() override {
    Pty::SetUp();
    ASSERT_EQ(pipe(keys), 0);
  }
  void TearDown() override {
    close(keys[0]);
    if (keys[1] >= 0) close(keys[1]);
    Pty::TearDown();
  }
  void type(std::string_view bytes) { ASSERT_EQ(write(keys[1], bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void endInput() {
    close(keys[1]);
    keys[1] = -1;
  }
  static std::vector<KeyStroke> drain(Keyboard& keyboard) {
    std::vector<KeyStroke> out;
    while (keyboard.keyWaiting()) out.push_back(keyboard.readKey());
    return out;
  }

  int keys[2] = {-1, -1};
};

TEST_F(PipedInput, BytesDecodeInOrderAndEndOfInputEndsTheSession) {
  Terminal terminal(keys[0], slave, kXterm);
  Keyboard keyboard;
  terminal.takeOver(keyboard);

  terminal.fetchKeys(keyboard, console::Fetch::kNow);  // nothing yet: returns at once
  EXPECT_EQ(keyboard.queued(), 0u);

  type("ab\x1b[D\x7f\r");
  endInput();
  // The keys already typed are delivered before the end is reported.
  terminal.fetchKeys(keyboard, console::Fetch::kNow);
  const std::vector<KeyStroke> expected = {{'a', 0}, {'b', 0}, {0, 75}, {8, 0}, {13, 0}};
  EXPECT_EQ(drain(keyboard), expected);

  EXPECT_THROW(terminal.fetchKeys(keyboard, console::Fetch::kNow), SessionEnded);
  EXPECT_THROW(terminal.fetchKeys(keyboard, console::Fetch::kKey), SessionEnded);
  terminal.handBack(console::programEnd({}, TextScreen(80), ""));
  received();
}

TEST_F(PipedInput, TypingOnTheTerminalIsNotEchoedOverTheCard) {
  {
    Terminal terminal(keys[0], slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    const termios during = slaveModes();
    EXPECT_EQ(during.c_lflag & (ECHO | ECHONL), 0u);
    EXPECT_EQ(during.c_lflag & (ICANON | ISIG), before.c_lflag & (ICANON | ISIG));
    terminal.handBack(console::programEnd({}, TextScreen(80), ""));
  }
  EXPECT_TRUE(sameModes(slaveModes(), before));
  received();
}

TEST_F(PipedInput, WaitingReturnsTheLoneEscOnceItsTimeIsUp) {
  Terminal terminal(keys[0], slave, kXterm);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  type("\x1b");
  // Blocks only until the decoder settles the lone Esc, not for good.
  terminal.fetchKeys(keyboard, console::Fetch::kKey);
  EXPECT_EQ(drain(keyboard), (std::vector<KeyStroke>{{27, 0}}));
  terminal.handBack(console::programEnd({}, TextScreen(80), ""));
  received();
}

// Drawing does not stop to read the input; keys typed meanwhile wait, in
// order, for the next look at the keyboard.
TEST_F(PipedInput, KeysTypedWhileTheProgramDrawsWaitInOrder) {
  Terminal terminal(keys[0], slave, kXterm);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  keyboard.attach(&terminal);
  TextScreen screen(80);
  type("x");
  screen.writeChars("A");
  terminal.screenChanged(screen);
  type("y");
  EXPECT_EQ(drain(keyboard), (std::vector<KeyStroke>{{'x', 0}, {'y', 0}}));
  terminal.handBack(console::programEnd({}, screen, ""));
  received();
}

// A terminal that goes away under the program, without a SIGHUP (its pty
// closed), ends the process as the hang-up would have, once the terminal is
// handed back; only the end of piped input is a normal end. Each case runs in
// a child, so that the signal can end it.
struct VanishCase {
  const char* name;
  bool pipedInput;
  bool terminalCloses;  // else the piped input ends
  bool hangUpsIgnored;  // as under nohup
  int signal;           // 0: the child ends normally
};

void PrintTo(const VanishCase& c, std::ostream* out) { *out << c.name << ": signal " << c.signal; }

class Vanish : public Pty, public testing::WithParamInterface<VanishCase> {};

TEST_P(Vanish, ATerminalThatGoesAwayEndsAsAHangUp) {
  const VanishCase& c = GetParam();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(master);
    close(ready[0]);
    if (c.hangUpsIgnored) signal(SIGHUP, SIG_IGN);
    int keys[2] = {-1, -1};
    if (c.pipedInput && pipe(keys) != 0) _exit(3);
    Terminal terminal(c.pipedInput ? keys[0] : slave, slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    if (c.pipedInput && !c.terminalCloses) close(keys[1]);
    [[maybe_unused]] const ssize_t told = write(ready[1], "!", 1);
    TextScreen screen(80);
    try {
      // The change may be held back by the pacer; waiting flushes it, and a
      // failed write or read ends the session rather than blocking or
      // retrying.
      for (int i = 0; i < 100; ++i) {
        screen.writeChars("LOST");
        terminal.screenChanged(screen);
        terminal.fetchKeys(keyboard, console::Fetch::kKey);
      }
      _exit(4);  // never ended
    } catch (const SessionEnded&) {
    }
    // A screen operation is never cut short: the end is raised where the
    // program looks at the keyboard, every time it does.
    terminal.screenChanged(screen);
    terminal.bell();
    try {
      terminal.fetchKeys(keyboard, console::Fetch::kNow);
      _exit(5);
    } catch (const SessionEnded&) {
    }
    terminal.handBack(console::programEnd({}, screen, "report"));
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  if (c.terminalCloses) {
    close(master);
    master = -1;
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (c.signal != 0) {
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.signal);
  } else {
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, Vanish,
    testing::Values(VanishCase{"inputAndOutputTerminal", false, true, false, SIGHUP},
                    VanishCase{"outputTerminalKeysFromAPipe", true, true, false, SIGHUP},
                    VanishCase{"hangUpsIgnored", false, true, true, 0},
                    VanishCase{"pipedInputEnds", true, false, false, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A terminal that answers gets no new frame while two requests are
// unanswered; each answer lets one more go, and answers still due at the
// end are collected rather than left for the shell to read.
TEST_F(Pty, FramesWaitForTheTerminalToShowThem) {
  std::vector<std::string> unanswered;  // the requests read, oldest first
  const auto read = [&] {
    const std::string bytes = received();
    for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 1)) {
      const std::string request = bytes.substr(at, 4);
      if (request == "\x1b[5n" || request == "\x1b[6n") unanswered.push_back(request);
    }
  };
  const auto answer = [&](std::size_t times) {
    for (std::size_t i = 0; i < times && !unanswered.empty(); ++i) {
      const std::string_view reply = unanswered.front() == "\x1b[5n" ? "\x1b[0n" : "\x1b[1;2R";
      ASSERT_EQ(write(master, reply.data(), reply.size()), ssize_t(reply.size()));
      unanswered.erase(unanswered.begin());
    }
  };
  Terminal terminal(slave, slave, kXterm);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  keyboard.attach(&terminal);
  // The take-over asks once, how wide the ambiguous glyphs are drawn.
  read();
  ASSERT_EQ(unanswered, std::vector<std::string>{"\x1b[6n"});
  answer(1);

  TextScreen screen(80);
  screen.attach(&terminal);
  for (int i = 0; i < 5; ++i) {
    usleep(10000);  // past the frame interval: only the answers hold frames back
    screen.writeChars("A FRAME WORTH ASKING ABOUT");
    keyboard.keyWaiting(console::Fetch::kNow);  // no wait: only a look
    if (i < 2) keyboard.keyWaiting(console::Fetch::kPictureFinished);
    read();
  }
  EXPECT_EQ(unanswered.size(), 2u);
  answer(1);
  usleep(10000);
  screen.writeChars("ONE MORE FRAME WORTH ASKING");
  keyboard.keyWaiting(console::Fetch::kPictureFinished);
  read();
  EXPECT_EQ(unanswered.size(), 2u);

  answer(2);
  screen.attach(nullptr);
  keyboard.attach(nullptr);
  terminal.handBack(console::programEnd({}, screen, ""));
  EXPECT_EQ(keyboard.queued(), 0u) << "answers are no keys";
  pollfd in{slave, POLLIN, 0};
  EXPECT_EQ(poll(&in, 1, 0), 0) << "an answer was left for the shell";
  received();
}

// Typed ahead while the terminal was still in its own modes, where the
// Enter key's CR became LF: that LF is Enter. Typed after, LF is Ctrl-J.
TEST_F(Pty, KeysTypedBeforeTheTakeOverAreTakenAsTypedThen) {
  ASSERT_EQ(write(master, "ROMEO\rJU", 8), 8);
  usleep(20000);
  Terminal terminal(slave, slave, kXterm);
  terminal.setUnheardPatience(kNeverAnswers);
  Keyboard keyboard;
  terminal.takeOver(keyboard);
  ASSERT_EQ(write(master, "\n", 1), 1);
  usleep(20000);
  std::vector<KeyStroke> keys;
  for (int looks = 0; looks < 10 && keys.size() < 9; ++looks) {
    terminal.fetchKeys(keyboard, console::Fetch::kNow);
    while (keyboard.keyWaiting()) keys.push_back(keyboard.readKey());
    usleep(5000);
  }
  const std::vector<KeyStroke> expected = {{'R', 0}, {'O', 0}, {'M', 0}, {'E', 0}, {'O', 0},
                                           {13, 0},  {'J', 0}, {'U', 0}, {10, 0}};
  EXPECT_EQ(keys, expected);
  terminal.handBack(console::programEnd({}, TextScreen(80), ""));
  received();
}

// With input from another terminal the answers would go to that one's
// shell: nothing is asked.
TEST_F(Pty, ATerminalWhoseInputIsNotOursIsAskedNothing) {
  int otherMaster = -1;
  int otherSlave = -1;
  ASSERT_EQ(openpty(&otherMaster, &otherSlave, nullptr, nullptr, nullptr), 0);
  {
    Terminal terminal(otherSlave, slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    TextScreen screen(80);
    screen.writeChars("A FRAME WORTH ASKING ABOUT");
    terminal.screenChanged(screen);
    terminal.fetchKeys(keyboard, console::Fetch::kPictureFinished);
    terminal.handBack(console::programEnd({}, screen, ""));
  }
  const std::string bytes = received("\x1b[?1049l");
  EXPECT_NE(bytes.find("A FRAME"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[6n"), std::string::npos);
  EXPECT_EQ(bytes.find("\x1b[5n"), std::string::npos);
  close(otherMaster);
  close(otherSlave);
}

TEST_F(Pty, RefusalIsWrittenAsIsBeforeTakeOver) {
  Terminal terminal(slave, slave, kXterm);
  terminal.refuse("Requires DOS #2.XX/3.XX");
  EXPECT_EQ(received("3.XX"), "Requires DOS #2.XX/3.XX");
  EXPECT_TRUE(sameModes(slaveModes(), before));
}

TEST_F(Pty, WhyUnusable) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  using console::terminal::whyUnusable;
  EXPECT_EQ(whyUnusable(p[1], kXterm), "standard output is not a terminal");
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(whyUnusable(slave, environmentOf({})), "TERM is not set");
  EXPECT_EQ(whyUnusable(slave, environmentOf({{"TERM", ""}})), "TERM is not set");
  EXPECT_EQ(whyUnusable(slave, environmentOf({{"TERM", "dumb"}})),
            "the terminal (TERM=dumb) cannot show a full-screen program");
  EXPECT_EQ(whyUnusable(slave, kXterm), std::nullopt);
}

// The ways out that do not pass through handBack, each in a child process so
// the default action can end it: the terminal is given back and the status
// says what ended the process.
struct DeathCase {
  const char* name;
  int signal;
  void (*die)();
};

// Printed as bytes, its padding would be read.
void PrintTo(const DeathCase& c, std::ostream* out) { *out << c.name << ": signal " << c.signal; }

class Death : public Pty, public testing::WithParamInterface<DeathCase> {};

TEST_P(Death, RestoresTheTerminalAndKeepsTheCause) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Terminal terminal(slave, slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    GetParam().die();
    // A signal from outside ends the process at the program's next look,
    // once the terminal is handed back.
    try {
      terminal.fetchKeys(keyboard, console::Fetch::kNow);
    } catch (const SessionEnded&) {
    }
    terminal.handBack(console::programEnd({}, TextScreen(80), ""));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), GetParam().signal);
  EXPECT_TRUE(sameModes(slaveModes(), before));
  EXPECT_NE(received("\x1b[?1049l").find("\x1b[0m\x1b[?25h\x1b[?1049l"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, Death,
    testing::Values(DeathCase{"term", SIGTERM, [] { raise(SIGTERM); }},
                    DeathCase{"hangUp", SIGHUP, [] { raise(SIGHUP); }},
                    DeathCase{"interrupt", SIGINT, [] { raise(SIGINT); }},
                    DeathCase{"user1", SIGUSR1, [] { raise(SIGUSR1); }},
                    DeathCase{"alarm", SIGALRM, [] { raise(SIGALRM); }},
                    DeathCase{"realTime", SIGRTMIN + 1, [] { raise(SIGRTMIN + 1); }},
                    // A second one does not wait for the program to look.
                    DeathCase{"termTwice", SIGTERM, [] { raise(SIGTERM); raise(SIGTERM); }},
                    DeathCase{"bus", SIGBUS, [] { raise(SIGBUS); }},
                    DeathCase{"trap", SIGTRAP, [] { raise(SIGTRAP); }},
                    DeathCase{"uncaught", SIGABRT, [] { std::terminate(); }}),
    [](const auto& info) { return info.param.name; });

TEST_F(Pty, StopGivesTheTerminalBackAndContinueTakesItOverAgain) {
  SKIP_UNDER_VALGRIND("valgrind does not stop a process on SIGTSTP");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, with its parent outside it: the kernel discards
    // stop signals sent to an orphaned group, as a test runner's may be.
    setpgid(0, 0);
    Terminal terminal(slave, slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    raise(SIGTSTP);  // as if sent by another process: only recorded
    TextScreen screen(80);
    terminal.screenChanged(screen);
    terminal.fetchKeys(keyboard, console::Fetch::kNow);  // stops here, resumes after SIGCONT
    termios modes{};
    tcgetattr(slave, &modes);
    const bool rawAgain = (modes.c_lflag & ICANON) == 0;
    terminal.handBack(console::programEnd({}, screen, ""));
    _exit(rawAgain ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(sameModes(slaveModes(), before)) << "given back while stopped";
  const std::string whileStopped = received("\x1b[?1049l");
  EXPECT_NE(whileStopped.find("\x1b[?1049l"), std::string::npos);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "raw mode again after continuing";
  const std::string afterContinue = received("\x1b[?1049l");
  EXPECT_EQ(afterContinue.rfind("\x1b[?1049h\x1b[?25l", 0), 0u) << "taken over again";
  EXPECT_TRUE(sameModes(slaveModes(), before));
}

// The terminal is handed back and the card waits for an answer still due:
// a stop from another process then stops it, as it would any program, and
// once continued it ends without waiting on.
TEST_F(Pty, AStopDuringTheEndWaitStopsAtOnce) {
  SKIP_UNDER_VALGRIND("valgrind does not stop a process on SIGTSTP");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setpgid(0, 0);
    Terminal terminal(slave, slave, kXterm);
    Keyboard keyboard;
    terminal.takeOver(keyboard);
    TextScreen screen(80);
    screen.attach(&terminal);
    keyboard.attach(&terminal);
    for (int i = 0; i < 2; ++i) {
      usleep(100000);
      screen.writeChars("A FRAME WORTH ASKING ABOUT");
      keyboard.keyWaiting(console::Fetch::kPictureFinished);
    }
    screen.attach(nullptr);
    keyboard.attach(nullptr);
    terminal.handBack(console::programEnd({}, screen, ""));
    _exit(0);
  }
  received("\x1b[6n");
  ASSERT_EQ(write(master, "\x1b[1;2R", 6), 6);
  received("\x1b[5n");
  ASSERT_EQ(write(master, "\x1b[0n", 4), 4);
  // The second request stays unanswered; the screen is handed back.
  received("\x1b[?1049l");
  kill(child, SIGTSTP);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status)) << status;
  EXPECT_TRUE(sameModes(slaveModes(), before)) << "given back before it stopped";
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
