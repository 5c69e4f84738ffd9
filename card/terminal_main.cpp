// The card on the user's terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "card/card.h"
#include "card/card_gif.h"
#include "card/command_line.h"
#include "card/typed_replies.h"
#include "console/program.h"
#include "console/posix/write_bounded.h"
#include "console/terminal/terminal.h"

namespace {

// A standard descriptor that was closed at start would be taken by the
// first file the program opens (its own wake pipe, say), which would then
// be read as the keyboard or written as the screen. /dev/null fills it
// first: closed input ends the card like an empty one, closed output gets
// the usual refusal.
void fillClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) continue;  // nothing better to do; the descriptor stays closed
    // The lower descriptors are open by now, so this is `fd` itself.
    if (opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// The memory refusal where no platform can be had to write it: straight to
// standard output, allocating nothing.
int refuseForMemory() {
  console::posix::writeBounded(STDOUT_FILENO, console::kMemoryRefusal);
  return console::kExitFailure;
}

// card --gif: the card recorded, written to the file, and nothing asked of
// a terminal.
int writeGif(const card::CommandLine& commandLine) {
  try {
    const card::CardGif gif = card::recordCardGif(*commandLine.to, *commandLine.from);
    if (gif.refused) {
      return card::answerWithoutCard(card::nameTooLong(*gif.refused == card::Question::kTo ? "to" : "from"),
                                     STDOUT_FILENO, STDERR_FILENO);
    }
    return card::writeWholeFile(*commandLine.gif, gif.bytes, STDOUT_FILENO, STDERR_FILENO);
  } catch (const std::bad_alloc&) {
    console::posix::writeBounded(STDERR_FILENO, "card: out of memory\n");
    return console::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The command line before anything else: help, version and usage errors
  // are answered without the terminal being touched.
  const card::CommandLine commandLine = card::parseCommandLine(argc, argv);
  if (commandLine.action != card::CommandLine::Action::Run) {
    return card::answerWithoutCard(commandLine, STDOUT_FILENO, STDERR_FILENO);
  }
  fillClosedStandardDescriptors();
  if (commandLine.gif) return writeGif(commandLine);
  if (!console::holdMemoryReserve()) return refuseForMemory();
  try {
    const console::Environment environment = [](const char* name) { return std::getenv(name); };
    if (auto why = console::terminal::whyUnusable(STDOUT_FILENO, environment)) {
      std::fprintf(stderr, "card: %s\n", why->c_str());
      return console::kExitFailure;
    }
    // The names of --to and --from are typed for the person at the keyboard.
    card::TypedReplies names(commandLine.to, commandLine.from);
    console::terminal::Terminal terminal(STDIN_FILENO, STDOUT_FILENO, environment);
    return console::startProgram(environment, &terminal, card::program(&names));
  } catch (const std::bad_alloc&) {
    // The terminal layer itself could not be made, or memory ran out where
    // start-up could not catch it; the terminal has been handed back.
    return refuseForMemory();
  }
}
