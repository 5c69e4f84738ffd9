// The platform under the console: a terminal on two file descriptors. Takes
// the terminal over, shows the screen model through ScreenWriter, turns input
// bytes into keystrokes through KeyDecoder, and hands the terminal back on
// every way out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/program.h"

namespace console::terminal {

// Why the program cannot run here, judged before anything is written:
// standard output is not a terminal, or TERM is unset or "dumb".
std::optional<std::string> whyUnusable(int outputFd, const Environment& environment);

class Terminal final : public Platform {
 public:
  Terminal(int inputFd, int outputFd, const Environment& environment);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  DisplayStart takeOver(Keyboard& keyboard) override;
  void handBack(const TextScreen& screen, std::string_view report) override;
  void refuse(std::string_view message) override;
  void screenChanged(const TextScreen& screen) override;
  void bell() override;
  void fetchKeys(Keyboard& keyboard, bool wait) override;

 private:
  // ... see terminal.cpp
};

}  // namespace console::terminal
