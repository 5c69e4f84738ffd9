#include "console/terminal/screen_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "console/cp437.h"
#include "console/text_screen.h"
#include "vt_terminal.h"

// gtest looks for a value's printer in its type's namespace; static, as the
// type is not this file's.
namespace console::terminal {
static void PrintTo(ColourDepth depth, std::ostream* os) {
  switch (depth) {
    case ColourDepth::Monochrome: *os << "monochrome"; return;
    case ColourDepth::Sixteen: *os << "sixteen"; return;
    case ColourDepth::Indexed256: *os << "indexed256"; return;
    case ColourDepth::TrueColour: *os << "trueColour"; return;
  }
  *os << "depth" << static_cast<int>(depth);
}
}  // namespace console::terminal

namespace {

using console::TextScreen;
using console::terminal::ColourDepth;
using console::glyphUtf8;
using console::terminal::Layout;
using console::terminal::layoutFor;
using console::terminal::profileFor;
using console::terminal::ScreenWriter;
using console::terminal::TerminalProfile;
using console::terminal::TerminalSize;

using testing_support::closeColour;
using testing_support::kAnsi;
using testing_support::kPc;
using testing_support::rgbOf256;
using testing_support::VtTerminal;

bool colourMatches(ColourDepth depth, int shown, int pc) {
  if (depth == ColourDepth::Indexed256) return closeColour(shown, kPc[pc], 12);
  return shown == kPc[pc];
}

// What a person sees of the box, block and shade codes 176-223 in a cell
// two columns wide: blocks and shades doubled, a line that leaves the cell
// on the right continued, single or double; anything else is followed by a
// blank.
constexpr std::string_view kDoubledBoxes[] = {
    "░░", "▒▒", "▓▓", "│ ", "┤ ", "╡ ", "╢ ", "╖ ", "╕ ", "╣ ", "║ ", "╗ ", "╝ ", "╜ ", "╛ ", "┐ ",
    "└─", "┴─", "┬─", "├─", "──", "┼─", "╞═", "╟─", "╚═", "╔═", "╩═", "╦═", "╠═", "══", "╬═", "╧═",
    "╨─", "╤═", "╥─", "╙─", "╘═", "╒═", "╓─", "╫─", "╪═", "┘ ", "┌─", "██", "▄▄", "▌▌", "▐▐", "▀▀",
};
constexpr int kFirstBox = 176;

std::string secondHalfOf(std::uint8_t code) {
  if (code < kFirstBox || code >= kFirstBox + 48) return " ";
  const std::string_view seen = kDoubledBoxes[code - kFirstBox];
  return std::string(seen.substr(glyphUtf8(code).size()));
}

TEST(DoubledCells, TheTableShowsEachGlyphFirst) {
  for (int code = kFirstBox; code < kFirstBox + 48; ++code) {
    EXPECT_EQ(kDoubledBoxes[code - kFirstBox].substr(0, glyphUtf8(static_cast<std::uint8_t>(code)).size()),
              glyphUtf8(static_cast<std::uint8_t>(code)))
        << code;
  }
}

// The terminal shows exactly the model: grid, companions, border, cursor.
void expectShows(const VtTerminal& vt, const TextScreen& screen, TerminalSize size,
                 ColourDepth depth) {
  ASSERT_TRUE(vt.faults().empty()) << vt.faults().front();
  const Layout l = layoutFor(screen.width(), size);
  ASSERT_TRUE(l.fits);
  const bool mono = depth == ColourDepth::Monochrome;
  if (mono) {
    EXPECT_FALSE(vt.sawColour());
  }
  int failures = 0;
  for (int r = 0; r < size.rows && failures < 5; ++r) {
    for (int c = 0; c < size.columns && failures < 5; ++c) {
      const auto& t = vt.at(r, c);
      const int gr = r - l.top, gc = (c - l.left) / l.cellWidth;
      const bool inGrid = gr >= 0 && gr < 25 && c >= l.left && gc < screen.width();
      if (!inGrid) {
        if (t.glyph != " " || (!mono && !colourMatches(depth, t.bg, screen.border()))) {
          ADD_FAILURE() << "margin at " << r << "," << c;
          ++failures;
        }
        continue;
      }
      const auto& m = screen.cell(gr + 1, gc + 1);
      const bool second = (c - l.left) % l.cellWidth == 1;
      const std::string glyph = second ? secondHalfOf(m.code) : std::string(glyphUtf8(m.code));
      const bool blank = glyph == " ";
      bool ok = t.glyph == glyph;
      if (mono) {
        ok = ok && t.reverse == (m.attribute.background() != 0) && t.fg == -1 && t.bg == -1;
      } else {
        ok = ok && t.bg >= 0 && colourMatches(depth, t.bg, m.attribute.background());
        if (!blank) ok = ok && t.fg >= 0 && colourMatches(depth, t.fg, m.attribute.foreground());
        // Never the terminal's own text colour, which may be black on a
        // light theme, not even in a blank.
        if (t.written) ok = ok && t.fg >= 0;
      }
      if (!blank) ok = ok && t.blink == m.attribute.blink();
      if (!ok) {
        ADD_FAILURE() << "cell " << gr + 1 << "," << gc + 1 << (second ? " (second half)" : "")
                      << " code " << int(m.code) << " shows '" << t.glyph << "'";
        ++failures;
      }
    }
  }
  EXPECT_EQ(vt.cursorVisible(), screen.cursorShown());
  if (screen.cursorShown()) {
    EXPECT_EQ(vt.row(), l.top + screen.cursorRow() - 1);
    EXPECT_EQ(vt.column(), l.left + (screen.cursorColumn() - 1) * l.cellWidth);
    // Terminals that draw the cursor in its cell's text colour show it in
    // the model's, blank or not.
    const auto& under = vt.at(vt.row(), vt.column());
    if (!mono) {
      EXPECT_TRUE(under.written && under.fg >= 0 &&
                  colourMatches(depth, under.fg,
                                screen.cell(screen.cursorRow(), screen.cursorColumn()).attribute.foreground()))
          << "the cursor's cell at " << screen.cursorRow() << "," << screen.cursorColumn();
    }
  }
}

bool isControl(int code) {
  for (int c : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) {
    if (code == c) return true;
  }
  return false;
}

// Puts `count` random glyphs in random colours on random cells, never where
// writing would scroll.
void scatter(TextScreen& s, std::mt19937& rng, int count) {
  for (int i = 0; i < count; ++i) {
    const int row = 1 + int(rng() % 25);
    const int column = 1 + int(rng() % (row >= 24 ? s.width() - 1 : s.width()));
    int code;
    do code = int(rng() % 256);
    while (isControl(code));
    s.locate(std::int16_t(row), std::int16_t(column));
    s.setColor(std::int16_t(rng() % 32), std::int16_t(rng() % 8));
    s.writeChars(std::string(1, char(code)));
  }
}

void checkFrame(const std::string& bytes, bool synchronized) {
  if (!synchronized) {
    EXPECT_EQ(bytes.find("2026"), std::string::npos);
    return;
  }
  if (bytes.size() < ScreenWriter::kSmallFrame) return;
  EXPECT_EQ(bytes.rfind("\x1b[?2026h", 0), 0u);
  EXPECT_TRUE(bytes.size() >= 8 && bytes.compare(bytes.size() - 8, 8, "\x1b[?2026l") == 0);
}

struct Geometry {
  int gridWidth;
  TerminalSize size;
};

std::string geometryName(const Geometry& g) {
  return "grid" + std::to_string(g.gridWidth) + "_" + std::to_string(g.size.columns) + "x" +
         std::to_string(g.size.rows);
}

void PrintTo(const Geometry& g, std::ostream* os) {
  *os << g.gridWidth << " columns on a " << g.size.columns << "x" << g.size.rows << " terminal";
}

// The two kinds of terminal a writer is made for: one with back-colour
// erase and synchronized updates (kitty), one with neither (GNU screen
// without its bce option, as it starts; markers matter not to the model).
enum class Kind { kErasesInColour, kErasesInDefault };

class WriterModel : public ::testing::TestWithParam<std::tuple<ColourDepth, Geometry, Kind>> {};

TEST_P(WriterModel, TerminalShowsTheModelThroughChangesInvalidatesAndBorders) {
  const auto [depth, geometry, kind] = GetParam();
  TerminalProfile profile;
  profile.depth = depth;
  profile.backColourErase = kind == Kind::kErasesInColour;
  profile.synchronizedOutput = kind == Kind::kErasesInColour;
  std::mt19937 rng(1234 + int(depth) * 7 + geometry.size.columns);
  TextScreen screen(geometry.gridWidth);
  ScreenWriter writer(profile);
  VtTerminal vt(geometry.size.columns, geometry.size.rows);
  if (!profile.backColourErase) vt.withoutBackColourErase();
  writer.invalidate();
  scatter(screen, rng, 1500);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string out;
    writer.render(screen, geometry.size, out);
    checkFrame(out, profile.synchronizedOutput);
    vt.feed(out);
    expectShows(vt, screen, geometry.size, depth);
    if (HasFailure()) return;

    scatter(screen, rng, int(rng() % 40));
    if (round % 5 == 2) screen.setColor(std::nullopt, std::nullopt, std::int16_t(rng() % 16));
    if (round % 3 == 1) {
      screen.setCursorVisible(std::int16_t(rng() % 2));
      screen.locate(std::int16_t(1 + rng() % 25), std::int16_t(1 + rng() % screen.width()));
    }
    if (round % 7 == 6) {
      screen.setColor(std::int16_t(rng() % 16), std::int16_t(rng() % 8));
      screen.clearScreen();
    }
    if (round % 4 == 3) {
      writer.invalidate();
      // The terminal was left in some other state meanwhile.
      vt.feed("\x1b[35;44;5;7m\x1b[3;3HJUNK\x1b[?25h");
      vt.forgetColour();
    }
  }
}

const Geometry kGeometries[] = {
    {80, {80, 25}},    // exact
    {80, {101, 30}},   // centred, with margins on every side
    {40, {80, 25}},    // doubled cells
    {40, {121, 28}},   // doubled and centred
    {40, {57, 25}},    // single-width 40
};

INSTANTIATE_TEST_SUITE_P(AllDepths, WriterModel,
                         ::testing::Combine(::testing::Values(ColourDepth::Monochrome,
                                                              ColourDepth::Sixteen,
                                                              ColourDepth::Indexed256,
                                                              ColourDepth::TrueColour),
                                            ::testing::ValuesIn(kGeometries),
                                            ::testing::Values(Kind::kErasesInColour, Kind::kErasesInDefault)),
                         [](const auto& info) {
                           return ::testing::PrintToString(std::get<0>(info.param)) + "_" +
                                  geometryName(std::get<1>(info.param)) +
                                  (std::get<2>(info.param) == Kind::kErasesInColour ? "" : "_noBce");
                         });

// --- exact bytes --------------------------------------------------------------

constexpr TerminalSize k80x25{80, 25};

// What a frame of `body` is on the wire: in synchronized-update markers
// unless it is too small to be seen half drawn.
std::string frame(std::string body) {
  if (body.size() < ScreenWriter::kSmallFrame) return body;
  return "\x1b[?2026h" + body + "\x1b[?2026l";
}

class SixteenWriter : public ::testing::Test {
 protected:
  SixteenWriter() : writer(profile()) {
    writer.render(screen, k80x25, out);
  }
  static TerminalProfile profile() {
    TerminalProfile p;
    p.depth = ColourDepth::Sixteen;
    p.synchronizedOutput = true;
    return p;
  }
  std::string next() {
    out.clear();
    writer.render(screen, k80x25, out);
    return out;
  }
  void put(int row, int column, std::string_view text) {
    screen.locate(std::int16_t(row), std::int16_t(column));
    screen.writeChars(text);
  }
  TextScreen screen{80};
  ScreenWriter writer;
  std::string out;
};

TEST_F(SixteenWriter, BlankScreenIsOneClearInTheBorderColour) {
  EXPECT_EQ(out, frame("\x1b[?25l\x1b[0;37;40m\x1b[2J"));
  EXPECT_EQ(next(), "");  // nothing changed: nothing at all
}

TEST_F(SixteenWriter, WritesOnlyWhatChangedWithTheShortestMoves) {
  put(3, 5, "A");
  EXPECT_EQ(next(), frame("\x1b[3;5HA"));
  put(3, 6, "B");
  EXPECT_EQ(next(), frame("B"));  // the cursor is already there
  put(3, 9, "C");
  EXPECT_EQ(next(), frame("  C"));  // through two unchanged blanks
  put(3, 20, "D");
  EXPECT_EQ(next(), frame("\x1b[20GD"));
  put(4, 1, "E");
  EXPECT_EQ(next(), frame("\x1b[4HE"));
  EXPECT_EQ(next(), "");
}

TEST_F(SixteenWriter, NoWritingThroughAGapInOtherColours) {
  screen.setColor(7, 1);
  put(3, 6, " ");
  EXPECT_EQ(next(), frame("\x1b[3;6H\x1b[44m "));  // a blank keeps the pen's foreground
  screen.setColor(7, 0);
  put(3, 5, "A");
  put(3, 7, "B");
  EXPECT_EQ(next(), frame("\x1b[5G\x1b[40mA\x1b[7GB"));
}

TEST_F(SixteenWriter, ColourRunTakesOneSgr) {
  screen.setColor(12, 1);
  put(10, 1, "HELLO");
  EXPECT_EQ(next(), frame("\x1b[10H\x1b[91;44mHELLO"));
  screen.setColor(14, 6);  // yellow on brown
  put(10, 6, "!");
  EXPECT_EQ(next(), frame("\x1b[93;43m!"));
  screen.setColor(16 + 7, 0);  // blinking grey on black
  put(10, 7, "*");
  EXPECT_EQ(next(), frame("\x1b[37;40;5m*"));
}

TEST_F(SixteenWriter, BlankThatOnlyChangesForegroundNeedsNoWrite) {
  screen.setColor(12, 0);
  screen.clearScreen();
  EXPECT_EQ(next(), "");
}

TEST_F(SixteenWriter, NextCellAfterANonAsciiGlyphIsPlacedByColumn) {
  put(5, 1, "\x03" "A");
  EXPECT_EQ(next(), frame("\x1b[5H\u2665\x1b[2GA"));
}

TEST_F(SixteenWriter, NeverTrustsTheCursorAfterTheLastColumn) {
  put(1, 80, "A");  // wraps the model's cursor to row 2
  put(2, 1, "B");
  EXPECT_EQ(next(), frame("\x1b[1;80HA\x1b[2HB"));
  put(3, 80, "C");
  EXPECT_EQ(next(), frame("\x1b[3;80HC"));
  put(3, 5, "D");  // same row as the last column written: still a full move
  EXPECT_EQ(next(), frame("\x1b[3;5HD"));
}

TEST(ScreenWriter, DoubledCellPlacesItsSecondHalfByColumnAfterANonAsciiGlyph) {
  TextScreen screen(40);
  screen.locate(2, 3);
  screen.writeChars("\xDB" "A");
  ScreenWriter writer(TerminalProfile{});
  std::string out;
  writer.render(screen, {80, 25}, out);
  EXPECT_EQ(out, "\x1b[?25l\x1b[0;37;40m\x1b[2J\x1b[2;5H\u2588\x1b[6G\u2588\x1b[7GA ");
}

TEST_F(SixteenWriter, CursorShownAtItsCellAndMovedOnlyWhenNeeded) {
  screen.setCursorVisible(1);
  screen.locate(2, 3);
  // The cursor's cell, only erased so far, is written once in its own
  // colours: some terminals draw the cursor in its cell's text colour.
  EXPECT_EQ(next(), frame("\x1b[2;3H \x1b[3G\x1b[?25h"));
  EXPECT_EQ(next(), "");
  screen.writeChars("X");  // the terminal's cursor advances with it
  EXPECT_EQ(next(), frame("X \x1b[4G"));
  screen.setCursorVisible(0);
  EXPECT_EQ(next(), frame("\x1b[?25l"));
}

// A blank written in the pen's foreground is written again in its own once
// the cursor stands on it.
TEST_F(SixteenWriter, TheCursorsBlankTakesItsOwnForeground) {
  screen.setColor(14, 1);
  put(5, 1, "AB");
  screen.setColor(12, 1);
  put(5, 3, " ");
  screen.setColor(7, 1);
  put(5, 4, " ");
  next();
  screen.setCursorVisible(1);
  screen.locate(5, 3);
  EXPECT_EQ(next(), frame("\x1b[3G\x1b[91m \x1b[3G\x1b[?25h"));
  screen.locate(5, 4);
  // Passing over the cell before is cheaper than a move.
  EXPECT_EQ(next(), frame(" \x1b[37m \x1b[4G"));
  screen.locate(5, 3);
  EXPECT_EQ(next(), frame("\x1b[3G"));  // written in its own colour already
}

TEST_F(SixteenWriter, BellWritesNothing) {
  screen.writeChars("\x07");
  EXPECT_EQ(next(), "");
}

TEST_F(SixteenWriter, BorderChangePaintsOnlyTheMargins) {
  VtTerminal vt(100, 30);
  const TerminalSize size{100, 30};
  ScreenWriter w(profile());
  put(1, 1, "HI");
  std::string bytes;
  w.render(screen, size, bytes);
  screen.setColor(std::nullopt, std::nullopt, 12);
  std::string change;
  w.render(screen, size, change);
  EXPECT_EQ(change.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(change.find("HI"), std::string::npos);
  vt.feed(bytes + change);
  expectShows(vt, screen, size, ColourDepth::Sixteen);
}

TEST_F(SixteenWriter, InvalidateRepaintsEverything) {
  put(7, 7, "Q");
  next();
  writer.invalidate();
  const std::string again = next();
  EXPECT_NE(again.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(again.find("Q"), std::string::npos);
  EXPECT_NE(again.find("\x1b[?25l"), std::string::npos);
}

// Most of the screen blanked but one cell: a clear and that cell, not
// every old cell overwritten with a blank.
TEST_F(SixteenWriter, AChangeOfMostOfTheScreenGoesAsTheShorterRepaint) {
  screen.setColor(14, 1);
  for (int row = 1; row <= 24; ++row) put(row, 1, std::string(80, 'X'));
  next();
  screen.setColor(7, 0);
  screen.clearScreen();
  put(12, 40, "Q");
  EXPECT_EQ(next(), frame("\x1b[0;37;40m\x1b[2J\x1b[12;40HQ"));
  EXPECT_EQ(next(), "");
}

// A trial repaint longer than the changes is given up part way; the rows it
// never reached still show the model, and the writer must know they do, or
// a later change back to what the repaint's clear would have left there is
// never written.
TEST_F(SixteenWriter, ARepaintGivenUpPartWayLeavesEveryRowKnown) {
  VtTerminal vt(80, 25);
  vt.feed(out);
  // A colour of its own in every cell: a repaint writes each one with its pen.
  const auto paint = [&](int first, int shift) {
    for (int row = 1; row <= 23; ++row) {
      for (int column = first; column <= 80; column += 2) {
        screen.setColor(std::int16_t(1 + (row + column + shift) % 15), 0);
        put(row, column, "X");
      }
    }
  };
  paint(1, 0);
  paint(2, 0);
  vt.feed(next());
  // Half the cells change: the changes are about half a repaint.
  paint(1, 5);
  const std::string changes = next();
  EXPECT_EQ(changes.find("\x1b[2J"), std::string::npos);
  EXPECT_GT(changes.size(), ScreenWriter::kWorthARepaint);
  vt.feed(changes);
  screen.setColor(7, 0);
  for (int row = 19; row <= 23; ++row) put(row, 1, std::string(80, ' '));
  vt.feed(next());
  expectShows(vt, screen, k80x25, ColourDepth::Sixteen);
}

// Without an alternate screen the program starts on the shell's screen:
// nothing is cleared, and only cells the program has written are written,
// blanks between them included.
TEST(ScreenWriter, TheShellsScreenStaysUntilTheProgramWritesOverIt) {
  VtTerminal vt(80, 25, true);
  vt.feed("\x1b[1;1Hshell one\x1b[2;1Hshell two\x1b[4;30Hold");
  TerminalProfile mono = profileFor("vt100", "");
  ScreenWriter writer(mono);
  writer.keepShownScreen(80);
  TextScreen screen(80, true);
  screen.locate(3, 1);
  screen.newLine();
  screen.writeChars("Error 5  at pgm-ctr: 10 ");
  std::string out;
  writer.render(screen, {80, 25}, out);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << "the shell's screen was cleared";
  vt.feed(out);
  const auto row = [&](int r, int from, int to) {
    std::string text;
    for (int c = from; c < to; ++c) text += vt.at(r, c).glyph;
    return text;
  };
  EXPECT_EQ(row(0, 0, 9), "shell one");
  EXPECT_EQ(row(1, 0, 9), "shell two");
  EXPECT_EQ(row(3, 0, 32), "Error 5  at pgm-ctr: 10      old");

  screen.locate(1, 7);
  screen.writeChars("ONE");
  out.clear();
  writer.render(screen, {80, 25}, out);
  vt.feed(out);
  EXPECT_EQ(row(0, 0, 9), "shell ONE");
  EXPECT_EQ(row(1, 0, 9), "shell two");
  EXPECT_TRUE(vt.faults().empty()) << vt.faults().front();

  // A change of width is a mode change, which clears the screen; so is a
  // screen the program has cleared in colours of its own, margins and all.
  ScreenWriter narrowed(mono);
  narrowed.keepShownScreen(80);
  out.clear();
  narrowed.render(TextScreen(40), {80, 25}, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  ScreenWriter cleared(profileFor("linux", ""));
  cleared.keepShownScreen(40);
  TextScreen red(40);
  red.setColor(12, 0);
  red.clearScreen();
  out.clear();
  cleared.render(red, {60, 30}, out);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
}

TEST(ScreenWriter, NoControlByteForAnyCode) {
  for (ColourDepth depth : {ColourDepth::Monochrome, ColourDepth::TrueColour}) {
    for (TerminalSize size : {TerminalSize{80, 25}, TerminalSize{40, 25}}) {
      TextScreen screen(40);
      for (int code = 0; code < 256; ++code) {
        if (isControl(code)) continue;
        screen.locate(std::int16_t(1 + code / 39), std::int16_t(1 + code % 39));
        screen.writeChars(std::string(1, char(code)));
      }
      TerminalProfile p;
      p.depth = depth;
      ScreenWriter writer(p);
      std::string out;
      writer.render(screen, size, out);
      for (unsigned char b : out) {
        ASSERT_TRUE(b >= 0x20 || b == 0x1B) << "byte " << int(b);
        ASSERT_NE(b, 0x7F);
      }
      VtTerminal vt(size.columns, size.rows);
      vt.feed(out);
      expectShows(vt, screen, size, depth);
      if (depth == ColourDepth::Monochrome) {
        EXPECT_FALSE(vt.sawColour());
      }
    }
  }
}

TEST(ScreenWriter, DoubledCellsContinueBlocksAndLines) {
  struct Case {
    std::uint8_t code;
    const char* shown;
  } cases[] = {
      {219, "\u2588\u2588"}, {178, "\u2593\u2593"}, {220, "\u2584\u2584"},
      {196, "\u2500\u2500"}, {197, "\u253C\u2500"}, {218, "\u250C\u2500"},
      {205, "\u2550\u2550"}, {201, "\u2554\u2550"}, {216, "\u256A\u2550"},
      {215, "\u256B\u2500"}, {191, "\u2510 "},       {179, "\u2502 "},
      {'A', "A "},           {3, "\u2665 "},
  };
  TextScreen screen(40);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    screen.locate(std::int16_t(1 + i), 1);
    screen.setColor(14, 1);
    screen.writeChars(std::string(1, char(cases[i].code)));
  }
  ScreenWriter writer(TerminalProfile{});
  std::string out;
  writer.render(screen, k80x25, out);
  VtTerminal vt(80, 25);
  vt.feed(out);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    EXPECT_EQ(vt.at(i, 0).glyph + vt.at(i, 1).glyph, cases[i].shown) << int(cases[i].code);
    EXPECT_EQ(vt.at(i, 1).bg, kPc[1]);
  }
}

TEST(ScreenWriter, SizeNoticeInsteadOfTheGrid) {
  struct Case {
    int gridWidth;
    TerminalSize size;
    std::string line;
  } cases[] = {
      {80, {80, 24}, "needs 80\u00D725, window is 80\u00D724"},
      {80, {79, 30}, "needs 80\u00D725, window is 79\u00D730"},
      {40, {39, 25}, "needs 40\u00D725, window is 39\u00D725"},
      // A window wide enough for doubled cells asks for the rows they need.
      {40, {80, 24}, "needs 80\u00D725, window is 80\u00D724"},
      {80, {12, 10}, "needs 80\u00D725,"},
  };
  for (const auto& c : cases) {
    TextScreen screen(c.gridWidth);
    screen.writeChars("GRID");
    screen.setCursorVisible(1);
    ScreenWriter writer(TerminalProfile{});
    std::string out;
    writer.render(screen, c.size, out);
    VtTerminal vt(c.size.columns, c.size.rows);
    vt.feed(out);
    ASSERT_TRUE(vt.faults().empty()) << vt.faults().front();
    std::string all;
    for (int r = 0; r < c.size.rows; ++r) {
      std::string row;
      for (int col = 0; col < c.size.columns; ++col) row += vt.at(r, col).glyph;
      const auto first = row.find_first_not_of(' ');
      if (first == std::string::npos) continue;
      EXPECT_EQ(r, (c.size.rows - 1) / 2);
      all += row.substr(first, row.find_last_not_of(' ') - first + 1);
      EXPECT_EQ(vt.at(r, int(first)).bg, -1);  // plain colours
    }
    EXPECT_EQ(all, c.line);
    EXPECT_FALSE(vt.cursorVisible());
    std::string again;
    writer.render(screen, c.size, again);
    EXPECT_EQ(again, "");
  }
}

// --- tables -------------------------------------------------------------------

// The SGR parameters the writer sends to turn from PC colour `from` to
// `to`, the rest of the pen kept: a letter's foreground, or the border's
// background (a cell's background has only the eight dark colours).
std::string colourChange(ColourDepth depth, int from, int to, bool background) {
  TerminalProfile profile;
  profile.depth = depth;
  ScreenWriter writer(profile);
  TextScreen screen(80);
  const auto paint = [&](int colour) {
    screen.locate(1, 1);
    if (background) {
      // The cells' own background is neither, so the pen must change.
      screen.setColor(7, to == 1 ? 2 : 1, static_cast<std::int16_t>(colour));
      screen.clearScreen();
    } else {
      screen.setColor(static_cast<std::int16_t>(colour), 0);
    }
    screen.printText("A");
  };
  std::string out;
  paint(from);
  writer.render(screen, {80, 25}, out);
  out.clear();
  paint(to);
  writer.render(screen, {80, 25}, out);
  // The one SGR among the frame's control sequences.
  for (std::size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
    const std::size_t final = out.find_first_not_of("0123456789;?", at + 2);
    if (final != std::string::npos && out[final] == 'm') return out.substr(at + 2, final - at - 2);
  }
  return "";
}

TEST(ColourParameters, SixteenMapsPcOrderToAnsiOrderWithoutBold) {
  const char* fg[16] = {"30", "34", "32", "36", "31", "35", "33", "37",
                        "90", "94", "92", "96", "91", "95", "93", "97"};
  const char* bg[16] = {"40",  "44",  "42",  "46",  "41",  "45",  "43",  "47",
                        "100", "104", "102", "106", "101", "105", "103", "107"};
  for (int c = 0; c < 16; ++c) {
    const int other = c == 15 ? 14 : 15;
    EXPECT_EQ(colourChange(ColourDepth::Sixteen, other, c, false), fg[c]) << c;
    EXPECT_EQ(colourChange(ColourDepth::Sixteen, other, c, true), bg[c]) << c;
  }
}

TEST(ColourParameters, TrueColourIsThePcPaletteExactly) {
  const struct {
    int colour;
    bool background;
    const char* parameters;
  } cases[] = {
      {6, false, "38;2;170;85;0"},   {0, true, "48;2;0;0;0"},         {7, false, "38;2;170;170;170"},
      {8, true, "48;2;85;85;85"},    {15, false, "38;2;255;255;255"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colourChange(ColourDepth::TrueColour, 1, c.colour, c.background), c.parameters) << c.colour;
  }
}

TEST(ColourParameters, Indexed256UsesTheCubeAndGreyRampOnly) {
  for (int c = 0; c < 16; ++c) {
    for (bool background : {false, true}) {
      const std::string p = colourChange(ColourDepth::Indexed256, c == 15 ? 14 : 15, c, background);
      ASSERT_EQ(p.rfind(background ? "48;5;" : "38;5;", 0), 0u) << p;
      const int index = std::stoi(p.substr(5));
      EXPECT_GE(index, 16) << c;
      EXPECT_TRUE(closeColour(rgbOf256(index), kPc[c], 12)) << c << " -> " << index;
    }
  }
  // Brown stays brown, not dark yellow; the greys are greys.
  EXPECT_EQ(colourChange(ColourDepth::Indexed256, 1, 6, false), "38;5;130");
  EXPECT_EQ(colourChange(ColourDepth::Indexed256, 1, 7, false), "38;5;248");
  EXPECT_EQ(colourChange(ColourDepth::Indexed256, 1, 8, false), "38;5;240");
  EXPECT_EQ(colourChange(ColourDepth::Indexed256, 1, 0, true), "48;5;16");
}

TEST(ProfileFor, JudgesDepthAndScreenFromTermAndColorterm) {
  struct Case {
    const char* term;
    const char* colorterm;
    ColourDepth depth;
    bool alternateScreen;
    bool monochrome;
    bool backColourErase = true;
    bool synchronizedOutput = false;
  } cases[] = {
      {"xterm-256color", "truecolor", ColourDepth::TrueColour, true, false},
      {"xterm", "24bit", ColourDepth::TrueColour, true, false},
      {"xterm-256color", "", ColourDepth::Indexed256, true, false},
      {"screen-256color", "yes", ColourDepth::Indexed256, true, false, false, true},
      {"xterm", "", ColourDepth::Sixteen, true, false},
      {"linux", "truecolor", ColourDepth::Sixteen, false, false},
      {"linux-16color", "", ColourDepth::Sixteen, false, false},
      {"vt100", "", ColourDepth::Monochrome, false, true},
      {"vt220", "truecolor", ColourDepth::Monochrome, false, true},
      {"xterm-mono", "", ColourDepth::Monochrome, true, true},
      {"ansi-mono", "", ColourDepth::Monochrome, true, true},
      {"foo-m", "", ColourDepth::Monochrome, true, true},
      // Without back-colour erase: screen and its variants, tmux, which
      // takes its description from screen's, and some consoles; not the
      // "-bce" variants, nor names that only begin alike.
      {"screen", "", ColourDepth::Sixteen, true, false, false, true},
      {"screen.xterm-256color", "", ColourDepth::Indexed256, true, false, false, true},
      {"screen-bce", "", ColourDepth::Sixteen, true, false, true, true},
      {"screen-256color-bce", "", ColourDepth::Indexed256, true, false, true, true},
      {"tmux-256color", "", ColourDepth::Indexed256, true, false, false, true},
      {"ansi", "", ColourDepth::Sixteen, true, false, false, false},
      {"mach-color", "", ColourDepth::Sixteen, true, false, false, false},
      {"screensaver", "", ColourDepth::Sixteen, true, false, true, false},
      // Synchronized updates where the terminal is known to have them.
      {"xterm-kitty", "truecolor", ColourDepth::TrueColour, true, false, true, true},
      {"foot", "", ColourDepth::Sixteen, true, false, true, true},
      {"foot-direct", "", ColourDepth::Sixteen, true, false, true, true},
      {"wezterm", "truecolor", ColourDepth::TrueColour, true, false, true, true},
      {"contour", "", ColourDepth::Sixteen, true, false, true, true},
      {"alacritty", "truecolor", ColourDepth::TrueColour, true, false, true, true},
      {"xterm-ghostty", "truecolor", ColourDepth::TrueColour, true, false, true, true},
      {"st-256color", "", ColourDepth::Indexed256, true, false, true, false},
      {"st", "", ColourDepth::Sixteen, true, false, true, false},
      {"stterm-256color", "", ColourDepth::Indexed256, true, false, true, false},
      {"kittyhawk", "", ColourDepth::Sixteen, true, false, true, false},
      {"linux", "", ColourDepth::Sixteen, false, false, true, false},
  };
  for (const auto& c : cases) {
    const TerminalProfile p = profileFor(c.term, c.colorterm);
    EXPECT_EQ(p.depth, c.depth) << c.term << " " << c.colorterm;
    EXPECT_EQ(p.alternateScreen, c.alternateScreen) << c.term;
    EXPECT_EQ(p.monochrome, c.monochrome) << c.term;
    EXPECT_EQ(p.backColourErase, c.backColourErase) << c.term;
    EXPECT_EQ(p.synchronizedOutput, c.synchronizedOutput) << c.term;
  }
}

TEST(LayoutFor, CentresTheGridAndDoublesFortyColumnsWhenThereIsRoom) {
  struct Case {
    int gridWidth;
    TerminalSize size;
    bool fits;
    int cellWidth, top, left, neededColumns;
  } cases[] = {
      {80, {80, 25}, true, 1, 0, 0, 80},   {80, {100, 30}, true, 1, 2, 10, 80},
      {80, {79, 25}, false, 1, 0, 0, 80},  {80, {80, 24}, false, 1, 0, 0, 80},
      {40, {80, 25}, true, 2, 0, 0, 80},   {40, {121, 26}, true, 2, 0, 20, 80},
      {40, {80, 24}, false, 2, 0, 0, 80},
      {40, {79, 25}, true, 1, 0, 19, 40},  {40, {40, 25}, true, 1, 0, 0, 40},
      {40, {39, 25}, false, 1, 0, 0, 40},
  };
  for (const auto& c : cases) {
    const Layout l = layoutFor(c.gridWidth, c.size);
    SCOPED_TRACE(std::to_string(c.gridWidth) + " on " + std::to_string(c.size.columns) + "x" +
                 std::to_string(c.size.rows));
    EXPECT_EQ(l.fits, c.fits);
    EXPECT_EQ(l.neededColumns, c.neededColumns);
    EXPECT_EQ(l.neededRows, 25);
    if (c.fits) {
      EXPECT_EQ(l.cellWidth, c.cellWidth);
      EXPECT_EQ(l.top, c.top);
      EXPECT_EQ(l.left, c.left);
    }
  }
}

}  // namespace
