// The text screen as pixels, drawn as the PC's VGA drew it: 8x16 glyphs of
// code page 437, 40-column cells twice as wide as 80-column ones, the 16
// text colours, the border around the grid, the underline cursor and blink.
// Pure: it paints into an RGBA buffer that the page copies to its canvas.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console/palette.h"
#include "console/text_screen.h"

namespace console::raster {

using console::paletteColour;
using console::Rgb;

// The 8x16 bitmap of a code: 16 rows, bit 7 the leftmost pixel.
std::span<const std::uint8_t, 16> glyph(std::uint8_t code);

// What blinks is on or off at a moment: the cursor every 8 frames and
// blinking characters every 16 frames of the VGA's 70 Hz display.
struct Phase {
  bool cursorOn = true;
  bool blinkOn = true;
  friend constexpr bool operator==(Phase, Phase) = default;
};
inline constexpr double kCursorHalfPeriodMs = 8 * 1000.0 / 70;
inline constexpr double kBlinkHalfPeriodMs = 16 * 1000.0 / 70;
Phase phaseAt(double milliseconds);
// How long until phaseAt changes after `milliseconds`.
double untilPhaseChange(double milliseconds);

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  friend constexpr bool operator==(Rect, Rect) = default;
};

class Painter {
 public:
  static constexpr int kCellHeight = 16;
  static constexpr int kGridWidth = 640;  // 80 cells of 8, or 40 of 16
  static constexpr int kGridHeight = TextScreen::kRows * kCellHeight;
  static constexpr int kBorder = 16;
  static constexpr int kWidth = kGridWidth + 2 * kBorder;
  static constexpr int kHeight = kGridHeight + 2 * kBorder;
  // The underline cursor's scan lines, as the VGA sets them for 16-line cells.
  static constexpr int kCursorFirstLine = 13;
  static constexpr int kCursorLastLine = 14;

  Painter();

  // Paints what differs from the last paint and returns the rectangle that
  // changed (empty when nothing did).
  Rect paint(const TextScreen& screen, Phase phase);
  // Forgets what was painted: the next paint draws everything.
  void invalidate();

  // Whether the picture depends on the phase: a shown cursor or a blinking
  // cell keeps the display painting.
  static bool animated(const TextScreen& screen);

  // kWidth x kHeight pixels, 4 bytes each (R, G, B, A), rows top to bottom.
  const std::uint8_t* pixels() const { return rgba_.data(); }
  Rgb pixel(int x, int y) const;

 private:
  // What a cell was last painted as.
  struct Drawn {
    Cell cell;
    bool cursor = false;
    bool hidden = false;  // a blinking foreground in its off phase
    friend constexpr bool operator==(Drawn, Drawn) = default;
  };

  void fill(int x, int y, int width, int height, Rgb colour);
  void paintCell(int row, int column, int cellWidth, const Drawn& drawn);

  std::vector<std::uint8_t> rgba_;
  std::array<Drawn, TextScreen::kRows * TextScreen::kMaxColumns> drawn_{};
  int drawnWidth_ = 0;  // 0: nothing painted yet
  int drawnBorder_ = -1;
};

}  // namespace console::raster
