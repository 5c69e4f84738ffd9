#include "console/text_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "case_printing.h"
#include "console/run_time_error.h"

using console::CellAttribute;
using console::ErrorCode;
using console::RunTimeError;
using console::ScreenView;
using console::TextScreen;
using testing_support::nameNumber;

namespace {

// Records every notification with what the view could see at that moment.
class RecordingView : public ScreenView {
 public:
  void screenChanged(const TextScreen& screen) override {
    revisions.push_back(screen.revision());
    rowsSeen.push_back(screen.rowText(1));
  }
  void bell() override { ++bells; }

  int notifications() const { return static_cast<int>(revisions.size()); }

  std::vector<std::uint64_t> revisions;
  std::vector<std::string> rowsSeen;
  int bells = 0;
};

std::uint8_t attr(int foreground, int background, bool blink = false) {
  return static_cast<std::uint8_t>(foreground | (background << 4) | (blink ? 0x80 : 0));
}

class TextScreenTest : public testing::Test {
 protected:
  explicit TextScreenTest(int width = 40) : screen(width) { screen.attach(&view); }

  // The row must read `text`, padded with blanks to the width.
  void expectRow(int row, const std::string& text) {
    std::string padded = text;
    padded.resize(static_cast<std::size_t>(screen.width()), ' ');
    EXPECT_EQ(screen.rowText(row), padded) << "row " << row;
  }
  void expectCell(int row, int column, int code, std::uint8_t attribute) {
    EXPECT_EQ(screen.cell(row, column).code, code) << "cell " << row << "," << column;
    EXPECT_EQ(screen.cell(row, column).attribute.bits, attribute) << "cell " << row << "," << column;
  }
  void expectCursor(int row, int column) {
    EXPECT_EQ(screen.cursorRow(), row);
    EXPECT_EQ(screen.cursorColumn(), column);
  }
  // Puts "Rnn" at the start of every row, so moves of rows can be seen.
  void labelRows() {
    for (int row = 1; row <= TextScreen::kRows; ++row) {
      screen.locate(static_cast<std::int16_t>(row), 1);
      screen.writeChars(label(row));
    }
  }
  static std::string label(int row) {
    std::string text = std::to_string(100 + row);
    text[0] = 'R';
    return text;
  }
  void writeByte(int code) {
    const char byte = static_cast<char>(code);
    screen.writeChars(std::string_view(&byte, 1));
  }
  static void expectRefused(auto&& operation) {
    try {
      operation();
      ADD_FAILURE() << "not refused";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.code, ErrorCode::IllegalFunctionCall);
    }
  }

  RecordingView view;
  TextScreen screen;
};

}  // namespace

// --- Writing, wrapping and scrolling ---------------------------------------

TEST_F(TextScreenTest, StartsBlankHiddenInLightGrey) {
  EXPECT_EQ(screen.width(), 40);
  expectRow(1, "");
  expectRow(25, "");
  expectCell(25, 40, 32, 7);
  expectCursor(1, 1);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(screen.attribute().bits, 7);
  EXPECT_EQ(screen.border(), 0);
  EXPECT_EQ(screen.rowText(1).size(), 40u);
}

TEST_F(TextScreenTest, GlyphsTakeTheCurrentAttribute) {
  screen.setColor(12, 1);
  screen.writeChars("AB");
  screen.setColor(3);
  screen.writeChars("C");
  expectCell(1, 1, 'A', attr(12, 1));
  expectCell(1, 2, 'B', attr(12, 1));
  expectCell(1, 3, 'C', attr(3, 1));
  expectCursor(1, 4);
}

TEST_F(TextScreenTest, WrapIsEager) {
  screen.locate(3, 39);
  screen.writeChars("XY");
  expectCell(3, 40, 'Y', 7);
  expectCursor(4, 1);
  expectRow(4, "");
}

TEST_F(TextScreenTest, GlyphInLastColumnOfRow24ScrollsAtOnce) {
  labelRows();
  screen.setColor(14, 1);
  screen.locate(24, 40);
  screen.writeChars("X");
  for (int row = 1; row <= 22; ++row) expectRow(row, label(row + 1));
  expectRow(23, label(24) + std::string(36, ' ') + "X");
  expectRow(24, "");
  for (int column = 1; column <= 40; ++column) expectCell(24, column, 32, attr(14, 1));
  expectRow(25, label(25));
  expectCursor(24, 1);
}

TEST_F(TextScreenTest, GlyphInLastColumnOfRow25StaysThereAndScrolls) {
  labelRows();
  screen.locate(25, 40);
  screen.writeChars("Y");
  expectRow(25, label(25) + std::string(36, ' ') + "Y");
  expectRow(23, label(24));
  expectRow(24, "");
  expectRow(1, label(2));
  expectCursor(24, 1);
}

TEST_F(TextScreenTest, NewLineOnRow25GoesToRow24AndScrolls) {
  labelRows();
  screen.locate(25, 10);
  screen.newLine();
  expectRow(25, label(25));
  expectRow(23, label(24));
  expectRow(24, "");
  expectCursor(24, 1);
}

TEST_F(TextScreenTest, NewLineOnRow24ScrollsAndStays) {
  labelRows();
  screen.locate(24, 10);
  screen.newLine();
  expectRow(1, label(2));
  expectRow(23, label(24));
  expectRow(24, "");
  expectRow(25, label(25));
  expectCursor(24, 1);
}

TEST_F(TextScreenTest, FitCheckOnRow25WritesTheTextOnRow24) {
  labelRows();
  screen.locate(25, 30);
  screen.printText("TWELVE BYTES");
  expectRow(25, label(25));
  expectRow(23, label(24));
  expectRow(24, "TWELVE BYTES");
  expectCursor(24, 13);
}

TEST_F(TextScreenTest, ScrollBlanksRow24InTheColoursInForceThen) {
  screen.setColor(12, 0, 0);
  screen.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    expectRow(row, "");
    expectCell(row, 1, 32, attr(12, 0));
    expectCell(row, 40, 32, attr(12, 0));
  }
  screen.setColor(12, 1);
  screen.locate(24, 1);
  screen.newLine();
  expectCell(24, 1, 32, attr(12, 1));
  expectCell(24, 40, 32, attr(12, 1));
  expectCell(23, 1, 32, attr(12, 0));
  expectCell(25, 1, 32, attr(12, 0));
}

// --- printText's fit check ---------------------------------------------------

struct FitCase {
  int column;
  int length;
  int firstRow;     // where the text's first byte lands
  int firstColumn;
  int endRow;       // the cursor afterwards
  int endColumn;
};

std::string fitName(const testing::TestParamInfo<FitCase>& info) {
  const FitCase& c = info.param;
  return "column" + nameNumber(c.column) + "_length" + nameNumber(c.length) + (c.firstRow == 5 ? "_fits" : "_nextRow");
}

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << "length " << c.length << " at column " << c.column << ": first byte at " << c.firstRow << "," << c.firstColumn
      << ", cursor at " << c.endRow << "," << c.endColumn;
}

class TextScreenFitTest : public TextScreenTest, public testing::WithParamInterface<FitCase> {};

TEST_P(TextScreenFitTest, TextThatFitsIsNeverSplit) {
  const FitCase c = GetParam();
  screen.locate(5, 1);
  screen.writeChars(std::string(40, '.'));  // row 5 full of dots; cursor on row 6
  screen.locate(5, static_cast<std::int16_t>(c.column));
  std::string text(static_cast<std::size_t>(c.length), 'a');
  text.back() = 'z';
  text.front() = 'A';
  screen.printText(text);
  expectCell(c.firstRow, c.firstColumn, 'A', 7);
  expectCursor(c.endRow, c.endColumn);
  if (c.firstRow != 5) expectRow(5, std::string(40, '.'));  // left as it was
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenFitTest,
                         testing::Values(FitCase{15, 27, 6, 1, 6, 28},   // 14 + 27 = 41: next row
                                         FitCase{14, 27, 5, 14, 6, 1},   // 13 + 27 = 40: fills the row
                                         FitCase{1, 40, 5, 1, 6, 1},
                                         FitCase{1, 41, 6, 1, 7, 2},     // too long even at column 1
                                         FitCase{40, 1, 5, 40, 6, 1},
                                         FitCase{40, 2, 6, 1, 6, 3}),
                         fitName);

TEST_F(TextScreenTest, LongTextAtColumnOneSpillsOverTwoFreshRows) {
  screen.writeChars("KEEP");
  screen.locate(1, 1);
  std::string text(40, 'b');
  text += 'c';
  screen.printText(text);
  expectRow(1, "KEEP");
  expectRow(2, std::string(40, 'b'));
  expectRow(3, "c");
  expectCursor(3, 2);
}

TEST_F(TextScreenTest, FitCheckCountsControlCodes) {
  screen.locate(1, 39);
  screen.printText("A\x1e" "B");  // three bytes, two columns left
  expectCell(2, 1, 'A', 7);        // moved to row 2 first
  expectCell(1, 2, 'B', 7);        // code 30 went back up
  expectCursor(1, 3);
}

TEST_F(TextScreenTest, WriteCharsHasNoFitCheck) {
  screen.locate(1, 38);
  screen.writeChars("ABCD");
  expectRow(1, std::string(37, ' ') + "ABC");
  expectRow(2, "D");
}

TEST_F(TextScreenTest, EmptyTextChangesNothing) {
  screen.setCursorVisible(1);
  screen.locate(25, 40);
  const int before = view.notifications();
  screen.printText("");
  expectCursor(25, 40);
  expectRow(24, "");
  EXPECT_EQ(view.notifications(), before);
}

// --- tabTo -------------------------------------------------------------------

struct TabCase {
  int from;
  int n;
  int row;     // where the cursor ends
  int column;
};

std::string tabName(const testing::TestParamInfo<TabCase>& info) {
  return "tab" + nameNumber(info.param.n) + "From" + nameNumber(info.param.from);
}

void PrintTo(const TabCase& c, std::ostream* os) {
  *os << "tabTo " << c.n << " from column " << c.from << ": cursor at " << c.row << "," << c.column;
}

class TextScreenTabTest : public TextScreenTest, public testing::WithParamInterface<TabCase> {};

TEST_P(TextScreenTabTest, GoesToTargetBlankingThePassedCells) {
  const TabCase c = GetParam();
  screen.writeChars(std::string(80, 'x'));  // rows 1 and 2 full
  screen.locate(1, static_cast<std::int16_t>(c.from));
  screen.tabTo(static_cast<std::int16_t>(c.n));
  expectCursor(c.row, c.column);
  const int start = c.row == 1 ? c.from : 1;
  std::string expected(40, 'x');
  for (int column = start; column < c.column; ++column) expected[column - 1] = ' ';
  expectRow(c.row, expected);
  if (c.row == 2) expectRow(1, std::string(40, 'x'));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenTabTest,
                         testing::Values(TabCase{1, 5, 1, 5}, TabCase{5, 5, 1, 5}, TabCase{10, 5, 2, 5},
                                         TabCase{1, 45, 1, 5}, TabCase{1, 40, 1, 40}, TabCase{1, 41, 1, 1},
                                         TabCase{1, 256, 1, 16}, TabCase{1, 0, 1, 1}, TabCase{3, 0, 2, 1},
                                         TabCase{1, 257, 1, 1}, TabCase{3, 257, 2, 1}, TabCase{3, -3, 2, 1},
                                         TabCase{3, -32768, 2, 1}),
                         tabName);

TEST_F(TextScreenTest, TabToTheLastColumnDoesNotWrap) {
  screen.tabTo(40);
  expectCursor(1, 40);
}

// --- Control codes -------------------------------------------------------------

TEST_F(TextScreenTest, EveryOtherCodeIsAGlyph) {
  const std::string controls = "\x07\x09\x0a\x0b\x0c\x0d\x1c\x1d\x1e\x1f";
  for (int code = 0; code < 256; ++code) {
    if (controls.find(static_cast<char>(code)) != std::string::npos) continue;
    screen.locate(3, 5);
    writeByte(code);
    expectCell(3, 5, code, 7);
    EXPECT_EQ(screen.cursorColumn(), 6) << "code " << code;
  }
}

TEST_F(TextScreenTest, Code8IsAGlyphNotABackspace) {
  screen.writeChars("AB\x08" "C");
  expectCell(1, 3, 8, 7);
  expectCell(1, 4, 'C', 7);
  expectCursor(1, 5);
}

TEST_F(TextScreenTest, Codes10And13StartANewRow) {
  screen.writeChars("AB\x0d" "C\x0a" "D");
  expectRow(1, "AB");
  expectRow(2, "C");
  expectRow(3, "D");
}

TEST_F(TextScreenTest, Code9GoesToTheNextTabStop) {
  screen.writeChars("\x09" "A\x09" "B");
  expectCell(1, 9, 'A', 7);
  expectCell(1, 17, 'B', 7);
  screen.setColor(2, 4);
  screen.locate(2, 3);
  screen.writeChars("\x09");
  for (int column = 3; column <= 8; ++column) expectCell(2, column, 32, attr(2, 4));
  expectCursor(2, 9);
}

TEST_F(TextScreenTest, Code9OnTheLastColumnWritesOneSpaceAndWraps) {
  screen.writeChars(std::string(40, 'x'));
  screen.locate(1, 40);
  screen.writeChars("\x09");
  expectRow(1, std::string(39, 'x') + " ");
  expectCursor(2, 1);
  screen.locate(1, 34);
  screen.writeChars("\x09");  // the last stop is 33: fills the row, then wraps
  expectRow(1, std::string(33, 'x'));
  expectCursor(2, 1);
}

TEST_F(TextScreenTest, Code11HomesWithoutErasing) {
  screen.locate(7, 7);
  screen.writeChars("A\x0b" "B");
  expectCell(7, 7, 'A', 7);
  expectCell(1, 1, 'B', 7);
  expectCursor(1, 2);
}

TEST_F(TextScreenTest, Code12ClearsInTheCurrentColours) {
  labelRows();
  screen.setColor(1, 6);
  screen.writeChars("\x0c" "A");
  expectCell(1, 1, 'A', attr(1, 6));
  expectRow(25, "");
  expectCell(25, 40, 32, attr(1, 6));
  expectCursor(1, 2);
}

TEST_F(TextScreenTest, Code7RingsTheBellAndChangesNothing) {
  screen.setCursorVisible(1);
  const int before = view.notifications();
  screen.writeChars("\x07\x07");
  EXPECT_EQ(view.bells, 2);
  EXPECT_EQ(view.notifications(), before);
  expectCursor(1, 1);
  screen.writeChars("A\x07" "B");
  EXPECT_EQ(view.bells, 3);
  expectRow(1, "AB");
}

struct MoveCase {
  int code;
  int row;
  int column;
  int toRow;
  int toColumn;
};

const char* moveName(int code) {
  switch (code) {
    case 28: return "right";
    case 29: return "left";
    case 30: return "up";
    case 31: return "down";
  }
  return "code";
}

std::string moveCaseName(const testing::TestParamInfo<MoveCase>& info) {
  const MoveCase& c = info.param;
  return moveName(c.code) + ("_from" + nameNumber(c.row) + "x" + nameNumber(c.column));
}

void PrintTo(const MoveCase& c, std::ostream* os) {
  *os << "code " << c.code << " (" << moveName(c.code) << ") at " << c.row << "," << c.column << ": cursor at "
      << c.toRow << "," << c.toColumn;
}

class TextScreenMoveTest : public TextScreenTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(TextScreenMoveTest, MovesTheCursorWithoutScrollingOrWriting) {
  const MoveCase c = GetParam();
  labelRows();
  screen.locate(static_cast<std::int16_t>(c.row), static_cast<std::int16_t>(c.column));
  writeByte(c.code);
  expectCursor(c.toRow, c.toColumn);
  for (int row = 1; row <= 25; ++row) expectRow(row, label(row));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextScreenMoveTest,
                         testing::Values(MoveCase{28, 10, 5, 10, 6}, MoveCase{28, 10, 40, 11, 1},
                                         MoveCase{28, 23, 40, 24, 1}, MoveCase{28, 24, 40, 24, 40},
                                         MoveCase{28, 25, 40, 25, 40}, MoveCase{29, 10, 5, 10, 4},
                                         MoveCase{29, 10, 1, 9, 40}, MoveCase{29, 1, 1, 1, 1},
                                         MoveCase{29, 25, 1, 24, 40}, MoveCase{30, 10, 5, 9, 5},
                                         MoveCase{30, 1, 5, 1, 5}, MoveCase{30, 25, 5, 24, 5},
                                         MoveCase{31, 10, 5, 11, 5}, MoveCase{31, 24, 5, 24, 5},
                                         MoveCase{31, 25, 5, 25, 5}),
                         moveCaseName);

TEST_F(TextScreenTest, EraseSequenceRemovesTheLastCharacter) {
  screen.writeChars("AB");
  screen.writeChars("\x1d \x1d");
  expectRow(1, "A");
  expectCursor(1, 2);
}

// --- Colours -------------------------------------------------------------------

struct ColorCall {
  std::optional<std::int16_t> foreground;
  std::optional<std::int16_t> background;
  std::optional<std::int16_t> border;
};

struct ColorCase {
  ColorCall call;
  std::uint8_t attribute;
  int border;
};

// An argument the call may leave out.
std::string argument(std::optional<std::int16_t> value) { return value ? std::to_string(*value) : "omitted"; }

std::string colorName(const testing::TestParamInfo<ColorCase>& info) {
  const ColorCall& call = info.param.call;
  std::string name;
  const auto part = [&](const char* what, std::optional<std::int16_t> value) {
    if (value) name += (name.empty() ? "" : "_") + (what + nameNumber(*value));
  };
  part("foreground", call.foreground);
  part("background", call.background);
  part("border", call.border);
  return name.empty() ? "nothing" : name;
}

void PrintTo(const ColorCase& c, std::ostream* os) {
  *os << "color " << argument(c.call.foreground) << ", " << argument(c.call.background) << ", "
      << argument(c.call.border) << ": attribute " << int(c.attribute) << ", border "
      << c.border;
}

class TextScreenColorTest : public TextScreenTest, public testing::WithParamInterface<ColorCase> {};

// From light red on blue, border 2.
TEST_P(TextScreenColorTest, AppliesTheGivenParts) {
  screen.setColor(12, 1, 2);
  const ColorCase c = GetParam();
  screen.setColor(c.call.foreground, c.call.background, c.call.border);
  EXPECT_EQ(screen.attribute().bits, c.attribute);
  EXPECT_EQ(screen.border(), c.border);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenColorTest,
    testing::Values(ColorCase{{16, {}, {}}, attr(0, 1, true), 2}, ColorCase{{31, {}, {}}, attr(15, 1, true), 2},
                    ColorCase{{12, 9, {}}, attr(12, 1), 2}, ColorCase{{3, 0, 0}, attr(3, 0), 0},
                    ColorCase{{0, 15, 15}, attr(0, 7), 15}, ColorCase{{{}, 6, {}}, attr(12, 6), 2},
                    ColorCase{{{}, {}, 9}, attr(12, 1), 9}, ColorCase{{{}, {}, {}}, attr(12, 1), 2}),
    colorName);

TEST_F(TextScreenTest, ForegroundDropsTheOldBlinkAndBackgroundKeepsIt) {
  screen.setColor(20, 2);
  EXPECT_EQ(screen.attribute().bits, attr(4, 2, true));
  screen.setColor(std::nullopt, 11);
  EXPECT_EQ(screen.attribute().bits, attr(4, 3, true));
  screen.setColor(4);
  EXPECT_EQ(screen.attribute().bits, attr(4, 3));
}

class TextScreenColorRefusalTest : public TextScreenTest, public testing::WithParamInterface<ColorCase> {};

// From yellow on blue, border 2; the parts before the refused one stay applied.
TEST_P(TextScreenColorRefusalTest, RefusesAfterApplyingEarlierParts) {
  screen.setColor(14, 1, 2);
  const ColorCase c = GetParam();
  expectRefused([&] { screen.setColor(c.call.foreground, c.call.background, c.call.border); });
  EXPECT_EQ(screen.attribute().bits, c.attribute);
  EXPECT_EQ(screen.border(), c.border);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenColorRefusalTest,
    testing::Values(ColorCase{{32, {}, {}}, attr(14, 1), 2}, ColorCase{{-1, 0, 0}, attr(14, 1), 2},
                    ColorCase{{5, 16, {}}, attr(5, 1), 2}, ColorCase{{5, -1, 0}, attr(5, 1), 2},
                    ColorCase{{5, 3, 16}, attr(5, 3), 2}, ColorCase{{{}, 4, -7}, attr(14, 4), 2},
                    ColorCase{{{}, {}, 16}, attr(14, 1), 2}),
    colorName);

TEST_F(TextScreenTest, SetColorChangesNoCell) {
  screen.writeChars("A");
  screen.setColor(2, 3);
  expectCell(1, 1, 'A', 7);
}

// --- locate ----------------------------------------------------------------------

struct LocateCase {
  std::optional<std::int16_t> row;
  std::optional<std::int16_t> column;
  bool accepted;
  int toRow;  // where the cursor is afterwards, starting from 9, 7
  int toColumn;
};

std::string locateName(const testing::TestParamInfo<LocateCase>& info) {
  const LocateCase& c = info.param;
  std::string name;
  if (c.row) name += "row" + nameNumber(*c.row);
  if (c.column) name += (name.empty() ? "column" : "_column") + nameNumber(*c.column);
  if (name.empty()) name = "neither";
  return name + (c.accepted ? "" : "_refused");
}

void PrintTo(const LocateCase& c, std::ostream* os) {
  *os << "locate " << argument(c.row) << ", " << argument(c.column) << ": "
      << (c.accepted ? "accepted" : "refused") << ", cursor at " << c.toRow << "," << c.toColumn;
}

class TextScreenLocateTest : public TextScreenTest, public testing::WithParamInterface<LocateCase> {};

TEST_P(TextScreenLocateTest, MovesOrRefusesUnchanged) {
  const LocateCase c = GetParam();
  screen.locate(9, 7);
  if (c.accepted) {
    screen.locate(c.row, c.column);
  } else {
    expectRefused([&] { screen.locate(c.row, c.column); });
  }
  expectCursor(c.toRow, c.toColumn);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextScreenLocateTest,
    testing::Values(LocateCase{25, 1, true, 25, 1}, LocateCase{1, 40, true, 1, 40},
                    LocateCase{{}, 3, true, 9, 3}, LocateCase{12, {}, true, 12, 7},
                    LocateCase{{}, {}, true, 9, 7}, LocateCase{26, 1, false, 9, 7},
                    LocateCase{0, 1, false, 9, 7}, LocateCase{1, 0, false, 9, 7},
                    LocateCase{1, 41, false, 9, 7}, LocateCase{-1, 1, false, 9, 7},
                    LocateCase{1, -40, false, 9, 7}, LocateCase{{}, 41, false, 9, 7},
                    LocateCase{26, {}, false, 9, 7}, LocateCase{5, 80, false, 9, 7}),
    locateName);

TEST_F(TextScreenTest, LocateChecksTheColumnAgainstTheWidth) {
  screen.setWidth(80);
  screen.locate(2, 80);
  expectCursor(2, 80);
  expectRefused([&] { screen.locate(3, 81); });
  expectCursor(2, 80);
}

// The key line is never shown: row 25 is the program's own before and after
// hideKeyLine, which changes nothing that can be seen.
TEST_F(TextScreenTest, Row25IsTheProgramsOwn) {
  for (const bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "after hideKeyLine" : "before hideKeyLine");
    if (hidden) {
      const std::uint64_t revision = screen.revision();
      screen.hideKeyLine();
      EXPECT_EQ(screen.revision(), revision);
      expectRow(25, "ROW 25");
    }
    screen.setColor(14, 1);
    screen.locate(25, 1);
    screen.writeChars("ROW 25");
    expectRow(25, "ROW 25");
    EXPECT_EQ(screen.cell(25, 1).attribute.bits, attr(14, 1));
    expectCursor(25, 7);
  }
  screen.clearScreen();
  expectRow(25, "");
}

// --- setWidth and clearScreen -------------------------------------------------------

TEST_F(TextScreenTest, SameWidthChangesNothing) {
  screen.setColor(12, 1, 3);
  screen.locate(5, 6);
  screen.writeChars("A");
  const int before = view.notifications();
  screen.setWidth(40);
  expectRow(5, "     A");
  EXPECT_EQ(screen.attribute().bits, attr(12, 1));
  EXPECT_EQ(screen.border(), 3);
  expectCursor(5, 7);
  EXPECT_EQ(view.notifications(), before);
}

TEST_F(TextScreenTest, OtherWidthsAreRefusedUnchanged) {
  screen.writeChars("A");
  for (const std::int16_t columns : {60, 0, -40, 120, -32768}) {
    expectRefused([&] { screen.setWidth(columns); });
    EXPECT_EQ(screen.width(), 40);
    expectRow(1, "A");
    expectCursor(1, 2);
  }
}

TEST_F(TextScreenTest, NewWidthBlanksEverythingAndKeepsCursorVisibility) {
  screen.setColor(28, 5, 9);
  labelRows();
  screen.setWidth(80);
  EXPECT_EQ(screen.width(), 80);
  for (int row = 1; row <= 25; ++row) {
    expectRow(row, "");
    expectCell(row, 80, 32, 7);
  }
  EXPECT_EQ(screen.attribute().bits, 7);
  EXPECT_EQ(screen.border(), 0);
  expectCursor(1, 1);
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(screen.rowText(1).size(), 80u);

  screen.setCursorVisible(-1);
  screen.setWidth(40);
  EXPECT_TRUE(screen.cursorVisible());
}

TEST(TextScreenMonochromeTest, RefusesFortyColumns) {
  TextScreen screen(80, true);
  screen.writeChars("A");
  try {
    screen.setWidth(40);
    ADD_FAILURE() << "not refused";
  } catch (const RunTimeError& error) {
    EXPECT_EQ(error.code, ErrorCode::IllegalFunctionCall);
  }
  EXPECT_EQ(screen.width(), 80);
  EXPECT_EQ(screen.cell(1, 1).code, 'A');
  screen.setWidth(80);  // the width it has: nothing happens
  EXPECT_EQ(screen.cell(1, 1).code, 'A');
}

TEST_F(TextScreenTest, ClearScreenBlanksRow25AndKeepsColoursAndCursorState) {
  labelRows();
  screen.setColor(10, 4, 6);
  screen.setCursorVisible(1);
  screen.clearScreen();
  for (int row = 1; row <= 25; ++row) {
    expectRow(row, "");
    expectCell(row, 40, 32, attr(10, 4));
  }
  expectCursor(1, 1);
  EXPECT_EQ(screen.attribute().bits, attr(10, 4));
  EXPECT_EQ(screen.border(), 6);
  EXPECT_TRUE(screen.cursorVisible());
}

// --- Notifications ----------------------------------------------------------------

TEST_F(TextScreenTest, ManyBytesNotifyOnceWithTheFinalState) {
  screen.writeChars("HELLO\x0d" "THERE\x09" "X");
  ASSERT_EQ(view.notifications(), 1);
  EXPECT_EQ(view.rowsSeen.back().substr(0, 5), "HELLO");
  EXPECT_EQ(view.revisions.back(), screen.revision());
  screen.printText(std::string(100, 'z'));
  EXPECT_EQ(view.notifications(), 2);
  EXPECT_EQ(view.revisions.back(), screen.revision());
}

TEST_F(TextScreenTest, InvisibleChangesDoNotNotify) {
  screen.writeChars("A");
  const int before = view.notifications();
  const std::uint64_t revision = screen.revision();
  screen.setColor(12, 1, 0);      // the border stays 0
  screen.locate(10, 10);          // the cursor is hidden
  screen.setCursorVisible(0);
  screen.printText("");
  screen.setWidth(40);
  screen.tabTo(10);               // already there
  screen.showCursorForInput(false);
  EXPECT_EQ(view.notifications(), before);
  EXPECT_EQ(screen.revision(), revision);
}

TEST_F(TextScreenTest, RefusalsDoNotNotify) {
  const int before = view.notifications();
  expectRefused([&] { screen.setColor(3, 4, 99); });
  expectRefused([&] { screen.locate(30, 1); });
  expectRefused([&] { screen.setWidth(41); });
  EXPECT_EQ(view.notifications(), before);
}

TEST_F(TextScreenTest, VisibleChangesNotifyOnceEach) {
  const auto expectOneNotification = [&](const char* what, auto&& operation) {
    const int before = view.notifications();
    operation();
    EXPECT_EQ(view.notifications(), before + 1) << what;
  };
  expectOneNotification("border", [&] { screen.setColor(1, 0, 4); });
  expectOneNotification("show cursor", [&] { screen.setCursorVisible(1); });
  expectOneNotification("move shown cursor", [&] { screen.locate(3, 3); });
  expectOneNotification("move shown cursor by code", [&] { screen.writeChars("\x1c\x1c\x1f"); });
  expectOneNotification("tab", [&] { screen.tabTo(20); });
  expectOneNotification("new line", [&] { screen.newLine(); });
  expectOneNotification("clear", [&] { screen.clearScreen(); });
  expectOneNotification("width", [&] { screen.setWidth(80); });
  expectOneNotification("hide cursor", [&] { screen.setCursorVisible(0); });
}

TEST_F(TextScreenTest, InputCursorShowsAHiddenCursor) {
  screen.showCursorForInput(true);
  EXPECT_TRUE(screen.cursorShown());
  EXPECT_FALSE(screen.cursorVisible());
  EXPECT_EQ(view.notifications(), 1);
  screen.locate(2, 2);  // moving it is now visible
  EXPECT_EQ(view.notifications(), 2);
  screen.showCursorForInput(false);
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(view.notifications(), 3);

  screen.setCursorVisible(1);
  const int before = view.notifications();
  screen.showCursorForInput(true);   // already shown
  screen.showCursorForInput(false);
  EXPECT_EQ(view.notifications(), before);
  EXPECT_TRUE(screen.cursorShown());
}

TEST(TextScreenRevisionTest, GrowsWithEveryVisibleChangeWithoutAView) {
  TextScreen screen(80);
  screen.writeChars("A");
  EXPECT_EQ(screen.revision(), 1u);
  screen.locate(5, 5);  // hidden cursor
  EXPECT_EQ(screen.revision(), 1u);
  screen.clearScreen();
  EXPECT_EQ(screen.revision(), 2u);
}

// Rows are compared as words with a byte-wise tail: a difference in either
// byte of any cell is seen, at every length, and in overlapping ranges.
TEST(SameCellsTest, SeesEveryDifferenceAtEveryLength) {
  for (std::size_t count = 0; count <= 13; ++count) {
    std::vector<console::Cell> a(count);
    for (std::size_t i = 0; i < count; ++i) {
      a[i] = console::Cell{static_cast<std::uint8_t>('A' + i), CellAttribute{attr(int(i % 16), 1)}};
    }
    EXPECT_TRUE(console::sameCells(a.data(), a.data(), count)) << count;
    for (std::size_t at = 0; at < count; ++at) {
      for (const bool inCode : {true, false}) {
        std::vector<console::Cell> b = a;
        if (inCode) {
          b[at].code ^= 0x40;
        } else {
          b[at].attribute.bits ^= 0x80;
        }
        EXPECT_FALSE(console::sameCells(a.data(), b.data(), count))
            << count << " cells, differing at " << at << (inCode ? " in the code" : " in the attribute");
      }
    }
  }
}

TEST(SameCellsTest, OverlappingRangesFindARunOfEqualCells) {
  std::vector<console::Cell> row(80, console::Cell{32, CellAttribute{attr(7, 1)}});
  EXPECT_TRUE(console::sameCells(&row[0], &row[1], row.size() - 1));
  row[77].attribute = CellAttribute{attr(7, 2)};
  EXPECT_FALSE(console::sameCells(&row[0], &row[1], row.size() - 1));
}
