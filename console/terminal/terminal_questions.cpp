#include "console/terminal/terminal_questions.h"

#include <string_view>

#include "console/cp437.h"

namespace console::terminal {
namespace {

// After a frame the terminal is asked to report once it has shown it; the
// answers pace the frames (see AnswerProtocol).
constexpr std::string_view kStatusRequest = "\x1b[5n";  // device status report
constexpr std::string_view kCursorRequest = "\x1b[6n";  // cursor position report

// The card's glyphs whose width Unicode leaves to the terminal (♥ ▓ ┼ █)
// are all of one class, which terminals draw alike. The heart stands for
// them: it is also the one a terminal may draw two columns wide as an
// emoji, which keeps the moves. The cursor position after it says.
constexpr std::uint8_t kProbeCode = 3;

}  // namespace

void TerminalQuestions::ask(Request kind, CursorQuestion question, std::string& out, Millis at) {
  if (kind == Request::kStatus) {
    out += kStatusRequest;
  } else {
    out += kCursorRequest;
    cursorQuestions_.push_back(question);
  }
  protocol_.asked(kind, at);
}

void TerminalQuestions::probeGlyphWidth(bool atCursor, std::string& out, Millis at) {
  out += atCursor ? "\x1b" "7" : "\x1b[H";  // save cursor, or cursor home
  out += glyphUtf8(kProbeCode);
  ask(Request::kCursor, CursorQuestion::kGlyphWidth, out, at);
  if (atCursor) out += "\x1b" "8" "\x1b[X";  // restore cursor, erase the glyph
  probing_ = true;
  probedAt_ = at;
}

void TerminalQuestions::takeAnswers(KeyDecoder& decoder, ScreenWriter& writer, Millis at) {
  for (int n = decoder.takeStatusReports(); n > 0; --n) protocol_.answered(Request::kStatus, at);
  // A cursor report answers the oldest cursor question, and says, as a
  // status report does, that what came before it has been shown.
  while (const auto report = decoder.takeCursorReport()) {
    protocol_.answered(Request::kCursor, at);
    if (cursorQuestions_.empty()) continue;  // one given up before
    const CursorQuestion question = cursorQuestions_.front();
    cursorQuestions_.erase(cursorQuestions_.begin());
    if (question == CursorQuestion::kPosition) {
      startCursor_ = *report;
    } else if (question == CursorQuestion::kGlyphWidth && probing_) {
      probing_ = false;
      // One column on from where the glyph was written: at the top-left on
      // the alternate screen, at the cursor on the shell's screen.
      const CursorReport from = startCursor_.value_or(CursorReport{1, 1});
      glyphsNarrow_ = report->row == from.row && report->column == from.column + 1;
      writer.setGlyphsNarrow(*glyphsNarrow_);
    }
  }
  giveUpLateAnswers(at);
}

void TerminalQuestions::giveUpLateAnswers(Millis at) {
  // Requests given up on: the same bytes are keys again (CSI 1;2 R is
  // Shift-F3), and an answer split by a pause no longer holds a key back.
  protocol_.giveUpUnexpected(at);
  if (!protocol_.expects(Request::kCursor, at)) giveUpCursorQuestions();
}

void TerminalQuestions::giveUpCursorQuestions() {
  cursorQuestions_.clear();
  probing_ = false;
}

void TerminalQuestions::forget(Millis at) {
  protocol_.forget(at);
  cursorQuestions_.clear();
  probing_ = false;
}

}  // namespace console::terminal
