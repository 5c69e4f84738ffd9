#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.h"
#include "card/share_link.h"
#include "console/pc_keys.h"
#include "console/run_time_error.h"
#include "console/web/session.h"
#include "fake_platform.h"

namespace {

using console::KeyStroke;
using console::web::Session;
using testing_support::trimmedRow;
using testing_support::typed;

std::vector<KeyStroke> line(std::string_view text) {
  std::vector<KeyStroke> keys = typed(text);
  keys.push_back(console::pc::kEnter);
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
  void ended() override { hasEnded = true; }
  void textChanged(const console::web::TextMirror& mirror) override {
    for (const std::string& line : mirror.announcement()) announced.push_back(line);
    announcedAtWait.push_back(mirror.announcement());
  }
  std::optional<double> audioClock() override { return clock; }
  void playTone(const console::web::Tone& tone) override { tones.push_back(tone); }

  std::vector<std::string> announced;
  std::vector<std::vector<std::string>> announcedAtWait;
  std::optional<double> clock;
  std::vector<console::web::Tone> tones;

  // The card as the page runs it: a link's names typed, the link offered.
  int run(std::string_view fragment = {}) {
    card::SharedCard shared(card::parseShareFragment(fragment),
                            [this](std::string_view link) { links.emplace_back(link); });
    return console::startProgram({}, &session, card::program(&shared));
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
  second.push_back(console::pc::kBackspace);
  second.push_back(console::pc::kLeft);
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

TEST(WebSession, ALinkNameTooLongIsRefusedAndTheReaderAnswersFromThere) {
  ScriptedPage page;
  page.batches = {line("ROMEO"), line("EVE")};
  page.run("to=ABCDEFGHIJKLM&from=JULIET");
  // The link stops at its refusal: JULIET is never typed.
  EXPECT_EQ(page.firstCaptionAtFrame, "   ROMEO,WILL YOU BE MY VALENTINE?");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=EVE");
}

TEST(WebSession, ALinkWithOnlyTheSenderTypesItAtTheSecondQuestion) {
  ScriptedPage page;
  page.batches = {line("ROMEO")};
  page.run("from=JULIET");
  EXPECT_EQ(page.shown, 1);  // waited for the first reply only
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
}

// What a screen reader hears over a card: the title and the question at
// the start, the refusal and the question again, the second question, the
// captions once, and never the typed echo, the heart or a colour change.
TEST(WebSession, AScreenReaderHearsEachNewTextOnce) {
  ScriptedPage page;
  page.framesBeforeKey = 5;
  page.batches = {line("ABCDEFGHIJKLM"), line("ROMEO"), line("JULIET")};
  page.run();
  EXPECT_EQ(page.announced, (std::vector<std::string>{
                                "\xe2\x99\xa5 COMPUTER VALENTINE'S CARD \xe2\x99\xa5",
                                "PRESS <ENTER> AFTER REPLY.",
                                "WHO IS THE CARD TO?",
                                "TOO LONG! TRY AGAIN.",
                                "WHO IS THE CARD TO?",
                                "WHO IS CARD FROM?",
                                "ROMEO,WILL YOU BE MY VALENTINE?",
                                "LOVE, JULIET",
                            }));
}

// Code 7 is an 800 Hz tone of a quarter second, queued behind any still
// sounding, and nothing while the page may not sound.
TEST(WebSession, TheBeepQueuesTonesBehindEachOther) {
  ScriptedPage page;
  console::TextScreen screen(40);
  screen.attach(&page.session);
  screen.writeChars("\a");
  EXPECT_TRUE(page.tones.empty());
  page.clock = 10.0;
  screen.writeChars("A\a\aB");
  EXPECT_EQ(page.tones, (std::vector<console::web::Tone>{{800, 10.0, 0.25}, {800, 10.25, 0.25}}));
  // Once they have sounded, the next starts at once.
  page.clock = 11.0;
  screen.writeChars("\a");
  ASSERT_EQ(page.tones.size(), 3u);
  EXPECT_EQ(page.tones[2], (console::web::Tone{800, 11.0, 0.25}));
  EXPECT_EQ(trimmedRow(screen, 1), "AB");
}

// A tap is the space bar while the program polls between frames, and
// nothing while it waits for a key.
class TappingPage final : public console::web::Host {
 public:
  Session session{*this};
  int keyWaits = 0;
  std::vector<bool> tapsTaken;

  void showNow() override {}
  void waitForFrame() override {
    if (tapsTaken.size() < 4) tapsTaken.push_back(session.tap());
  }
  void waitForInput() override {
    if (keyWaits++ > 0) throw console::SessionEnded();
    tapsTaken.push_back(session.tap());
    session.type(line("ROMEO"));
    session.type(line("JULIET"));
  }
  void ended() override {}
};

TEST(WebSession, ATapEndsTheCaptionsButTypesNoReply) {
  TappingPage page;
  EXPECT_EQ(console::startProgram({}, &page.session, card::program()), console::kExitNormal);
  // The tap at the question typed nothing: the replies came out whole, and
  // the first tap in the caption loop ended it.
  EXPECT_EQ(page.tapsTaken, (std::vector<bool>{false, true}));
  EXPECT_FALSE(page.session.tap());
}

// A fresh start while the program waits: it ends at once, and the host is
// not told of an end.
TEST(WebSession, AnAbandonedProgramEndsQuietlyAtItsNextLook) {
  struct Abandoning final : console::web::Host {
    Session* session = nullptr;
    int frames = 0;
    bool endedTold = false;
    void showNow() override {}
    void waitForFrame() override {
      if (++frames == 3) session->abandon();
    }
    void waitForInput() override { throw console::SessionEnded(); }
    void ended() override { endedTold = true; }
  } host;
  Session session(host);
  host.session = &session;
  card::SharedCard shared(card::parseShareFragment("to=A&from=B"), nullptr);
  EXPECT_EQ(console::startProgram({}, &session, card::program(&shared)), console::kExitNormal);
  EXPECT_EQ(host.frames, 3);
  EXPECT_FALSE(host.endedTold);
  EXPECT_FALSE(session.running());
  session.type(typed("X"));
  EXPECT_FALSE(session.tap());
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
  session.handBack(console::programEnd({}, screen, "Error 5  at pgm-ctr: 10 "));
  EXPECT_EQ(session.screen().width(), 80);
  EXPECT_EQ(trimmedRow(session.screen(), 1), "Error 5  at pgm-ctr: 10");
  EXPECT_EQ(session.screen().cursorRow(), 2);
  EXPECT_TRUE(page.hasEnded);
}

}  // namespace
