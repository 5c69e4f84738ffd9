// What a screen reader is given of the text screen: every row's text, and,
// each time the program lets the screen be seen, what is new in it to be
// announced. Colours are not text: a change of colour alone is nothing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "console/text_screen.h"

namespace console::raster {

class TextMirror {
 public:
  // Takes the screen as it is shown now; true when any row's text changed.
  // `typed`: the program took typed keys since the last look, so what
  // changed on the row the cursor stood on is their echo, which the reader
  // has just typed and is not told again.
  bool update(const TextScreen& screen, bool typed);

  // What a reader finds of each row: its text in UTF-8 with trailing blanks
  // dropped, or nothing for a row without a letter or digit (a picture in
  // block characters is no text to read).
  const std::array<std::string, TextScreen::kRows>& rows() const { return rows_; }
  // What the last update found to announce, one entry a row, top to bottom,
  // without leading or trailing blanks: each row whose text is new, except
  // echo and rows without a letter or digit (blank rows, pictures drawn in
  // block characters).
  const std::vector<std::string>& announcement() const { return announcement_; }

 private:
  using Codes = std::array<std::string, TextScreen::kRows>;

  // How many rows the scroll area moved up since the last look, judged by
  // the rows above the cursor, which only scrolling moves.
  int scrolledBy(const Codes& now) const;

  Codes codes_{};  // each row's codes, blanks as spaces, trailing ones dropped
  std::array<std::string, TextScreen::kRows> rows_{};
  std::vector<std::string> announcement_;
  int cursorRow_ = 1;
};

}  // namespace console::raster
