// The text screen: 25 rows of 40 or 80 cells, a cursor, the current colours
// and the border. A pure model; whatever shows it (the platform) is told
// after every operation that changed something visible.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace console {

// Foreground 0-15 in bits 0-3, background 0-7 in bits 4-6, blink in bit 7.
struct CellAttribute {
  std::uint8_t bits = 7;

  constexpr int foreground() const { return bits & 0x0F; }
  constexpr int background() const { return (bits >> 4) & 0x07; }
  constexpr bool blink() const { return (bits & 0x80) != 0; }
  friend constexpr bool operator==(CellAttribute, CellAttribute) = default;
};

struct Cell {
  std::uint8_t code = 32;
  CellAttribute attribute{};
  friend constexpr bool operator==(Cell, Cell) = default;
};

// Whether `count` cells from `a` and from `b` are the same, compared as
// eight-byte words: rows are compared on every change, and a library
// memcmp is a call the fuzzers' sanitizers intercept and check at length.
// The ranges may overlap.
inline bool sameCells(const Cell* a, const Cell* b, std::size_t count) {
  static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>);
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  std::size_t bytes = count * sizeof(Cell);
  for (; bytes >= 8; bytes -= 8, x += 8, y += 8) {
    std::uint64_t u, v;
    std::memcpy(&u, x, 8);
    std::memcpy(&v, y, 8);
    if (u != v) return false;
  }
  for (; bytes > 0; --bytes, ++x, ++y) {
    if (*x != *y) return false;
  }
  return true;
}

class TextScreen;

// Whatever shows the screen. Told after each operation that changed what is
// visible; it must have shown the change (or scheduled it) when it returns.
// Neither call throws: a display that has gone away is recorded, and the
// program learns of it at its next look at the keyboard (SessionEnded from
// KeySource::fetchKeys), so that no screen operation is left half done.
class ScreenView {
 public:
  virtual void screenChanged(const TextScreen& screen) = 0;
  // Control code 7.
  virtual void bell() = 0;

 protected:
  ~ScreenView() = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kMaxColumns = 80;
  static constexpr int kScrollRows = 24;

  // The screen as the display already has it: `width` 40 or 80, blank cells,
  // cursor at row 1, column 1, hidden; attribute 7, border 0.
  explicit TextScreen(int width = 80, bool monochromeDisplay = false);

  void attach(ScreenView* view) { view_ = view; }

  // Operations the program calls. Integer arguments are signed 16-bit values
  // range-checked as unsigned ones; refusals raise IllegalFunctionCall.
  void setWidth(std::int16_t columns);
  // The function-key line is never shown, so there is nothing to hide: row
  // 25 is the program's like any other.
  void hideKeyLine() {}
  void setColor(std::optional<std::int16_t> foreground,
                std::optional<std::int16_t> background = std::nullopt,
                std::optional<std::int16_t> border = std::nullopt);
  void clearScreen();
  void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column);
  void setCursorVisible(std::int16_t flag);
  void printText(std::string_view text);
  void newLine();
  void tabTo(std::int16_t column);
  void writeChars(std::string_view bytes);

  // The line editor shows the cursor while a reply is typed without touching
  // `cursorVisible`.
  void showCursorForInput(bool shown);

  // State.
  int width() const { return width_; }
  const Cell& cell(int row, int column) const { return cells_[row - 1][column - 1]; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Whether the display shows the cursor now.
  bool cursorShown() const { return cursorVisible_ || inputCursor_; }
  CellAttribute attribute() const { return attribute_; }
  int border() const { return border_; }
  bool monochromeDisplay() const { return monochromeDisplay_; }
  // Grows by one with every visible change; lets a view skip unchanged frames.
  std::uint64_t revision() const { return revision_; }

  // The row's character codes as bytes, `width` of them.
  std::string rowText(int row) const;

 private:
  // What the display showed of the cursor when an operation began; an
  // operation notifies the view only when something visible differs at its end.
  struct CursorState {
    int row;
    int column;
    bool shown;
  };
  CursorState cursorState() const { return {cursorRow_, cursorColumn_, cursorShown()}; }
  void finish(CursorState before);
  void write(std::string_view bytes);
  void clearCells();

  void changed();
  void putGlyph(std::uint8_t code);
  void nextLine();
  void scroll();
  void fillRow(int row, CellAttribute attribute);

  using Row = std::array<Cell, kMaxColumns>;
  std::array<Row, kRows> cells_{};
  int width_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  bool cursorVisible_ = false;
  bool inputCursor_ = false;
  CellAttribute attribute_{};
  int border_ = 0;
  bool monochromeDisplay_;
  std::uint64_t revision_ = 0;
  // A cell, the width or the border changed since the operation began.
  bool touched_ = false;
  ScreenView* view_ = nullptr;
};

}  // namespace console
