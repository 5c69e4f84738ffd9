// The card on the user's terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "card/card.h"
#include "console/program.h"
#include "console/terminal/terminal.h"

// Checks standard output before a terminal object is made, printing the reason on standard error
// and returning kExitFailure if it is unusable; otherwise the exit status is what startProgram
// returns.
int main() {
  const console::Environment environment = [](const char* name) { return std::getenv(name); };
  if (auto why = console::terminal::whyUnusable(STDOUT_FILENO, environment)) {
    std::fprintf(stderr, "card: %s\n", why->c_str());
    return console::kExitFailure;
  }
  console::terminal::Terminal terminal(STDIN_FILENO, STDOUT_FILENO, environment);
  return console::startProgram(environment, &terminal, card::program());
}
