#include "console/text_screen.h"

#include <algorithm>

#include "console/run_time_error.h"

namespace console {
namespace {

// Range checks see the signed argument as the unsigned 16-bit value it is
// stored as, so every negative value is out of range.
constexpr std::uint16_t asUnsigned(std::int16_t value) { return static_cast<std::uint16_t>(value); }

[[noreturn]] void refuse() { throw RunTimeError(ErrorCode::IllegalFunctionCall); }

constexpr std::uint8_t kBlank = 32;
constexpr CellAttribute kDefaultAttribute{7};

}  // namespace

TextScreen::TextScreen(int width, bool monochromeDisplay)
    : width_(width == 40 ? 40 : kMaxColumns), monochromeDisplay_(monochromeDisplay) {}

// --- Notification ---------------------------------------------------------

void TextScreen::changed() {
  ++revision_;
  if (view_ != nullptr) view_->screenChanged(*this);
}

void TextScreen::finish(CursorState before) {
  const bool shown = cursorShown();
  const bool moved = before.row != cursorRow_ || before.column != cursorColumn_;
  const bool visible = touched_ || before.shown != shown || (shown && moved);
  touched_ = false;
  if (visible) changed();
}

// --- Cells ----------------------------------------------------------------

void TextScreen::fillRow(int row, CellAttribute attribute) {
  const Cell blank{kBlank, attribute};
  Row& cells = cells_[row - 1];
  // The row is all blank when its first cell is and each cell equals the
  // next: one comparison of words, not one a cell.
  if (cells[0] == blank && sameCells(&cells[0], &cells[1], static_cast<std::size_t>(width_ - 1))) {
    return;
  }
  std::fill_n(cells.begin(), width_, blank);
  touched_ = true;
}

void TextScreen::scroll() {
  // Whole rows move (also the columns beyond a 40-column width, which are
  // never shown); only the shown columns decide whether anything changed.
  for (int row = 1; row < kScrollRows; ++row) {
    Row& to = cells_[row - 1];
    const Row& from = cells_[row];
    if (!touched_ && !sameCells(to.data(), from.data(), static_cast<std::size_t>(width_))) {
      touched_ = true;
    }
    to = from;
  }
  fillRow(kScrollRows, attribute_);
}

void TextScreen::nextLine() {
  cursorColumn_ = 1;
  if (cursorRow_ < kScrollRows) {
    ++cursorRow_;
  } else {
    // Row 24 scrolls in place; from row 25 the cursor goes back into the
    // scroll area, since row 25 itself never scrolls.
    cursorRow_ = kScrollRows;
    scroll();
  }
}

void TextScreen::putGlyph(std::uint8_t code) {
  Cell& cell = cells_[cursorRow_ - 1][cursorColumn_ - 1];
  const Cell written{code, attribute_};
  if (cell != written) {
    cell = written;
    touched_ = true;
  }
  // Eager wrap: after the last column the cursor already stands on the next row.
  if (++cursorColumn_ > width_) nextLine();
}

void TextScreen::clearCells() {
  for (int row = 1; row <= kRows; ++row) fillRow(row, attribute_);
  cursorRow_ = 1;
  cursorColumn_ = 1;
}

void TextScreen::write(std::string_view bytes) {
  for (const char byte : bytes) {
    const auto code = static_cast<std::uint8_t>(byte);
    switch (code) {
      case 7:
        if (view_ != nullptr) view_->bell();
        break;
      case 9:
        for (int spaces = 8 - (cursorColumn_ - 1) % 8; spaces > 0; --spaces) putGlyph(kBlank);
        break;
      case 10:
      case 13:
        nextLine();
        break;
      case 11:
        cursorRow_ = 1;
        cursorColumn_ = 1;
        break;
      case 12:
        clearCells();
        break;
      case 28:
        if (cursorColumn_ < width_) {
          ++cursorColumn_;
        } else if (cursorRow_ < kScrollRows) {
          cursorColumn_ = 1;
          ++cursorRow_;
        }
        break;
      case 29:
        if (cursorColumn_ > 1) {
          --cursorColumn_;
        } else if (cursorRow_ > 1) {
          cursorColumn_ = width_;
          --cursorRow_;
        }
        break;
      case 30:
        if (cursorRow_ > 1) --cursorRow_;
        break;
      case 31:
        if (cursorRow_ < kScrollRows) ++cursorRow_;
        break;
      default:
        putGlyph(code);
        break;
    }
  }
}

// --- Operations -----------------------------------------------------------

void TextScreen::writeChars(std::string_view bytes) {
  const CursorState before = cursorState();
  write(bytes);
  finish(before);
}

void TextScreen::printText(std::string_view text) {
  if (text.empty()) return;
  const CursorState before = cursorState();
  // A text that fits in a row is never split: it starts a fresh row when the
  // rest of this one is too short, at column 1 as well.
  if (static_cast<std::size_t>(cursorColumn_ - 1) + text.size() > static_cast<std::size_t>(width_)) nextLine();
  write(text);
  finish(before);
}

void TextScreen::newLine() {
  const CursorState before = cursorState();
  nextLine();
  finish(before);
}

void TextScreen::tabTo(std::int16_t column) {
  const std::uint16_t n = asUnsigned(column);
  const int target = (n >= 1 && n <= 256) ? (n - 1) % width_ + 1 : 1;
  const CursorState before = cursorState();
  if (target < cursorColumn_) nextLine();
  // The cells passed over are blanked; the target never exceeds the width,
  // so this never wraps.
  while (cursorColumn_ < target) putGlyph(kBlank);
  finish(before);
}

void TextScreen::clearScreen() {
  const CursorState before = cursorState();
  clearCells();
  finish(before);
}

void TextScreen::setColor(std::optional<std::int16_t> foreground, std::optional<std::int16_t> background,
                          std::optional<std::int16_t> border) {
  // Each argument is checked and applied before the next is looked at, so a
  // later refusal leaves the earlier ones in force.
  if (foreground) {
    const std::uint16_t value = asUnsigned(*foreground);
    if (value > 31) refuse();
    const auto blink = static_cast<std::uint8_t>(value >= 16 ? 0x80 : 0);
    attribute_.bits = static_cast<std::uint8_t>((attribute_.bits & 0x70) | (value & 0x0F) | blink);
  }
  if (background) {
    const std::uint16_t value = asUnsigned(*background);
    if (value > 15) refuse();
    attribute_.bits = static_cast<std::uint8_t>((attribute_.bits & 0x8F) | ((value & 0x07) << 4));
  }
  if (border) {
    const std::uint16_t value = asUnsigned(*border);
    if (value > 15) refuse();
    if (border_ != value) {
      border_ = value;
      changed();
    }
  }
}

void TextScreen::setWidth(std::int16_t columns) {
  const std::uint16_t value = asUnsigned(columns);
  if (value == width_) return;
  if (value != 40 && value != 80) refuse();
  if (monochromeDisplay_) refuse();  // a monochrome display shows 80 columns only
  width_ = value;
  // The mode set blanks the whole display, row 25 included, in light grey on
  // black and resets colours, border and cursor; the cursor keeps its visibility.
  for (Row& row : cells_) row.fill(Cell{kBlank, kDefaultAttribute});
  attribute_ = kDefaultAttribute;
  border_ = 0;
  cursorRow_ = 1;
  cursorColumn_ = 1;
  touched_ = false;
  changed();
}

void TextScreen::locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column) {
  const int newRow = row ? asUnsigned(*row) : cursorRow_;
  const int newColumn = column ? asUnsigned(*column) : cursorColumn_;
  if (newRow < 1 || newRow > kRows) refuse();
  if (newColumn < 1 || newColumn > width_) refuse();
  const CursorState before = cursorState();
  cursorRow_ = newRow;
  cursorColumn_ = newColumn;
  finish(before);
}

void TextScreen::setCursorVisible(std::int16_t flag) {
  const CursorState before = cursorState();
  cursorVisible_ = flag != 0;
  finish(before);
}

void TextScreen::showCursorForInput(bool shown) {
  const CursorState before = cursorState();
  inputCursor_ = shown;
  finish(before);
}

std::string TextScreen::rowText(int row) const {
  std::string text(static_cast<std::size_t>(width_), ' ');
  const Row& cells = cells_[row - 1];
  for (int column = 0; column < width_; ++column) text[column] = static_cast<char>(cells[column].code);
  return text;
}

}  // namespace console
