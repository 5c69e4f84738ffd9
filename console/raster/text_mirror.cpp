#include "console/raster/text_mirror.h"

#include <algorithm>

#include "console/cp437.h"

namespace console::raster {
namespace {

// Code 0 and code 255 show as blanks, as the space does.
bool blank(unsigned char code) { return code == 0 || code == ' ' || code == 255; }

// Letters and digits of code page 437: ASCII, the accented letters and the
// Greek ones.
bool letterOrDigit(unsigned char code) {
  return (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') || (code >= 'a' && code <= 'z') ||
         (code >= 128 && code <= 154) || (code >= 160 && code <= 165) || (code >= 224 && code <= 235);
}

std::string codesOf(const TextScreen& screen, int row) {
  std::string codes = screen.rowText(row);
  for (char& c : codes) {
    if (blank(static_cast<unsigned char>(c))) c = ' ';
  }
  codes.erase(codes.find_last_not_of(' ') + 1);
  return codes;
}

bool hasText(const std::string& codes) {
  for (char c : codes) {
    if (letterOrDigit(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

int TextMirror::scrolledBy(const Codes& now) const {
  // Rows above the cursor's row of the last look: output since then starts
  // at the cursor, so there a row differs only when the screen scrolled (or
  // was redrawn, which no shift explains).
  const int settled = std::min(cursorRow_, TextScreen::kScrollRows + 1) - 1;
  const auto shiftedBy = [&](int rows) {
    bool anyText = rows == 0;
    for (int row = 1; row + rows <= settled; ++row) {
      if (now[row - 1] != codes_[row + rows - 1]) return false;
      anyText = anyText || !now[row - 1].empty();
    }
    return anyText;
  };
  for (int rows = 0; rows < settled; ++rows) {
    if (shiftedBy(rows)) return rows;
  }
  return 0;
}

bool TextMirror::update(const TextScreen& screen, bool typed) {
  Codes now;
  for (int row = 1; row <= TextScreen::kRows; ++row) now[row - 1] = codesOf(screen, row);
  announcement_.clear();
  const int cursorBefore = cursorRow_;
  cursorRow_ = screen.cursorRow();
  if (now == codes_) return false;

  const int shift = scrolledBy(now);
  // The row the echo went to, where it is now.
  const int echoRow = typed ? cursorBefore - shift : 0;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    const std::string& codes = now[row - 1];
    const int before = row <= TextScreen::kScrollRows ? row + shift : row;
    const bool isNew = before > TextScreen::kScrollRows && row <= TextScreen::kScrollRows
                           ? !codes.empty()
                           : codes != codes_[before - 1];
    if (isNew && row != echoRow && hasText(codes)) {
      const std::size_t first = codes.find_first_not_of(' ');
      announcement_.push_back(utf8OfCodes(std::string_view(codes).substr(first)));
    }
    rows_[row - 1] = hasText(codes) ? utf8OfCodes(codes) : std::string();
  }
  codes_ = std::move(now);
  return true;
}

}  // namespace console::raster
