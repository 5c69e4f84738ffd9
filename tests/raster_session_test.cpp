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
#include "console/raster/session.h"
#include "fake_platform.h"

namespace {

using console::KeyStroke;
using console::raster::Painter;
using console::raster::Rect;
using console::raster::Session;
using testing_support::trimmedRow;
using testing_support::typed;

std::vector<KeyStroke> line(std::string_view text) {
  std::vector<KeyStroke> keys = typed(text);
  keys.push_back(console::pc::kEnter);
  return keys;
}

// A display on a virtual clock, as a recorder has: each display frame comes
// kFrameMs after the last, and every paint is kept with its time. The
// reader types a batch each time the program waits for input, and a key
// once the captions have flashed for a few frames.
class ScriptedPage final : public console::raster::Host {
 public:
  static constexpr double kFrameMs = 1000.0 / 60;
  // Typing takes this long at each wait for input: the cursor blinks meanwhile.
  static constexpr double kTypingMs = 400;

  struct Shot {
    double time = 0;
    Rect changed;
    int width = 0;
    std::vector<std::string> rows;  // rows 1-25 in code page 437, without outer blanks
    bool heart = false;             // the heart's red painted
  };

  Session session{*this};
  std::deque<std::vector<KeyStroke>> batches;
  int framesBeforeKey = 3;
  // The key comes as the frame is due, but before it: the frame's wait ends
  // without the display's frame.
  bool keyBeforeFrame = false;
  int frames = 0;
  int replies = 0;  // batches typed at a wait for input
  double clock = 0;
  std::vector<Shot> shots;
  std::vector<std::string> links;
  bool hasEnded = false;
  std::string firstCaptionAtFrame;

  void showNow() override {
    record();
  }
  void waitForFrame() override {
    if (frames++ == 0) firstCaptionAtFrame = trimmedRow(session.screen(), 24);
    clock += kFrameMs;
    if (frames == framesBeforeKey) {
      session.type({{'q', 0}});
      if (keyBeforeFrame) return;
    }
    record();
  }
  void waitForInput() override {
    // A real page would wait for ever; here nothing more will come.
    if (batches.empty()) throw console::SessionEnded();
    const double typed = clock + kTypingMs;
    for (;;) {
      const std::optional<double> until = session.paint(clock).untilChange;
      if (!until || clock + *until > typed) break;
      clock += *until;
      record();
    }
    clock = typed;
    ++replies;
    session.type(batches.front());
    batches.pop_front();
  }
  void ended() override {
    hasEnded = true;
    record();
  }
  void textChanged(const console::raster::TextMirror& mirror) override {
    for (const std::string& line : mirror.announcement()) announced.push_back(line);
  }
  std::optional<double> audioClock() override { return audio; }
  void playTone(const console::raster::Tone& tone) override { tones.push_back(tone); }

  std::vector<std::string> announced;
  std::optional<double> audio;
  std::vector<console::raster::Tone> tones;

  // The card as the page runs it: a link's names typed, the link offered.
  int run(std::string_view fragment = {}) {
    card::SharedCard shared(card::parseShareFragment(fragment),
                            [this](std::string_view link) { links.emplace_back(link); });
    return console::startProgram({}, &session, card::program(&shared));
  }

  // The first shot after `from` whose row `row` reads `text`, or -1.
  int shotWith(int row, std::string_view text, int from = 0) const {
    for (int i = from; i < static_cast<int>(shots.size()); ++i) {
      if (shots[i].rows[row - 1] == text) return i;
    }
    return -1;
  }

 private:
  void record() {
    const console::raster::Painted painted = session.paint(clock);
    Shot shot{clock, painted.changed, session.screen().width(), {}, heartPainted()};
    for (int row = 1; row <= console::TextScreen::kRows; ++row) {
      std::string text = trimmedRow(session.screen(), row);
      text.erase(0, text.find_first_not_of(' '));
      shot.rows.push_back(std::move(text));
    }
    shots.push_back(std::move(shot));
  }
  // Row 8, column 7 of the 40-column grid is one of the heart's red blocks.
  bool heartPainted() const {
    const int x = Painter::kBorder + 6 * 16 + 8;
    const int y = Painter::kBorder + 7 * Painter::kCellHeight + 8;
    return session.painter().pixel(x, y) == console::paletteColour(4);
  }
};

constexpr std::string_view kTitle = "\x03 COMPUTER VALENTINE'S CARD \x03";
constexpr std::string_view kRomeo = "ROMEO,WILL YOU BE MY VALENTINE?";

// The page's whole flow with no browser: the title and the first question,
// the second, the heart, the captions, a key, and the screen the card
// leaves, each painted in turn on the display's clock.
TEST(RasterSession, RunsTheCardToItsEndOnAVirtualClock) {
  ScriptedPage page;
  page.batches = {line("ROMEO"), line("JULIET")};
  ASSERT_EQ(page.run(), console::kExitNormal);
  const auto& shots = page.shots;
  ASSERT_FALSE(shots.empty());
  // The first paint is the whole picture: the title and the first question.
  EXPECT_EQ(shots[0].changed, (Rect{0, 0, Painter::kWidth, Painter::kHeight}));
  EXPECT_EQ(shots[0].width, 40);
  EXPECT_EQ(shots[0].rows[1], kTitle);
  EXPECT_EQ(shots[0].rows[6], "WHO IS THE CARD TO?");
  // The cursor blinks while the reader types.
  EXPECT_GE(page.shotWith(7, "WHO IS THE CARD TO?", 1), 1);
  const int second = page.shotWith(9, "WHO IS CARD FROM?");
  ASSERT_GE(second, 0);
  EXPECT_NE(shots[second].rows[6].find("ROMEO"), std::string::npos);
  const int caption = page.shotWith(24, kRomeo);
  ASSERT_GT(caption, second);
  EXPECT_TRUE(shots[caption].heart);
  EXPECT_EQ(shots[caption].rows[24], "LOVE, JULIET");
  EXPECT_FALSE(shots[second].heart);
  // The end: 80 columns, blank, painted last.
  EXPECT_TRUE(page.hasEnded);
  EXPECT_FALSE(page.session.running());
  EXPECT_EQ(shots.back().width, 80);
  EXPECT_EQ(shots.back().rows, std::vector<std::string>(25));
  EXPECT_FALSE(shots.back().heart);
  EXPECT_TRUE(page.session.screen().cursorVisible());
  // Time only goes forward, and the captions come a frame apart.
  for (std::size_t i = 1; i < shots.size(); ++i) EXPECT_GE(shots[i].time, shots[i - 1].time) << i;
  EXPECT_EQ(page.frames, 3);
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
}

// Enter and the key that ends the captions before the display's next frame:
// typed with the reply, or arriving while the frame is awaited. The heart
// and a pass of the captions are still painted before the end, as the
// terminal shows them.
TEST(RasterSession, KeysTypedAheadOfAFrameStillPaintTheHeartAndCaptions) {
  struct Case {
    const char* what;
    bool keyWithReply;
    bool keyBeforeFrame;
  };
  for (const Case& c : {Case{"typed with the reply", true, false}, Case{"before the first frame", false, true}}) {
    SCOPED_TRACE(c.what);
    ScriptedPage page;
    std::vector<KeyStroke> last = line("JULIET");
    if (c.keyWithReply) {
      last.push_back({'q', 0});
      page.framesBeforeKey = 1000;
    } else {
      page.framesBeforeKey = 1;
      page.keyBeforeFrame = true;
    }
    page.batches = {line("ROMEO"), last};
    ASSERT_EQ(page.run(), console::kExitNormal);
    const int caption = page.shotWith(24, kRomeo);
    ASSERT_GE(caption, 0);
    EXPECT_TRUE(page.shots[caption].heart);
    EXPECT_FALSE(page.shots[caption].changed.empty());
    EXPECT_LT(caption, static_cast<int>(page.shots.size()) - 1);
    EXPECT_TRUE(page.hasEnded);
    EXPECT_EQ(page.shots.back().width, 80);
  }
}

TEST(RasterSession, TypedRepliesMakeTheCardAndItsLink) {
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

// A start-up refusal is the end: its message on the first row of a blank
// 80-column screen, the cursor shown after it, painted; nothing typed
// afterwards counts.
TEST(RasterSession, ARefusalIsShownAsTheEnd) {
  ScriptedPage page;
  page.session.refuse("Requires DOS #2.XX/3.XX");
  EXPECT_TRUE(page.hasEnded);
  EXPECT_FALSE(page.session.running());
  ASSERT_EQ(page.shots.size(), 1u);
  const ScriptedPage::Shot& shot = page.shots[0];
  EXPECT_EQ(shot.width, 80);
  EXPECT_EQ(shot.rows[0], "Requires DOS #2.XX/3.XX");
  EXPECT_EQ(std::vector<std::string>(shot.rows.begin() + 1, shot.rows.end()), std::vector<std::string>(24));
  EXPECT_EQ(shot.changed, (Rect{0, 0, Painter::kWidth, Painter::kHeight}));
  const console::TextScreen& screen = page.session.screen();
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 24);
  page.session.type(typed("X"));
  EXPECT_FALSE(page.session.tap());
  EXPECT_EQ(page.announced, (std::vector<std::string>{"Requires DOS #2.XX/3.XX"}));
}

// On the display's clock the cursor is on for 8 frames of the VGA's 70 Hz
// and off for 8, blinking text on for 16 and off for 16. Each paint says
// when the picture next changes by itself, and until then it does not.
TEST(RasterSession, TheCursorAndBlinkingTextFollowTheDisplaysClock) {
  ScriptedPage page;
  console::TextScreen screen(40);
  screen.attach(&page.session);
  screen.setColor(31, 1);  // blinking white on blue
  screen.printText("\xdb");
  screen.locate(2, 3);
  screen.setCursorVisible(1);
  const auto at = [&](int row, int column, int x, int y) {
    return page.session.painter().pixel(Painter::kBorder + (column - 1) * 16 + x,
                                        Painter::kBorder + (row - 1) * Painter::kCellHeight + y);
  };
  struct Case {
    double ms;
    bool cursor;
    bool blink;
  };
  for (const Case& c : {Case{0, true, true}, Case{114, true, true}, Case{115, false, true}, Case{229, true, false},
                        Case{343, false, false}, Case{458, true, true}}) {
    SCOPED_TRACE(c.ms);
    page.session.paint(c.ms);
    EXPECT_EQ(at(2, 3, 4, Painter::kCursorFirstLine) == console::paletteColour(7), c.cursor);
    EXPECT_EQ(at(1, 1, 0, 0), console::paletteColour(c.blink ? 15 : 1));
  }
  const std::optional<double> until = page.session.paint(10).untilChange;
  ASSERT_TRUE(until);
  EXPECT_NEAR(*until, 8000.0 / 70 - 10, 1e-9);
  EXPECT_TRUE(page.session.paint(10 + *until - 0.01).changed.empty());
  EXPECT_FALSE(page.session.paint(10 + *until).changed.empty());
  // Without a cursor or blinking text the picture stays as painted.
  screen.setCursorVisible(0);
  screen.setColor(15, 1);
  screen.locate(1, 1);
  screen.printText("\xdb");
  EXPECT_FALSE(page.session.paint(500).untilChange);
  EXPECT_TRUE(page.session.paint(700).changed.empty());
}

TEST(RasterSession, TheLinkCarriesTheAcceptedRepliesAsTyped) {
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

TEST(RasterSession, ALinkTypesBothRepliesAndGoesStraightToTheHeart) {
  ScriptedPage page;
  EXPECT_EQ(page.run("to=ROMEO&from=JULIET"), console::kExitNormal);
  EXPECT_EQ(page.firstCaptionAtFrame, "   ROMEO,WILL YOU BE MY VALENTINE?");
  EXPECT_EQ(page.replies, 0);  // never waited for a key
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
}

TEST(RasterSession, ALinkNameTooLongIsRefusedAndTheReaderAnswersFromThere) {
  ScriptedPage page;
  page.batches = {line("ROMEO"), line("EVE")};
  page.run("to=ABCDEFGHIJKLM&from=JULIET");
  // The link stops at its refusal: JULIET is never typed.
  EXPECT_EQ(page.firstCaptionAtFrame, "   ROMEO,WILL YOU BE MY VALENTINE?");
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=EVE");
}

TEST(RasterSession, ALinkWithOnlyTheSenderTypesItAtTheSecondQuestion) {
  ScriptedPage page;
  page.batches = {line("ROMEO")};
  page.run("from=JULIET");
  EXPECT_EQ(page.replies, 1);  // waited for the first reply only
  ASSERT_EQ(page.links.size(), 1u);
  EXPECT_EQ(page.links[0], "to=ROMEO&from=JULIET");
}

// What a screen reader hears over a card: the title and the question at
// the start, the refusal and the question again, the second question, the
// captions once, and never the typed echo, the heart or a colour change.
TEST(RasterSession, AScreenReaderHearsEachNewTextOnce) {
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
TEST(RasterSession, TheBeepQueuesTonesBehindEachOther) {
  ScriptedPage page;
  console::TextScreen screen(40);
  screen.attach(&page.session);
  screen.writeChars("\a");
  EXPECT_TRUE(page.tones.empty());
  page.audio = 10.0;
  screen.writeChars("A\a\aB");
  EXPECT_EQ(page.tones, (std::vector<console::raster::Tone>{{800, 10.0, 0.25}, {800, 10.25, 0.25}}));
  // Once they have sounded, the next starts at once.
  page.audio = 11.0;
  screen.writeChars("\a");
  ASSERT_EQ(page.tones.size(), 3u);
  EXPECT_EQ(page.tones[2], (console::raster::Tone{800, 11.0, 0.25}));
  EXPECT_EQ(trimmedRow(screen, 1), "AB");
}

// A tap is the space bar while the program polls between frames, and
// nothing while it waits for a key.
class TappingPage final : public console::raster::Host {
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

TEST(RasterSession, ATapEndsTheCaptionsButTypesNoReply) {
  TappingPage page;
  EXPECT_EQ(console::startProgram({}, &page.session, card::program()), console::kExitNormal);
  // The tap at the question typed nothing: the replies came out whole, and
  // the first tap in the caption loop ended it.
  EXPECT_EQ(page.tapsTaken, (std::vector<bool>{false, true}));
  EXPECT_FALSE(page.session.tap());
}

// A fresh start while the program waits: it ends at once, and the host is
// not told of an end.
TEST(RasterSession, AnAbandonedProgramEndsQuietlyAtItsNextLook) {
  struct Abandoning final : console::raster::Host {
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

TEST(RasterSession, KeysAfterTheEndAreIgnored) {
  ScriptedPage page;
  page.run("to=A&from=B");
  page.session.type(typed("X"));
  EXPECT_FALSE(page.session.running());
}

TEST(RasterSession, AReportClearedByTheModeChangeIsShownAgain) {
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
