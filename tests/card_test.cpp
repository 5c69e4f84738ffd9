// The card in-process: the whole flow with scripted keys, the picture cell
// for cell, and the caption loop.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "card/caption_loop.h"
#include "card/card.h"
#include "card/heart_picture.h"
#include "card/literals.h"
#include "console/line_input.h"
#include "fake_platform.h"

namespace {

using console::CellAttribute;
using console::Console;
using console::TextScreen;
using testing_support::FakePlatform;
using testing_support::kEnter;
using testing_support::trimmedRow;

constexpr std::uint8_t kLightRedOnBlack = 12;

// The finished picture: S dark shade, B full block, + cross, H heart.
constexpr std::array<std::string_view, 22> kPicture = {
    ".........SSSS...........SSSS............",
    ".......SSSSSSSS.......SSSSSSSS..........",
    ".....SSSSSSSSSSSS...SSSSSSSSSSSS........",
    "....SSSSSBBBBSSSSS.SSSSSBBBBSSSSS.......",
    "...SSSSSBBBBBBBSSSSSSSBBBBBBBSSSSS......",
    "..SSSSSBBBBBBBBBBSSSBBBBBBBBBBSSSSS.....",
    "..SSSSBBBBBB++++BBSBB++++BBBBBBSSSS.....",
    "..SSSSBBBBB++HH++BBB++HH++BBBBBSSSS.....",
    "..SSSSBBBBB+HHHH++B++HHHH+BBBBBSSSS.....",
    "...SSSSBBBB++HHHHH+HHHHH++BBBBSSSS......",
    "....SSSSBBBB++HHHHHHHHH++BBBBSSSS.......",
    ".....SSSSBBBB++HHHHHHH++BBBBSSSS........",
    "......SSSSBBBB++HHHHH++BBBBSSSS.........",
    ".......SSSSBBBB++HHH++BBBBSSSS..........",
    ".........SSSBBBB++H++BBBBSSS............",
    "..........SSSBBBB+++BBBBSSS.............",
    "...........SSSBBBB+BBBBSSS..............",
    ".............SSBBBBBBBSS................",
    "..............SSSBBBSSS.................",
    "................SSBSS...................",
    ".................SSS....................",
    "..................S.....................",
};

struct PictureGlyph {
  std::uint8_t code;
  std::uint8_t colour;
};

PictureGlyph glyphOf(char mark) {
  switch (mark) {
    case 'S': return {178, 15};
    case 'B': return {219, 4};
    case '+': return {197, 13};
    case 'H': return {3, 12};
    default: return {32, 0};
  }
}

// Every painted cell as the picture has it; every other cell untouched.
void expectPicture(const TextScreen& screen, CellAttribute blank) {
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 40; ++column) {
      const char mark = kPicture[row - 1][column - 1];
      const console::Cell& cell = screen.cell(row, column);
      if (mark == '.') {
        EXPECT_EQ(cell.code, 32) << "row " << row << " column " << column;
        EXPECT_EQ(cell.attribute, blank) << "row " << row << " column " << column;
      } else {
        const PictureGlyph glyph = glyphOf(mark);
        EXPECT_EQ(cell.code, glyph.code) << "row " << row << " column " << column;
        EXPECT_EQ(cell.attribute.bits, glyph.colour) << "row " << row << " column " << column;
      }
    }
  }
}

// A console with the card's literals and a data list of its own.
struct CardConsole {
  explicit CardConsole(std::span<const std::string_view> data = card::heartTable())
      : program{card::kLiteralTexts, data, [](console::Console& c) { card::runCard(c); }},
        console(console::makeConsole(program)) {
    console->screen.attach(&platform);
    console->keyboard.attach(&platform);
    console->screen.setWidth(40);
    console->screen.setColor(12, 0, 0);
    console->screen.clearScreen();
  }

  console::Program program;
  FakePlatform platform{40};
  std::unique_ptr<Console> console;
};

TEST(HeartPicture, PaintsThePictureCellForCell) {
  CardConsole card;
  card::drawHeartPicture(*card.console);
  const TextScreen& screen = card.console->screen;

  expectPicture(screen, CellAttribute{kLightRedOnBlack});
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(trimmedRow(screen, row), "") << row;
  // Left at the last cell painted, hidden, in its colours.
  EXPECT_EQ(screen.cursorRow(), 9);
  EXPECT_EQ(screen.cursorColumn(), 26);
  EXPECT_FALSE(screen.cursorShown());
  EXPECT_EQ(screen.attribute().bits, kLightRedOnBlack);
  // The whole list is read, and no further.
  EXPECT_EQ(card.console->data.position(), 189u);
  try {
    card.console->data.readNumber();
    FAIL() << "read past the end";
  } catch (const console::RunTimeError& error) {
    EXPECT_EQ(error.code, console::ErrorCode::OutOfData);
  }
}

TEST(HeartPicture, FirstCellIsRowSixColumnThree) {
  // The first visible change shows the first cell alone.
  struct FirstChange final : console::ScreenView {
    void screenChanged(const TextScreen& screen) override {
      if (!seen) first = screen, seen = true;
    }
    void bell() override {}
    bool seen = false;
    TextScreen first;
  } view;
  CardConsole card;
  card.console->screen.attach(&view);
  card::drawHeartPicture(*card.console);
  ASSERT_TRUE(view.seen);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 40; ++column) {
      const bool painted = row == 6 && column == 3;
      EXPECT_EQ(view.first.cell(row, column).code, painted ? 178 : 32) << row << "," << column;
    }
  }
}

TEST(HeartPicture, EmptyLoopsReadAndPaintNothing) {
  // A layer whose first column is past its last, then a column whose first
  // row is past its last: nothing painted, only their own numbers read.
  static constexpr std::array<std::string_view, 12> kTable = {
      "2", "15", "178", "5", "4", "4", "219", "3", "3", "9", "6", "99"};
  CardConsole card(kTable);
  card::drawHeartPicture(*card.console);
  EXPECT_EQ(card.console->data.position(), 11u);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmedRow(card.console->screen, row), "") << row;
}

TEST(HeartPicture, ABadTableEndsWithItsError) {
  struct Case {
    std::array<std::string_view, 7> table;
    std::size_t entries;
    console::ErrorCode code;
    std::uint32_t location;
  };
  const Case cases[] = {
      {{"1", "15", "178", "3", "3", "6"}, 6, console::ErrorCode::OutOfData, 185},
      {{"1", "15", "X", "3", "3", "6", "6"}, 7, console::ErrorCode::SyntaxError, 183},
      {{"1", "40", "178", "3", "3", "6", "6"}, 7, console::ErrorCode::IllegalFunctionCall, 187},
      {{"1", "15", "256", "3", "3", "6", "6"}, 7, console::ErrorCode::IllegalFunctionCall, 189},
      {{"1", "15", "178", "3", "3", "26", "26"}, 7, console::ErrorCode::IllegalFunctionCall, 188},
      // Out of the 16-bit range: a numeric fault, raised at the end of the
      // statement even though locate refuses the 0 first.
      {{"1", "15", "178", "3", "3", "4E4", "4E4"}, 7, console::ErrorCode::Overflow, 188},
  };
  for (const Case& c : cases) {
    const int status = [&] {
      // Run it as the frame does, so the error is reported with its place.
      FakePlatform platform(40);
      console::Program program{card::kLiteralTexts, std::span(c.table.data(), c.entries),
                               [](Console& console) { card::drawHeartPicture(console); }};
      const int result = console::startProgram({}, &platform, program);
      EXPECT_EQ(platform.report, console::reportText(c.code, c.location)) << c.table[1] << c.table[2];
      return result;
    }();
    EXPECT_EQ(status, console::kExitFailure);
  }
}

// The caption loop on its own, over the finished picture.
struct Captions {
  Captions(CardConsole& card, std::string_view toName, std::string_view fromName) {
    Console& c = *card.console;
    card::drawHeartPicture(c);
    first = console::concatText(c.strings, c.strings.make(toName), c.literals[card::kCaptionTail]);
    second = console::concatText(c.strings, c.literals[card::kCaptionHead], c.strings.make(fromName));
    card::runCaptionLoop(c, first, second);
  }
  console::StringValue first;
  console::StringValue second;
};

TEST(CaptionLoop, ColoursFollowTheFixedSequence) {
  CardConsole card;
  card.platform.afterPolls(12, {{'x', 45}});
  Captions captions(card, "ROMEO", "JULIET");
  std::vector<int> colours;
  for (CellAttribute attribute : card.platform.pollAttributes) colours.push_back(attribute.bits);
  ASSERT_EQ(colours.size(), 13u);  // thirteen passes; the key ends the last
  colours.resize(10);
  EXPECT_EQ(colours, (std::vector<int>{15, 10, 12, 9, 15, 9, 12, 15, 11, 14}));
}

TEST(CaptionLoop, CaptionsAreCentredTiesToEven) {
  struct Case {
    std::string_view toName, fromName;
    int firstColumn, secondColumn;
  };
  const Case cases[] = {
      {"", "", 7, 17},
      {"R", "A", 6, 16},     // 27 characters: 6.5 goes to 6; 7: 16.5 to 16
      {"ROM", "AB", 6, 16},  // 29: 5.5 goes to 6
      {"ABCDEFGHIJKL", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 1, 1},
      // 33 characters make a 39-character caption: shown from column 1.
      {"ROMEO", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", 4, 1},
  };
  for (const Case& c : cases) {
    CardConsole card;
    card.platform.afterPolls(0, {{13, 28}});
    Captions captions(card, c.toName, c.fromName);
    const TextScreen& screen = card.platform.atPolledKeys;
    const std::string first = std::string(c.toName) + ",WILL YOU BE MY VALENTINE?";
    const std::string second = "LOVE, " + std::string(c.fromName);
    EXPECT_EQ(trimmedRow(screen, 24), std::string(c.firstColumn - 1, ' ') + first) << c.toName;
    std::string secondRow = std::string(c.secondColumn - 1, ' ') + second;
    secondRow.erase(secondRow.find_last_not_of(' ') + 1);
    EXPECT_EQ(trimmedRow(screen, 25), secondRow) << c.fromName;
    EXPECT_EQ(trimmedRow(screen, 23), "");
    expectPicture(screen, CellAttribute{kLightRedOnBlack});
  }
}

TEST(CaptionLoop, AnyKeyEndsIt) {
  const console::KeyStroke keys[] = {{'x', 45}, {13, 28}, {27, 1}, {0, 59}, {0, 75}, {3, 46}};
  for (console::KeyStroke key : keys) {
    CardConsole card;
    card.platform.afterPolls(2, {key});
    Captions captions(card, "A", "B");
    EXPECT_EQ(card.platform.pollAttributes.size(), 3u) << int(key.character) << "/" << int(key.scan);
    EXPECT_EQ(card.console->keyboard.queued(), 0u);
  }
}

TEST(CaptionLoop, AKeyTypedAheadEndsItAfterOnePass) {
  CardConsole card;
  card.console->keyboard.push(kEnter);
  Captions captions(card, "A", "B");
  EXPECT_EQ(trimmedRow(card.console->screen, 24), "     A,WILL YOU BE MY VALENTINE?");
  // One pass: the generator stepped once.
  EXPECT_EQ(card.console->random.state(), 0xF7F77BFCu);
}

}  // namespace
