// The whole card through the frame, as a person would type it, with the
// screen checked each time it waits for a key.
#include <gtest/gtest.h>

#include "card/card.h"
#include "fake_platform.h"

namespace {

using console::TextScreen;
using testing_support::FakePlatform;
using testing_support::kEnter;
using testing_support::trimmedRow;
using testing_support::typed;

// Ends the text with Enter so that the card's line input completes. EndOfInputEndsCleanly calls
// typed() directly to leave a reply unfinished.
std::vector<console::KeyStroke> reply(std::string_view text) {
  auto keys = typed(text);
  keys.push_back(kEnter);
  return keys;
}

// Runs the card to its end inside the constructor, so a test only reads what the platform kept:
// one screen per wait for a key, the screen at the polled keys and the final one. Give one stage
// for each question asked, counting those asked again after a refusal.
struct CardRun {
  explicit CardRun(std::vector<std::vector<console::KeyStroke>> stages, int width = 80) : platform(width) {
    // The vector is taken by value, so moving the keys out leaves the caller's copy whole for
    // later checks.
    for (auto& keys : stages) platform.stage(std::move(keys));
    // The captions repeat until a key arrives, so this one has to be set up before startProgram,
    // which returns only when the card is over.
    platform.afterPolls(3, {{' ', 57}});
    status = console::startProgram({}, &platform, card::program());
  }
  // Counts from 0, and at() throws if the card waited fewer times than the test expects.
  const TextScreen& wait(std::size_t n) const { return platform.atWait.at(n); }

  FakePlatform platform;
  int status = -1;
};

void expectTitle(const TextScreen& screen) {
  EXPECT_EQ(screen.width(), 40);
  EXPECT_EQ(trimmedRow(screen, 1), "");
  EXPECT_EQ(trimmedRow(screen, 2), "    \x03 COMPUTER VALENTINE'S CARD \x03");
  EXPECT_EQ(trimmedRow(screen, 3), "");
  EXPECT_EQ(trimmedRow(screen, 4), "PRESS <ENTER> AFTER REPLY.");
  // Four blanks put the first heart in column 5; a blank, 25 characters of title and another blank
  // put the second in column 33.
  EXPECT_EQ(screen.cell(2, 5).code, 3);
  EXPECT_EQ(screen.cell(2, 33).code, 3);
  // Blank cells count too: the whole screen has to carry the card's colours, not just the text.
  for (int row = 1; row <= 25; ++row)
    for (int column = 1; column <= 40; ++column) EXPECT_EQ(screen.cell(row, column).attribute.bits, 12);
}

TEST(CardFlow, NoRefusals) {
  CardRun run({reply("ROMEO"), reply("JULIET")});
  ASSERT_EQ(run.platform.atWait.size(), 2u);

  const TextScreen& first = run.wait(0);
  expectTitle(first);
  EXPECT_EQ(trimmedRow(first, 5), "");
  EXPECT_EQ(trimmedRow(first, 6), "");
  // Compared through rowText because trimmedRow would lose the prompt's trailing blank. The prompt
  // is 20 characters, which puts the cursor in column 21.
  EXPECT_EQ(first.rowText(7).substr(0, 20), "WHO IS THE CARD TO? ");
  EXPECT_EQ(first.cursorRow(), 7);
  EXPECT_EQ(first.cursorColumn(), 21);
  EXPECT_TRUE(first.cursorShown());
  EXPECT_FALSE(first.cursorVisible());

  const TextScreen& second = run.wait(1);
  EXPECT_EQ(trimmedRow(second, 7), "WHO IS THE CARD TO? ROMEO");
  EXPECT_EQ(trimmedRow(second, 8), "");
  EXPECT_EQ(second.rowText(9).substr(0, 18), "WHO IS CARD FROM? ");
  EXPECT_EQ(second.cursorColumn(), 19);

  const TextScreen& captions = run.platform.atPolledKeys;
  // Centred on 40 columns with ties to even: 31 characters give (40 - 31) / 2 = 4.5, so column 4;
  // the 12 below give column 14.
  EXPECT_EQ(trimmedRow(captions, 24), "   ROMEO,WILL YOU BE MY VALENTINE?");
  EXPECT_EQ(trimmedRow(captions, 25), "             LOVE, JULIET");
  // One cell of the heart's top row, enough to show that the picture is still there above the
  // captions.
  EXPECT_EQ(captions.cell(1, 10).code, 178);

  // The end: 80 columns, blank, light grey, cursor home and hidden.
  EXPECT_EQ(run.status, console::kExitNormal);
  EXPECT_TRUE(run.platform.handedBack);
  EXPECT_EQ(run.platform.report, "");
  const TextScreen& end = run.platform.finalScreen;
  EXPECT_EQ(end.width(), 80);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(trimmedRow(end, row), "");
  EXPECT_EQ(end.attribute().bits, 7);
  EXPECT_EQ(end.cursorRow(), 1);
  EXPECT_FALSE(end.cursorShown());
}

TEST(CardFlow, RefusalsKeepTheirLayouts) {
  // Each question refused once, then accepted. The too-long second reply
  // wraps (18 + 34 > 40), so it takes rows 13 and 14.
  CardRun run({reply("ABCDEFGHIJKLM"), reply("ROMEO"), reply(std::string(34, 'Z')), reply("JULIET")});
  ASSERT_EQ(run.platform.atWait.size(), 4u);
  const TextScreen& last = run.wait(3);
  EXPECT_EQ(trimmedRow(last, 7), "WHO IS THE CARD TO? ABCDEFGHIJKLM");
  EXPECT_EQ(trimmedRow(last, 8), "");
  EXPECT_EQ(trimmedRow(last, 9), "TOO LONG! TRY AGAIN.");
  EXPECT_EQ(trimmedRow(last, 10), "");
  EXPECT_EQ(trimmedRow(last, 11), "WHO IS THE CARD TO? ROMEO");
  EXPECT_EQ(trimmedRow(last, 12), "");
  // The 18-character prompt leaves room for 22 of the 34 letters; the other 12 go on the next row.
  EXPECT_EQ(trimmedRow(last, 13), "WHO IS CARD FROM? ZZZZZZZZZZZZZZZZZZZZZZ");
  EXPECT_EQ(trimmedRow(last, 14), "ZZZZZZZZZZZZ");
  EXPECT_EQ(trimmedRow(last, 15), "");
  EXPECT_EQ(trimmedRow(last, 16), "TOO LONG! TRY AGAIN.");
  // The second question follows its refusal directly, while the first leaves a blank row between
  // (rows 9 to 11).
  EXPECT_EQ(last.rowText(17).substr(0, 18), "WHO IS CARD FROM? ");
  EXPECT_EQ(last.cursorRow(), 17);
  EXPECT_EQ(trimmedRow(run.platform.atPolledKeys, 25), "             LOVE, JULIET");
}

TEST(CardFlow, LimitsAreMeasuredOnTheReturnedItem) {
  struct Case {
    std::string typedToName;
    std::string typedFromName;
    bool toAccepted;
    bool fromAccepted;
  };
  // The first two cases sit on either side of the limits, 12 characters for the first name and 33
  // for the second. In the fifth, 11 letters and two blanks make 13, so it is refused.
  const Case cases[] = {
      {"ABCDEFGHIJKL", std::string(33, 'F'), true, true},
      {"ABCDEFGHIJKLM", std::string(34, 'F'), false, false},
      {"   ROMEO", "", true, true},                          // leading blanks dropped
      {"ROMEO, AND A GREAT DEAL MORE", "JULIET", true, true},  // cut at the comma
      {"ABCDEFGHIJK  ", "X", false, true},                 // trailing blanks count
      {"", "", true, true},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<console::KeyStroke>> stages{reply(c.typedToName)};
    if (!c.toAccepted) stages.push_back(reply("TO"));
    stages.push_back(reply(c.typedFromName));
    if (!c.fromAccepted) stages.push_back(reply("FROM"));
    CardRun run(stages);
    EXPECT_EQ(run.status, console::kExitNormal) << c.typedToName;
    // A name wrongly accepted or refused changes the number of questions, so the count of waits
    // catches both.
    EXPECT_EQ(run.platform.atWait.size(), stages.size()) << c.typedToName;
  }
}

TEST(CardFlow, RefusalsScrollTheTitleAway) {
  std::vector<std::vector<console::KeyStroke>> stages;
  // At 19 characters the name is over the limit, yet with the 20-character prompt it still fits on
  // one row, which keeps each refusal to four rows.
  for (int i = 0; i < 6; ++i) stages.push_back(reply("FAR TOO LONG A NAME"));
  stages.push_back(reply("ROMEO"));
  stages.push_back(reply("JULIET"));
  CardRun run(stages);
  // Without scrolling, six refusals would put the accepted name on row 31 and this prompt on row
  // 33. Nine rows of scrolling bring them to 22 and 24, and row 25 stays out of it.
  const TextScreen& screen = run.wait(7);
  // Four rows a refusal from row 7: the prompts reach row 24 and scroll.
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(trimmedRow(screen, 20), "TOO LONG! TRY AGAIN.");
  EXPECT_EQ(trimmedRow(screen, 21), "");
  EXPECT_EQ(trimmedRow(screen, 22), "WHO IS THE CARD TO? ROMEO");
  EXPECT_EQ(trimmedRow(screen, 23), "");
  EXPECT_EQ(screen.rowText(24).substr(0, 18), "WHO IS CARD FROM? ");
  EXPECT_EQ(trimmedRow(screen, 25), "");
  EXPECT_EQ(run.status, console::kExitNormal);
}

TEST(CardFlow, EndOfInputEndsCleanly) {
  CardRun run({typed("ROM")});  // then the input ends in the middle of a reply
  EXPECT_EQ(run.status, console::kExitNormal);
  EXPECT_TRUE(run.platform.handedBack);
  EXPECT_EQ(run.platform.report, "");
}

TEST(CardFlow, AMonochromeDisplayStopsAtTheFirstStep) {
  // No keys are staged, since the card stops before its first question.
  FakePlatform platform(80, true);
  const int status = console::startProgram({}, &platform, card::program());
  EXPECT_EQ(status, console::kExitFailure);
  EXPECT_EQ(platform.report, "Error 5  at pgm-ctr: 10 ");
  const TextScreen& screen = platform.finalScreen;
  EXPECT_EQ(screen.width(), 80);
  EXPECT_EQ(trimmedRow(screen, 1), "");
  EXPECT_EQ(screen.rowText(2).substr(0, 25), "Error 5  at pgm-ctr: 10  ");
  EXPECT_EQ(screen.cell(2, 1).attribute.bits, 7);
  // The message is 24 characters with its trailing blank, so the cursor rests just after it.
  EXPECT_EQ(screen.cursorColumn(), 25);
}

}  // namespace
