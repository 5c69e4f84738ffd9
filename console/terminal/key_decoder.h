// Turns terminal input bytes into PC keystrokes. Time is an input: the
// caller says when bytes arrived and when it next looked, so the lone-Esc
// rule is decided without a clock.
//
// Every key a person presses becomes exactly one keystroke: the one a PC
// keyboard gives for it (console/pc_keys.h), or, for a key the PC has no
// code for, kNoPcKey. KeyTokenizer cuts the bytes, the key table
// (key_table.h) spells the keys, and the answers the terminal owes are
// counted by AnswerProtocol (AwaitedAnswers): this class says what each
// token is.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/pc_keys.h"
#include "console/terminal/answer_protocol.h"
#include "console/terminal/key_tokenizer.h"

namespace console::terminal {

using pc::kNoPcKey;

// The terminal's answer to CSI 6 n, 1-based.
struct CursorReport {
  int row = 0;
  int column = 0;
  friend constexpr bool operator==(CursorReport, CursorReport) = default;
};

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  static constexpr Millis kEscapeTimeout = KeyTokenizer::kEscapeTimeout;
  static constexpr Millis kStringPatience = KeyTokenizer::kStringPatience;
  static constexpr Millis kAnswerTimeout = KeyTokenizer::kAnswerTimeout;

  // Decodes `bytes` that arrived at `now`, appending complete keystrokes.
  void feed(std::string_view bytes, Millis now, std::vector<KeyStroke>& out);
  // Nothing more has arrived by `now`: a pending sequence whose time is up is
  // settled (a lone Esc becomes the Esc key).
  void expire(Millis now, std::vector<KeyStroke>& out);
  // When expire should be called, if anything is pending.
  std::optional<Millis> deadline() const;
  // Input ended: whatever is pending is settled now.
  void finish(std::vector<KeyStroke>& out);

  // Whether the bytes come from a terminal. From a terminal byte 10 is the
  // Ctrl-J key (code 10); from a pipe (the default) it ends a line, and the
  // LF of a CR LF pair is part of the same Enter.
  void setInputIsTerminal(bool terminal) { inputIsTerminal_ = terminal; }

  // Which answers are due: while a cursor report is awaited, CSI row ;
  // column R is its answer; otherwise CSI 1 ; m R is a key (F3 with
  // modifiers: CSI 1;2 R is Shift-F3), and any other position a report that
  // came late. Without it no answer is due. It must outlive the decoder.
  void setAwaitedAnswers(AwaitedAnswers* awaited) { awaited_ = awaited; }

  // How many "all shown" status reports (CSI 0 n, the terminal's answer to
  // CSI 5 n) arrived since the last call. They are no keys.
  int takeStatusReports() { return std::exchange(statusReports_, 0); }
  // The oldest cursor report received and not yet taken.
  std::optional<CursorReport> takeCursorReport();
  // The keyboard protocol's flags (CSI ? flags u), when the terminal said
  // them while they were asked; a terminal that answered what was asked
  // after them first has no such protocol, and nothing is kept.
  std::optional<int> takeKeyboardFlags() { return std::exchange(keyboardFlags_, std::nullopt); }
  // The synchronized-output mode's state as DECRPM says it (CSI ? 2026 ; Ps
  // $ y: 0 unknown, 1 set, 2 reset, 3 always set, 4 always reset), on the
  // same terms.
  std::optional<int> takeSyncModeReport() { return std::exchange(syncModeReport_, std::nullopt); }

 private:
  void decode(const KeyToken& token, Millis now, std::vector<KeyStroke>& out);
  void decodeByte(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void decodeAltByte(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  // A CSI, SS3 or console sequence: a key, an answer, or nothing.
  void decodeSequence(const KeyToken& token, std::vector<KeyStroke>& out);
  // An answer with a private marker (the keyboard flags, a mode's state):
  // whether the token was one.
  bool decodePrivateAnswer(const KeyToken& token);
  // An answer of this kind came: whether it was owed (always, when nothing
  // is counted).
  bool answerArrived(Request kind) { return awaited_ == nullptr || awaited_->arrived(kind); }
  // Settles what the tokenizer holds and decodes it.
  void settle(std::vector<KeyStroke>& out);
  bool answerDue() const { return awaited_ != nullptr && awaited_->any(); }

  KeyTokenizer tokenizer_;
  KeyTokens tokens_;
  AwaitedAnswers* awaited_ = nullptr;
  bool inputIsTerminal_ = false;
  // When the token before was a CR, so that the LF of a CR LF pair is
  // dropped.
  std::optional<Millis> carriageReturnAt_;
  int statusReports_ = 0;
  // Oldest first; rarely more than one, so a vector (which, unlike a deque,
  // allocates nothing until used) will do.
  std::vector<CursorReport> cursorReports_;
  std::optional<int> keyboardFlags_;
  std::optional<int> syncModeReport_;
};

}  // namespace console::terminal
