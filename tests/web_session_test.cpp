#include <gtest/gtest.h>

#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.h"
#include "case_printing.h"
#include "console/run_time_error.h"
#include "console/web/session.h"
#include "console/web/share_link.h"
#include "fake_platform.h"

namespace {

using console::KeyStroke;
using console::web::Session;
using testing_support::kEnter;
using testing_support::trimmedRow;
using testing_support::typed;

std::vector<KeyStroke> line(std::string_view text) {
  std::vector<KeyStroke> keys = typed(text);
  keys.push_back({13, 0});
  return keys;
}

// A page that types a batch each time the program waits for input, and a
// key once the captions have flashed for a few frames.
class ScriptedPage final : public console::web::Host {
 public:
  Session session{*this};
  std::deque<std::vector<KeyStroke>> batches;
  int framesBeforeKey = 3;
  int frames = 0;
  int shown = 0;
  std::vector<std::string> links;
  bool hasEnded = false;
  std::string firstCaptionAtFrame;

  void showNow() override { ++shown; }
  void waitForFrame() override {
    if (frames++ == 0) firstCaptionAtFrame = trimmedRow(session.screen(), 24);
    if (frames == framesBeforeKey) session.type({{'q', 0}});
  }
  void waitForInput() override {
    // A real page would wait for ever; here nothing more will come.
    if (batches.empty()) throw console::SessionEnded();
    session.type(batches.front());
    batches.pop_front();
  }
  void offerLink(std::string_view fragment) override { links.emplace_back(fragment); }
  void ended() override { hasEnded = true; }

  int run(std::string_view fragment = {}) {
    return console::web::runInPage(session, card::program(), fragment);
  }
};

TEST(WebSession, TypedRepliesMakeTheCardAndItsLink) {
  ScriptedPage page;
  page.batches = {line("ROMEO"), line("JULIET")};
  EXPECT_EQ(page.run(), console::kExitNormal);
  EXPECT_EQ(page.firstCaptionAtFrame, "   ROMEO,WILL YOU BE MY VALENTINE?");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
  EXPECT_TRUE(page.hasEnded);
  EXPECT_FALSE(page.session.running());
  // Left as the PC leaves it: 80 columns, blank, the cursor shown again.
  const console::TextScreen& end = page.session.screen();
  EXPECT_EQ(end.width(), 80);
  EXPECT_TRUE(end.cursorVisible());
  EXPECT_EQ(trimmedRow(end, 1), "");
  EXPECT_EQ(page.frames, 3);
}

TEST(WebSession, TheLinkCarriesTheAcceptedRepliesAsTyped) {
  ScriptedPage page;
  // A refused first reply, then one with quotes; an edited second reply.
  std::vector<KeyStroke> second = typed("JULXY");
  second.push_back({8, 0});
  second.push_back({0, console::scan::kLeft});
  for (KeyStroke key : line("IET  ")) second.push_back(key);
  page.batches = {line("A VERY LONG NAME"), line("\"ANN, LEE\""), second};
  page.run();
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=%22ANN%2C%20LEE%22&from=JULIET%20%20");
  EXPECT_EQ(page.firstCaptionAtFrame, "  ANN, LEE,WILL YOU BE MY VALENTINE?");
}

TEST(WebSession, ALinkTypesBothRepliesAndGoesStraightToTheHeart) {
  ScriptedPage page;
  EXPECT_EQ(page.run("to=ROMEO&from=JULIET"), console::kExitNormal);
  EXPECT_EQ(page.firstCaptionAtFrame, "   ROMEO,WILL YOU BE MY VALENTINE?");
  EXPECT_EQ(page.shown, 0);  // never waited for a key
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
}

TEST(WebSession, ALinkNameTooLongIsRefusedAndTheQuestionAskedAgain) {
  ScriptedPage page;
  page.batches = {line("ROMEO")};
  page.run("to=ABCDEFGHIJKLM&from=JULIET");
  // JULIET answered the repeated first question; ROMEO the second.
  EXPECT_EQ(page.firstCaptionAtFrame, "   JULIET,WILL YOU BE MY VALENTINE?");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=JULIET&from=ROMEO");
}

TEST(WebSession, KeysAfterTheEndAreIgnored) {
  ScriptedPage page;
  page.run("to=A&from=B");
  page.session.type(typed("X"));
  EXPECT_FALSE(page.session.running());
}

TEST(WebSession, AReportClearedByTheModeChangeIsShownAgain) {
  ScriptedPage page;
  Session& session = page.session;
  console::Keyboard keyboard;
  session.takeOver(keyboard);
  console::TextScreen screen(40);
  session.handBack(screen, "Error 5  at pgm-ctr: 10 ");
  EXPECT_EQ(session.screen().width(), 80);
  EXPECT_EQ(trimmedRow(session.screen(), 1), "Error 5  at pgm-ctr: 10");
  EXPECT_EQ(session.screen().cursorRow(), 2);
  EXPECT_TRUE(page.hasEnded);
}

struct NameCase {
  std::string name;
  std::string text;
  std::string typed;  // the keystrokes' codes
};

// Long texts by their start and length, to keep the listed names short.
std::string shortened(const std::string& bytes) {
  if (bytes.size() <= 40) return testing_support::quoted(bytes);
  return testing_support::quoted(bytes.substr(0, 8)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name << ": " << shortened(c.text) << " types " << shortened(c.typed);
}

class LinkNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LinkNameTest, IsTypedAsKeystrokes) {
  std::string codes;
  for (KeyStroke key : console::web::keyStrokesOfName(GetParam().text)) {
    EXPECT_EQ(key.scan, 0);
    codes += static_cast<char>(key.character);
  }
  EXPECT_EQ(codes, GetParam().typed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkNameTest,
    ::testing::Values(NameCase{"Plain", "ROMEO", "ROMEO"},
                      NameCase{"ControlCharactersAreNoKeys", "RO\r\x1b\bMEO\x7f", "ROMEO"},
                      // The note's glyph is code 13: typed, it would be Enter.
                      NameCase{"GlyphsOfControlCodesAreNoKeys", "A\xe2\x99\xaa" "B", "AB"},
                      NameCase{"CodePage437Letters", "J\xc3\xbcLIET", "J\x81LIET"},
                      NameCase{"NoCodePage437FormDropped", "\xe2\x82\xac" "5", "5"},
                      NameCase{"CappedAtTheEditorsLength", std::string(300, 'x'), std::string(255, 'x')},
                      NameCase{"HtmlIsJustText", "<b>&amp;</b>", "<b>&amp;</b>"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ShareFragment, ParsesPercentEncodedUtf8) {
  const auto names = console::web::parseShareFragment("to=J%C3%BCLIET%20%26%3D&from=R%2BO&to=IGNORED");
  ASSERT_TRUE(names.to && names.from);
  EXPECT_EQ(*names.to, "J\xc3\xbcLIET &=");
  EXPECT_EQ(*names.from, "R+O");
}

TEST(ShareFragment, MalformedEscapesStandForThemselves) {
  const auto names = console::web::parseShareFragment("to=100%&from=%zz%4");
  EXPECT_EQ(names.to, "100%");
  EXPECT_EQ(names.from, "%zz%4");
}

TEST(ShareFragment, OnlyToLeavesTheSecondQuestionAndNoToTypesNothing) {
  const auto onlyTo = console::web::keyStrokesOfShare(console::web::parseShareFragment("to=AB"));
  EXPECT_EQ(onlyTo, (std::vector<KeyStroke>{{'A', 0}, {'B', 0}, {13, 0}}));
  EXPECT_TRUE(console::web::keyStrokesOfShare(console::web::parseShareFragment("from=AB")).empty());
  EXPECT_TRUE(console::web::keyStrokesOfShare(console::web::parseShareFragment("")).empty());
}

TEST(ShareFragment, RoundTripsEveryPrintableReply) {
  std::string all;
  for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
  const auto names = console::web::parseShareFragment(console::web::shareFragment(all, "x&y=z"));
  EXPECT_EQ(names.to, all);
  EXPECT_EQ(names.from, "x&y=z");
}

}  // namespace
