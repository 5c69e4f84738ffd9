/*
 * Paints small text screens and reads single pixels back to check the picture, after first
 * checking the palette and glyph bitmaps the expected pixels are built from. A TextScreen supplies
 * characters, attributes, border and cursor, and paint turns them into pixels and returns the
 * rectangle that changed. That rectangle is relative to the painter's previous paint, so the order
 * of paint calls matters. The phase passed to paint says whether the cursor and blinking text are
 * in their visible half, which lets the tests step through blinking without a clock.
 */
#include <gtest/gtest.h>

#include <set>

#include "console/raster/painter.h"

namespace {

using console::TextScreen;
using console::raster::Painter;
using console::raster::Phase;
using console::raster::Rect;
using console::raster::Rgb;
using console::raster::paletteColour;

// The colour number's bits are 1 for blue, 2 for green and 4 for red, each worth 0xAA, and 8 adds
// 0x55 to all three. Colour 6 breaks the pattern: its green is halved to 0x55, which makes brown
// instead of dark yellow.
TEST(RasterPalette, IsThePcsSixteenColours) {
  const Rgb expected[16] = {
      {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
      {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
      {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
      {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
  };
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(paletteColour(colour), expected[colour]) << colour;
}

TEST(RasterFont, HasTheCardsGlyphs) {
  // Full block: every pixel; dark shade: three in four; space: none.
  int block = 0, shade = 0, space = 0, heart = 0;
  // Counts set bits over 16 rows of 8 pixels, so a full glyph has 128 and three quarters of that
  // is 96.
  for (int row = 0; row < 16; ++row) {
    block += __builtin_popcount(console::raster::glyph(219)[row]);
    shade += __builtin_popcount(console::raster::glyph(178)[row]);
    space += __builtin_popcount(console::raster::glyph(32)[row]);
    heart += __builtin_popcount(console::raster::glyph(3)[row]);
  }
  EXPECT_EQ(block, 128);
  EXPECT_EQ(shade, 96);
  EXPECT_EQ(space, 0);
  EXPECT_GT(heart, 20);
  // The box cross reaches all four edges, so neighbouring crosses join.
  const auto cross = console::raster::glyph(197);
  EXPECT_NE(cross[0], 0);
  EXPECT_NE(cross[15], 0);
  bool fullRow = false;
  // The horizontal arm must be one row with all eight bits set, or crosses side by side would show
  // a gap.
  for (int row = 0; row < 16; ++row) fullRow = fullRow || cross[row] == 0xFF;
  EXPECT_TRUE(fullRow);
}

// Picture pixel of cell (row, column) of a `width`-column screen.
Rgb cellPixel(const Painter& painter, int width, int row, int column, int x, int y) {
  // The grid has the same pixel width in both modes, so a cell is 16 pixels wide in 40 columns and
  // 8 in 80. Rows and columns count from 1 as on the screen, while x and y count from 0 within the
  // cell.
  const int cellWidth = Painter::kGridWidth / width;
  return painter.pixel(Painter::kBorder + (column - 1) * cellWidth + x, Painter::kBorder + (row - 1) * 16 + y);
}

// Each test gets a new painter that has painted nothing yet, so its first paint covers the whole
// picture.
class PainterTest : public ::testing::Test {
 protected:
  TextScreen screen{40};
  Painter painter;
};

TEST_F(PainterTest, FortyColumnCellsAreSixteenPixelsWide) {
  screen.setColor(4, 0);
  screen.locate(3, 2);
  screen.printText("\xdb");  // full block
  painter.paint(screen, {});
  for (int x = 0; x < 16; ++x) EXPECT_EQ(cellPixel(painter, 40, 3, 2, x, 8), paletteColour(4)) << x;
  // The nearest pixel column of each neighbour stays black, which shows that the block fills its
  // cell and does not spill over.
  EXPECT_EQ(cellPixel(painter, 40, 3, 3, 0, 8), paletteColour(0));
  EXPECT_EQ(cellPixel(painter, 40, 3, 1, 15, 8), paletteColour(0));
}

TEST_F(PainterTest, EightyColumnCellsAreEightPixelsWide) {
  // The width changes first, because column 80 does not exist on the fixture's 40-column screen.
  screen.setWidth(80);
  screen.setColor(14, 1);
  screen.locate(1, 80);
  screen.printText("\xdb");
  painter.paint(screen, {});
  for (int x = 0; x < 8; ++x) EXPECT_EQ(cellPixel(painter, 80, 1, 80, x, 0), paletteColour(14));
  EXPECT_EQ(cellPixel(painter, 80, 1, 79, 7, 0), paletteColour(0));
}

TEST_F(PainterTest, GlyphPixelsAreDoubledAcrossIn40Columns) {
  screen.setColor(15, 0);
  screen.locate(1, 1);
  screen.printText("\xb2");  // dark shade
  painter.paint(screen, {});
  const auto bits = console::raster::glyph(178);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Two picture pixels share one glyph bit, with the highest bit leftmost: x of 0 and 1 test
      // 0x80, x of 14 and 15 test 0x01.
      const bool on = (bits[static_cast<std::size_t>(y)] & (0x80 >> (x / 2))) != 0;
      ASSERT_EQ(cellPixel(painter, 40, 1, 1, x, y), paletteColour(on ? 15 : 0)) << x << "," << y;
    }
  }
}

TEST_F(PainterTest, BorderSurroundsTheGrid) {
  // Only the border is given; the two empty values leave the text colours as they were, so the
  // grid's first pixel stays black.
  screen.setColor(std::nullopt, std::nullopt, 9);
  painter.paint(screen, {});
  EXPECT_EQ(painter.pixel(0, 0), paletteColour(9));
  EXPECT_EQ(painter.pixel(Painter::kWidth - 1, Painter::kHeight - 1), paletteColour(9));
  EXPECT_EQ(painter.pixel(Painter::kBorder - 1, Painter::kHeight / 2), paletteColour(9));
  EXPECT_EQ(painter.pixel(Painter::kBorder, Painter::kBorder), paletteColour(0));
}

TEST_F(PainterTest, RepaintsOnlyWhatChanged) {
  EXPECT_EQ(painter.paint(screen, {}), (Rect{0, 0, Painter::kWidth, Painter::kHeight}));
  EXPECT_TRUE(painter.paint(screen, {}).empty());
  screen.locate(24, 5);
  screen.printText("AB");
  // Column 5 starts 4 * 16 = 64 pixels into the grid and row 24 starts 23 * 16 = 368 down; two
  // cells of 16 make the width 32.
  EXPECT_EQ(painter.paint(screen, {}), (Rect{Painter::kBorder + 4 * 16, Painter::kBorder + 23 * 16, 32, 16}));
  // A new colour on the same text is a change.
  screen.setColor(10, 0);
  screen.locate(24, 5);
  screen.printText("AB");
  EXPECT_FALSE(painter.paint(screen, {}).empty());
}

TEST_F(PainterTest, CursorIsAnUnderlineThatBlinks) {
  screen.setColor(12, 0);
  screen.locate(2, 3);
  screen.setCursorVisible(1);
  EXPECT_TRUE(Painter::animated(screen));
  painter.paint(screen, {true, true});
  for (int y = 0; y < 16; ++y) {
    const bool underline = y >= Painter::kCursorFirstLine && y <= Painter::kCursorLastLine;
    // The underline is drawn in colour 7, that of the blank cell beneath it, and not in the 12 set
    // for text still to be printed.
    EXPECT_EQ(cellPixel(painter, 40, 2, 3, 5, y), underline ? paletteColour(7) : paletteColour(0)) << y;
  }
  // Nothing on the screen has changed here; the cursor's phase alone makes the painter redraw the
  // cell.
  EXPECT_FALSE(painter.paint(screen, {false, true}).empty());
  EXPECT_EQ(cellPixel(painter, 40, 2, 3, 5, Painter::kCursorFirstLine), paletteColour(0));
}

TEST_F(PainterTest, HiddenCursorIsNotDrawnAndNothingAnimates) {
  screen.locate(2, 3);
  painter.paint(screen, {true, true});
  // The cursor has never been switched on, so even its visible phase draws nothing and no timed
  // repaint is needed.
  EXPECT_FALSE(Painter::animated(screen));
  EXPECT_EQ(cellPixel(painter, 40, 2, 3, 5, Painter::kCursorFirstLine), paletteColour(0));
}

TEST_F(PainterTest, BlinkingForegroundGoesAndComes) {
  // 31 is 16 + 15: the 16 asks for blinking and the 15 is the foreground.
  screen.setColor(31, 1);  // blinking white on blue
  screen.locate(1, 1);
  screen.printText("\xdb");
  EXPECT_TRUE(Painter::animated(screen));
  painter.paint(screen, {true, true});
  EXPECT_EQ(cellPixel(painter, 40, 1, 1, 0, 0), paletteColour(15));
  painter.paint(screen, {true, false});
  // In the hidden phase the block's pixels take the cell's own background, blue, and not black.
  EXPECT_EQ(cellPixel(painter, 40, 1, 1, 0, 0), paletteColour(1));
}

}  // namespace
