// What the terminal is asked and what its answers say: the requests that
// pace the frames (AnswerProtocol), where the cursor is at the start, and
// how wide the terminal draws the card's ambiguous glyphs. Each cursor
// position request is remembered with the question it asks, as their
// answers look alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/answer_protocol.h"
#include "console/terminal/key_decoder.h"
#include "console/terminal/screen_writer.h"

namespace console::terminal {

// What a cursor position request asks: where the cursor is, how wide a
// glyph is drawn, or only that a frame was shown.
enum class CursorQuestion : std::uint8_t { kPosition, kGlyphWidth, kFrameShown };

class TerminalQuestions {
 public:
  using Millis = std::chrono::milliseconds;
  // The first frame waits this long at most for the glyph-width answer, so
  // that a terminal that answers gets no needless moves from the start.
  static constexpr Millis kProbePatience{100};

  explicit TerminalQuestions(bool canAsk = false) : protocol_(canAsk) {}

  AnswerProtocol& protocol() { return protocol_; }
  const AnswerProtocol& protocol() const { return protocol_; }

  // The request into `out`; its answer is awaited from now on.
  void ask(Request kind, CursorQuestion question, std::string& out, Millis at);
  // Whether the terminal has the kitty keyboard protocol and synchronized
  // output, asked just ahead of the take-over's cursor request, so that no
  // terminal waits longer: one that answers that first has neither.
  void askFeatures(std::string& out, Millis at);
  // Writes the probe glyph and asks where the cursor went: at the top-left
  // (the alternate screen, whose first frame wipes it out), or with
  // `atCursor` where the cursor is, the cell put back after.
  void probeGlyphWidth(bool atCursor, std::string& out, Millis at);
  // The answers the decoder has found: pacing, the start cursor, the glyph
  // width and synchronized output (which the writer is told), the keyboard
  // protocol.
  void takeAnswers(KeyDecoder& decoder, ScreenWriter& writer, Millis at);
  // Requests given up on, as a stop leaves every one.
  void forget(Millis at);

  // The glyph width is asked, and a frame still waits for it at `at`.
  bool probeHoldsFrame(Millis at) const { return probing_ && at - probedAt_ < kProbePatience; }
  Millis probeGivenUpAt() const { return probedAt_ + kProbePatience; }
  const std::optional<CursorReport>& startCursor() const { return startCursor_; }
  std::optional<bool> glyphsNarrow() const { return glyphsNarrow_; }
  // The terminal said it has the kitty keyboard protocol.
  bool keyboardProtocol() const { return keyboardProtocol_; }

 private:
  // Cursor questions whose requests an answer asked later showed to be
  // unanswered.
  void dropUnansweredCursorQuestions();

  AnswerProtocol protocol_;
  // What each cursor position request sent asked, oldest first.
  std::vector<CursorQuestion> cursorQuestions_;
  std::optional<CursorReport> startCursor_;
  std::optional<bool> glyphsNarrow_;
  bool keyboardProtocol_ = false;
  bool probing_ = false;  // the glyph width is asked and not yet known
  Millis probedAt_{0};
};

}  // namespace console::terminal
