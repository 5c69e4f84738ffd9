// The character writer of the text screen on any bytes, from any cursor
// position, at either width.
//
// Input: byte 0 picks the width (bit 0), bytes 1 and 2 the row and column,
// byte 3 the colours; the rest is written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/text_screen.h"

using console::TextScreen;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool sameRow(const TextScreen& a, const TextScreen& b, int row) {
  for (int column = 1; column <= a.width(); ++column)
    if (!(a.cell(row, column) == b.cell(row, column))) return false;
  return true;
}

bool sameScreen(const TextScreen& a, const TextScreen& b) {
  for (int row = 1; row <= TextScreen::kRows; ++row)
    if (!sameRow(a, b, row)) return false;
  return a.cursorRow() == b.cursorRow() && a.cursorColumn() == b.cursorColumn();
}

bool isControl(unsigned char c) {
  return c == 7 || (c >= 9 && c <= 13) || (c >= 28 && c <= 31);
}

// A screen with a marked row 25, the cursor placed and the colours set.
TextScreen prepared(int width, int row, int column, std::uint8_t colours) {
  TextScreen screen(width);
  screen.setColor(3, 1);
  screen.locate(25, 1);
  screen.writeChars(std::string(static_cast<std::size_t>(width - 1), 'R'));
  screen.setColor(colours & 0x0F, (colours >> 4) & 0x07);
  screen.locate(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int width = (data[0] & 1) ? 80 : 40;
  const int row = data[1] % TextScreen::kRows + 1;
  const int column = data[2] % width + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 4), size - 4);

  const TextScreen before = prepared(width, row, column, data[3]);
  TextScreen screen = before;
  screen.writeChars(bytes);

  check(screen.width() == width);
  check(screen.cursorRow() >= 1 && screen.cursorRow() <= TextScreen::kRows);
  check(screen.cursorColumn() >= 1 && screen.cursorColumn() <= width);

  // Only clearing (code 12) or a cursor already on row 25 can touch row 25:
  // scrolling never does, and no cursor motion goes down onto it.
  const bool clears = bytes.find('\x0c') != std::string_view::npos;
  if (row < TextScreen::kRows && !clears) {
    check(sameRow(screen, before, TextScreen::kRows));
    check(screen.cursorRow() < TextScreen::kRows);
  }

  // Glyphs alone advance the cursor cell by cell, wrapping eagerly and
  // scrolling at row 24; the last one stands just before the cursor.
  bool glyphsOnly = !bytes.empty();
  for (char c : bytes) glyphsOnly = glyphsOnly && !isControl(static_cast<unsigned char>(c));
  if (glyphsOnly && row < TextScreen::kRows) {
    const std::size_t end = static_cast<std::size_t>(column - 1) + bytes.size();
    const std::size_t rowsDown = end / static_cast<std::size_t>(width);
    const int expectedRow = static_cast<int>(std::min<std::size_t>(row + rowsDown, 24));
    check(screen.cursorRow() == expectedRow);
    check(screen.cursorColumn() == static_cast<int>(end % width) + 1);
    const int lastRow = screen.cursorColumn() == 1 ? screen.cursorRow() - 1 : screen.cursorRow();
    const int lastColumn = screen.cursorColumn() == 1 ? width : screen.cursorColumn() - 1;
    const console::Cell& last = screen.cell(lastRow, lastColumn);
    check(last.code == static_cast<unsigned char>(bytes.back()));
    check(last.attribute == screen.attribute());
  }

  // The writer goes byte by byte: two writes are one write of both.
  TextScreen split = before;
  const std::size_t half = bytes.size() / 2;
  split.writeChars(bytes.substr(0, half));
  split.writeChars(bytes.substr(half));
  check(sameScreen(split, screen));
  return 0;
}
