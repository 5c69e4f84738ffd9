// The line editor, the reply item and pollKey, driven by keystroke scripts.
#include <gtest/gtest.h>

#include "console/line_input.h"
#include "fake_platform.h"

namespace {

using console::Console;
using console::KeyStroke;
using testing_support::extended;
using testing_support::kEnter;
using testing_support::trimmedRow;
using testing_support::typed;

// Keys as a PC keyboard reports them, scan codes and all: the editor
// decides by the character code alone, except for the Left arrow.
constexpr KeyStroke kBackspace{8, 14};
constexpr KeyStroke kEsc{27, 1};
constexpr KeyStroke kLeft = console::pc::kLeft;

// Each script queues its keystrokes, closing Enter included, before ask() runs the editor, because
// inputLine reads them from this same console. The width of 40 matters: the row and column numbers
// expected below are worked out from it.
struct Editor : ::testing::Test {
  Editor() : console(40) {}

  void type(std::vector<KeyStroke> keys) {
    for (KeyStroke key : keys) console.keyboard.push(key);
  }
  // The bytes are copied into a std::string because the value inputLine returns is a temporary
  // that is gone when this statement ends.
  std::string ask(std::string_view prompt = "NAME") {
    return std::string(console::inputLine(console, prompt).bytes());
  }

  Console console;
};

TEST_F(Editor, ReplyItemsFromScripts) {
  struct Case {
    std::vector<KeyStroke> keys;
    std::string_view result;
  };
  // The scripts leave out Enter, which the loop below adds. Unquoted, leading spaces are dropped,
  // trailing ones kept, and a comma ends the item; inside quotes the comma is text. Left erases
  // like Backspace: after A, B the first two Lefts empty the line, the third finds nothing to
  // erase, and D stands alone.
  const std::vector<Case> cases = {
      {typed(""), ""},
      {typed("   "), ""},
      {typed("  ROMEO"), "ROMEO"},
      {typed("ROMEO  "), "ROMEO  "},
      {typed("SMITH, JOHN"), "SMITH"},
      {typed("\"ANN, LEE\""), "ANN, LEE"},
      {typed("\"ANN, LEE\" AND MORE"), "ANN, LEE"},
      {typed("\"OPEN, NEVER CLOSED"), "OPEN, NEVER CLOSED"},
      {typed("  \"\""), ""},
      {typed("lower case"), "lower case"},
      {{{'A', 30}, {'B', 48}, kBackspace, {'C', 46}}, "AC"},
      {{{'A', 30}, {'B', 48}, kLeft, kLeft, kLeft, {'D', 32}}, "D"},
      {{{'A', 30}, {'B', 48}, {'C', 46}, kEsc, {'X', 45}}, "X"},
      {{kBackspace, kEsc, kLeft, {'Y', 21}}, "Y"},
      // Keys without a meaning in the editor change nothing.
      {{{'A', 30}, extended(77), extended(71), extended(79), extended(82), extended(83), extended(59),
        {9, 15}, {3, 46}, {10, 28}, {127, 14}, {130, 0}, {0, 0}, {'B', 48}},
       "AB"},
  };
  for (const Case& c : cases) {
    // A new console for each case keeps leftover keys and the cursor row of one script out of the
    // next.
    Console fresh(40);
    for (KeyStroke key : c.keys) fresh.keyboard.push(key);
    fresh.keyboard.push(kEnter);
    EXPECT_EQ(console::inputLine(fresh, "NAME").bytes(), c.result);
  }
}

TEST_F(Editor, PromptEchoAndErasingOnScreen) {
  type(typed("ABC"));
  type({kEsc});
  type(typed("XY"));
  type({kBackspace, kEnter});
  EXPECT_EQ(ask("WHO"), "X");
  EXPECT_EQ(trimmedRow(console.screen, 1), "WHO? X");
  EXPECT_EQ(console.screen.cursorRow(), 2);
  EXPECT_EQ(console.screen.cursorColumn(), 1);
  EXPECT_FALSE(console.screen.cursorShown());
}

// Enter is staged with the platform and not pushed, so the keyboard is empty when the editor wants
// a key and it has to wait. That one wait leaves the one screen in atWait.
TEST_F(Editor, CursorIsShownOnlyWhileTyping) {
  testing_support::FakePlatform platform(40);
  console.keyboard.attach(&platform);
  console.screen.attach(&platform);
  platform.stage({kEnter});
  ask();
  ASSERT_EQ(platform.atWait.size(), 1u);
  EXPECT_TRUE(platform.atWait[0].cursorShown());
  EXPECT_FALSE(platform.atWait[0].cursorVisible());
  EXPECT_FALSE(console.screen.cursorShown());
}

TEST_F(Editor, EchoWrapsAndBackspaceCrossesRows) {
  // "NAME? " is 6 columns; 34 characters reach the last column of row 1.
  type(typed(std::string(34, 'A')));
  type({kBackspace, kEnter});
  // Before the Backspace the cursor stood on row 2; it erased row 1's last
  // cell and stayed there.
  EXPECT_EQ(ask(), std::string(33, 'A'));
  EXPECT_EQ(console.screen.cell(1, 40).code, ' ');
  // Row 2 is reached by the closing Enter, from row 1. Had the Backspace left the cursor on row 2,
  // Enter would have ended on row 3.
  EXPECT_EQ(console.screen.cursorRow(), 2);
}

TEST_F(Editor, AReplyEndingInTheLastColumnLeavesAnEmptyRow) {
  type(typed(std::string(34, 'A')));
  type({kEnter});
  ask();
  // 6 + 34 characters fill row 1 and wrap the cursor to row 2; Enter then moves on from there, so
  // row 2 stays blank.
  EXPECT_EQ(console.screen.cursorRow(), 3);
}

// 6 + 255 = 261 characters fill six rows of 40 and 21 columns of row 7, so Enter ends on row 8.
// Echoing all 300 would reach row 8 and end on row 9.
TEST_F(Editor, BufferHoldsTwoHundredFiftyFiveCharacters) {
  type(typed(std::string(300, 'Q')));
  type({kEnter});
  EXPECT_EQ(ask().size(), 255u);
  // Prompt (6) and 255 echoed characters: nothing of the 45 extra shown.
  EXPECT_EQ(console.screen.cursorRow(), 8);
  EXPECT_EQ(console.screen.cursorColumn(), 1);
}

TEST_F(Editor, PromptWrapsWithoutAFitCheck) {
  console.screen.locate(1, 30);
  type({kEnter});
  ask("A PROMPT OF TWENTY");
  // Columns 30 to 40 hold exactly the 11 characters of "A PROMPT OF"; substr counts from 0, hence
  // 29. The space after them opens row 2.
  EXPECT_EQ(console.screen.rowText(1).substr(29), "A PROMPT OF");
  EXPECT_EQ(trimmedRow(console.screen, 2), " TWENTY?");
}

TEST_F(Editor, KeysTypedAheadAreEditedAfterThePrompt) {
  type(typed("AB"));
  type({kEnter});
  type(typed("CD"));
  type({kEnter});
  // The first call must stop at its own Enter and leave C, D and the second Enter queued for the
  // next one.
  EXPECT_EQ(ask("ONE"), "AB");
  EXPECT_EQ(ask("TWO"), "CD");
  EXPECT_EQ(trimmedRow(console.screen, 2), "TWO? CD");
}

TEST(PollKey, ResultsByKind) {
  Console console(40);
  EXPECT_EQ(console::pollKey(console).length(), 0u);
  console.keyboard.push({'x', 45});
  console.keyboard.push({0, 75});
  console.keyboard.push({200, 0});
  console.keyboard.push({3, 46});
  EXPECT_EQ(console::pollKey(console).bytes(), "x");
  // The explicit length is needed because the text starts with a zero byte. A key with character
  // code 0 gives two bytes, that zero and the scan code: 75 is 0x4b.
  EXPECT_EQ(console::pollKey(console).bytes(), std::string_view("\0\x4b", 2));
  EXPECT_EQ(console::pollKey(console).bytes(), "\xc8");
  EXPECT_EQ(console::pollKey(console).bytes(), "\x03");
  EXPECT_EQ(console::pollKey(console).length(), 0u);
}

TEST(PollKey, ReservesItsSpaceBeforeTakingAKey) {
  Console console(40);
  // Fill the string space so that not even two bytes fit.
  std::vector<console::StringValue> hold;
  while (console.strings.fits(1000)) hold.push_back(console.strings.make(std::string(1000, 'x')));
  while (console.strings.fits(2)) hold.push_back(console.strings.make("x"));
  console.keyboard.push({'k', 37});
  try {
    console::pollKey(console);
    FAIL() << "pollKey did not refuse";
  } catch (const console::RunTimeError& error) {
    EXPECT_EQ(error.code, console::ErrorCode::OutOfStringSpace);
  }
  // The key is still queued after the refusal, so running out of space costs no keystroke.
  EXPECT_EQ(console.keyboard.queued(), 1u);
}

}  // namespace
