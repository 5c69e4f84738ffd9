/*
 * Draws a text screen into an RGBA pixel buffer, repainting just what differs from the last call.
 * paint() compares each cell, together with its cursor and blink state for the given phase,
 * against a remembered copy and passes the changed ones to paintCell(). It returns one rectangle
 * enclosing the changes. phaseAt() turns a time into that phase, while untilPhaseChange() and
 * animated() tell a caller when, and whether, another paint is needed for time alone.
 */
#include "console/raster/painter.h"

#include <algorithm>
#include <cmath>

namespace console::raster {
namespace {

constexpr std::uint8_t kGlyphs[256 * 16] = {
#include "console/raster/font/cp437_8x16.inc"
};

}  // namespace

std::span<const std::uint8_t, 16> glyph(std::uint8_t code) {
  return std::span<const std::uint8_t, 16>(&kGlyphs[code * 16], 16);
}

// Even steps are on, odd ones off: 2.5 half periods floor to step 2, so on. Rounding down rather
// than towards zero keeps steps equally long for negative times too.
Phase phaseAt(double milliseconds) {
  const auto cursorStep = static_cast<long long>(std::floor(milliseconds / kCursorHalfPeriodMs));
  const auto blinkStep = static_cast<long long>(std::floor(milliseconds / kBlinkHalfPeriodMs));
  return {cursorStep % 2 == 0, blinkStep % 2 == 0};
}

// A time exactly on a change gives a whole half period, not 0; at 2.25 cursor half periods the
// answer is 0.75 of one.
double untilPhaseChange(double milliseconds) {
  // The blink's half period is two of the cursor's, so the cursor's steps
  // are every change there is.
  const double next = (std::floor(milliseconds / kCursorHalfPeriodMs) + 1) * kCursorHalfPeriodMs;
  return next - milliseconds;
}

Painter::Painter() : rgba_(static_cast<std::size_t>(kWidth) * kHeight * 4, 0) {
  // Alpha is set here once; the drawing code writes the three colour bytes and steps over the
  // fourth, so pixels stay opaque.
  for (std::size_t i = 3; i < rgba_.size(); i += 4) rgba_[i] = 0xFF;
}

// Neither value can match a real screen's width or border colour, so the next paint() redraws
// everything.
void Painter::invalidate() {
  drawnWidth_ = 0;
  drawnBorder_ = -1;
}

bool Painter::animated(const TextScreen& screen) {
  if (screen.cursorShown()) return true;
  for (int row = 1; row <= TextScreen::kRows; ++row)
    for (int column = 1; column <= screen.width(); ++column)
      if (screen.cell(row, column).attribute.blink()) return true;
  return false;
}

Rgb Painter::pixel(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
  return {rgba_[at], rgba_[at + 1], rgba_[at + 2]};
}

// Does no clipping: the rectangle must lie inside the image.
void Painter::fill(int x, int y, int width, int height, Rgb colour) {
  for (int row = y; row < y + height; ++row) {
    std::uint8_t* p = &rgba_[(static_cast<std::size_t>(row) * kWidth + static_cast<std::size_t>(x)) * 4];
    for (int column = 0; column < width; ++column, p += 4) {
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
    }
  }
}

void Painter::paintCell(int row, int column, int cellWidth, const Drawn& drawn) {
  const CellAttribute attribute = drawn.cell.attribute;
  const Rgb background = paletteColour(attribute.background());
  const Rgb foreground = drawn.hidden ? background : paletteColour(attribute.foreground());
  const auto& bits = glyph(drawn.cell.code);
  // Glyphs are 8 pixels wide, so a 16-pixel cell has scale 2 and repeats each font pixel twice
  // across; lines are not doubled.
  const int scale = cellWidth / 8;
  const int left = kBorder + (column - 1) * cellWidth;
  const int top = kBorder + (row - 1) * kCellHeight;
  for (int line = 0; line < kCellHeight; ++line) {
    const bool cursorLine = drawn.cursor && line >= kCursorFirstLine && line <= kCursorLastLine;
    // The cursor is drawn in the cell's foreground colour, also over a
    // blinking character in its off phase.
    const Rgb cursorColour = paletteColour(attribute.foreground());
    std::uint8_t* p = &rgba_[(static_cast<std::size_t>(top + line) * kWidth + static_cast<std::size_t>(left)) * 4];
    for (int x = 0; x < 8; ++x) {
      const bool on = (bits[static_cast<std::size_t>(line)] & (0x80 >> x)) != 0;
      const Rgb colour = cursorLine ? cursorColour : on ? foreground : background;
      for (int repeat = 0; repeat < scale; ++repeat, p += 4) {
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
      }
    }
  }
}

Rect Painter::paint(const TextScreen& screen, Phase phase) {
  const int width = screen.width();
  const int cellWidth = kGridWidth / width;
  // Starts inside out, so the first grow() sets all four edges.
  int top = kHeight, bottom = -1, left = kWidth, right = -1;
  const auto grow = [&](int x, int y, int w, int h) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + w - 1);
    bottom = std::max(bottom, y + h - 1);
  };

  if (screen.border() != drawnBorder_) {
    const Rgb border = paletteColour(screen.border());
    fill(0, 0, kWidth, kBorder, border);
    fill(0, kHeight - kBorder, kWidth, kBorder, border);
    fill(0, kBorder, kBorder, kGridHeight, border);
    fill(kWidth - kBorder, kBorder, kBorder, kGridHeight, border);
    drawnBorder_ = screen.border();
    grow(0, 0, kWidth, kHeight);
  }
  // Another width moves the cells' pixels, which makes the remembered cells useless for
  // comparison.
  const bool everything = width != drawnWidth_;
  drawnWidth_ = width;

  const bool cursorShown = screen.cursorShown() && phase.cursorOn;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= width; ++column) {
      Drawn now;
      now.cell = screen.cell(row, column);
      now.cursor = cursorShown && row == screen.cursorRow() && column == screen.cursorColumn();
      now.hidden = now.cell.attribute.blink() && !phase.blinkOn;
      // The row stride is kMaxColumns at any width, so a cell's slot depends on its row and column
      // alone.
      Drawn& before = drawn_[static_cast<std::size_t>((row - 1) * TextScreen::kMaxColumns + column - 1)];
      if (!everything && before == now) continue;
      before = now;
      paintCell(row, column, cellWidth, now);
      grow(kBorder + (column - 1) * cellWidth, kBorder + (row - 1) * kCellHeight, cellWidth, kCellHeight);
    }
  }
  // Nothing was drawn. Otherwise right and bottom are inclusive, hence the + 1 below.
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace console::raster
