#include "console/terminal/terminal_questions.h"

#include <string_view>

#include "console/cp437.h"

namespace console::terminal {
namespace {

// After a frame the terminal is asked to report once it has shown it; the
// answers pace the frames (see AnswerProtocol).
constexpr std::string_view kStatusRequest = "\x1b[5n";  // device status report
constexpr std::string_view kCursorRequest = "\x1b[6n";  // cursor position report
constexpr std::string_view kKeyboardFlagsRequest = "\x1b[?u";    // kitty keyboard protocol flags
constexpr std::string_view kSyncModeRequest = "\x1b[?2026$p";    // DECRQM: synchronized output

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

void TerminalQuestions::askFeatures(std::string& out, Millis at) {
  out += kKeyboardFlagsRequest;
  protocol_.asked(Request::kKeyboardFlags, at);
  out += kSyncModeRequest;
  protocol_.asked(Request::kSyncMode, at);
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
  if (const auto flags = decoder.takeKeyboardFlags()) keyboardProtocol_ = true;
  // Set, or set for good: the terminal has it. Reset or unknown leaves it
  // to what the terminal's name says.
  if (const auto mode = decoder.takeSyncModeReport(); mode && (*mode == 1 || *mode == 2)) {
    writer.setSynchronizedOutput(true);
  }
  for (int n = decoder.takeStatusReports(); n > 0; --n) protocol_.answered(Request::kStatus, at);
  // A cursor report answers the oldest cursor question, and says, as a
  // status report does, that what came before it has been shown.
  while (const auto report = decoder.takeCursorReport()) {
    protocol_.answered(Request::kCursor, at);
    if (cursorQuestions_.empty()) continue;  // one forgotten at a stop
    const CursorQuestion question = cursorQuestions_.front();
    cursorQuestions_.erase(cursorQuestions_.begin());
    if (question == CursorQuestion::kPosition) {
      startCursor_ = *report;
    } else if (question == CursorQuestion::kGlyphWidth) {
      // However late: a narrow answer lets later frames write in runs.
      probing_ = false;
      // One column on from where the glyph was written: at the top-left on
      // the alternate screen, at the cursor on the shell's screen.
      const CursorReport from = startCursor_.value_or(CursorReport{1, 1});
      glyphsNarrow_ = report->row == from.row && report->column == from.column + 1;
      writer.setGlyphsNarrow(*glyphsNarrow_);
    }
  }
  dropUnansweredCursorQuestions();
}

void TerminalQuestions::dropUnansweredCursorQuestions() {
  // The questions still owed are the newest: an answer settles everything
  // asked before it.
  const auto owed = static_cast<std::size_t>(protocol_.awaited().owed(Request::kCursor));
  while (cursorQuestions_.size() > owed) {
    if (cursorQuestions_.front() == CursorQuestion::kGlyphWidth) probing_ = false;
    cursorQuestions_.erase(cursorQuestions_.begin());
  }
}

void TerminalQuestions::forget(Millis at) {
  protocol_.forget(at);
  cursorQuestions_.clear();
  probing_ = false;
}

}  // namespace console::terminal
