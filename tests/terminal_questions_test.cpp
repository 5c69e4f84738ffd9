// What the terminal's answers to cursor position requests say, each taken
// as the answer to the question its request asked, oldest first.
#include "console/terminal/terminal_questions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using console::KeyStroke;
using console::terminal::CursorQuestion;
using console::terminal::CursorReport;
using console::terminal::KeyDecoder;
using console::terminal::Request;
using console::terminal::ScreenWriter;
using console::terminal::TerminalProfile;
using console::terminal::TerminalQuestions;
using Millis = std::chrono::milliseconds;

// The questions with a decoder wired to their awaited answers, as the
// terminal has them.
struct Asking {
  Asking() {
    decoder.setInputIsTerminal(true);
    decoder.setAwaitedAnswers(&questions.protocol().awaited());
  }
  TerminalQuestions questions{true};
  KeyDecoder decoder;
  ScreenWriter writer{TerminalProfile{}};
  std::string out;
};

TEST(TerminalQuestions, EachCursorReportAnswersItsOwnQuestion) {
  const struct {
    const char* name;
    bool onShellScreen;  // the position asked first, the glyph probed at the cursor
    std::string answers;
    std::optional<CursorReport> start;
    std::optional<bool> narrow;
  } cases[] = {
      {"alternate screen, narrow heart", false, "\x1b[1;2R", std::nullopt, true},
      {"alternate screen, wide heart", false, "\x1b[1;3R", std::nullopt, false},
      {"shell screen, narrow heart", true, "\x1b[5;10R\x1b[5;11R", CursorReport{5, 10}, true},
      {"shell screen, wide heart", true, "\x1b[5;10R\x1b[5;12R", CursorReport{5, 10}, false},
      {"shell screen at the top-left", true, "\x1b[1;1R\x1b[1;2R", CursorReport{1, 1}, true},
      // The probe counts from where the position answer said.
      {"shell screen, heart one row down", true, "\x1b[5;10R\x1b[6;1R", CursorReport{5, 10}, false},
      {"shell screen, the probe not answered yet", true, "\x1b[5;10R", CursorReport{5, 10}, std::nullopt},
  };
  for (const auto& c : cases) {
    Asking asking;
    auto& [questions, decoder, writer, out] = asking;
    const Millis at{1000};
    if (c.onShellScreen) questions.ask(Request::kCursor, CursorQuestion::kPosition, out, at);
    questions.probeGlyphWidth(c.onShellScreen, out, at);
    EXPECT_TRUE(questions.probeHoldsFrame(at)) << c.name;
    std::vector<KeyStroke> keys;
    decoder.feed(c.answers, at + Millis{5}, keys);
    questions.takeAnswers(decoder, writer, at + Millis{5});
    EXPECT_TRUE(keys.empty()) << c.name << ": an answer is no key";
    EXPECT_EQ(questions.startCursor(), c.start) << c.name;
    EXPECT_EQ(questions.glyphsNarrow(), c.narrow) << c.name;
    EXPECT_EQ(questions.probeHoldsFrame(at + Millis{5}), !c.narrow.has_value()) << c.name;
  }
}

// A stop forgets every question: an answer that comes after the stop is
// no answer to the probe, and the frames no longer wait for it.
TEST(TerminalQuestions, AfterAStopNoAnswerIsTakenForAnOldQuestion) {
  Asking asking;
  auto& [questions, decoder, writer, out] = asking;
  const Millis at{1000};
  questions.probeGlyphWidth(false, out, at);
  questions.forget(at + Millis{1});
  EXPECT_FALSE(questions.probeHoldsFrame(at + Millis{1}));
  std::vector<KeyStroke> keys;
  decoder.feed("\x1b[1;2R", at + Millis{2}, keys);
  questions.takeAnswers(decoder, writer, at + Millis{2});
  EXPECT_EQ(questions.glyphsNarrow(), std::nullopt);
  EXPECT_FALSE(keys.empty()) << "with nothing asked, the bytes are a key (Shift-F3)";
}

}  // namespace
