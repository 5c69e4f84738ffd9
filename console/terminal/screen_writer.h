// Turns the text screen model into terminal bytes. Remembers what the
// terminal shows and writes only what differs. Pure: no I/O, no clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"

namespace console::terminal {

enum class ColourDepth { Monochrome, Sixteen, Indexed256, TrueColour };

// What the terminal can do, judged from TERM and COLORTERM.
struct TerminalProfile {
  ColourDepth depth = ColourDepth::Sixteen;
  bool alternateScreen = true;   // not on the Linux console
  bool monochrome = false;       // the display cannot show colour: no 40 columns
};

TerminalProfile profileFor(std::string_view term, std::string_view colorterm);

struct TerminalSize {
  int columns = 80;
  int rows = 24;
  friend constexpr bool operator==(TerminalSize, TerminalSize) = default;
};

// Where the 25-row grid sits in the terminal.
struct Layout {
  bool fits = false;       // false: show the size notice instead
  int cellWidth = 1;       // terminal columns per cell: 2 for 40 columns on a wide terminal
  int top = 0;             // 0-based terminal row of grid row 1
  int left = 0;            // 0-based terminal column of grid column 1
  int neededColumns = 80;  // what the notice asks for
  int neededRows = 25;
};

Layout layoutFor(int gridWidth, TerminalSize size);

class ScreenWriter {
 public:
  explicit ScreenWriter(TerminalProfile profile);

  // Appends to `out` the bytes that bring the terminal from what it shows to
  // what `screen` shows at `size`, and remembers the result.
  void render(const TextScreen& screen, TerminalSize size, std::string& out);

  // What the terminal shows is unknown (start, resume, resize): the next
  // render repaints everything.
  void invalidate();

  // Bytes that leave the terminal in plain colours, cursor shown.
  static std::string_view resetSequence();

 private:
  // ... see screen_writer.cpp
};

}  // namespace console::terminal
