// The run-time objects of one program, created at start and alive until the
// end, and the record of the display they started on.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "console/data_list.h"
#include "console/keyboard.h"
#include "console/numbers.h"
#include "console/random_generator.h"
#include "console/string_space.h"
#include "console/text_screen.h"

namespace console {

// What the display is when the program starts. Kept until the end, which
// sets the display back to it.
struct DisplayStart {
  int width = 80;
  bool monochrome = false;
  // Where the display's cursor is, in the grid.
  int cursorRow = 1;
  int cursorColumn = 1;
};

// The line editor's buffer, one for the whole program.
struct ReplyBuffer {
  static constexpr int kCapacity = 255;
  char characters[kCapacity] = {};
  int length = 0;

  std::string_view text() const { return {characters, static_cast<std::size_t>(length)}; }
};

// Every run-time object, created at start and alive until the end.
struct Console {
  explicit Console(int width = 80, bool monochromeDisplay = false)
      : screen(width, monochromeDisplay) {}

  DisplayStart start;
  TextScreen screen;
  Keyboard keyboard;
  StringSpace strings;
  DataList data;
  RandomGenerator random;
  NumericFaults faults;
  ReplyBuffer reply;
  // The program's literal texts, placed in the string space at start, in the
  // order the program listed them.
  std::vector<StringValue> literals;
  // The program's step now running; a raised error is reported against it.
  std::uint32_t location = 0;
};

}  // namespace console
