// Turns terminal input bytes into PC keystrokes. Time is an input: the
// caller says when bytes arrived and when it next looked, so the lone-Esc
// rule is decided without a clock.
//
// Every key a person presses becomes exactly one keystroke: the one a PC
// keyboard gives for it (console/pc_keys.h), or, for a key the PC has no
// code for, kNoPcKey.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keyboard.h"
#include "console/pc_keys.h"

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
  // An Esc with nothing after it for this long is the Esc key itself.
  static constexpr Millis kEscapeTimeout{50};
  // A string the terminal sends (a colour report, say) is given up after a
  // pause this long; it arrives in one burst, but may be split on its way.
  static constexpr Millis kStringPatience{500};
  // While an answer is due, a started control sequence (ESC [ ...) waits
  // this long for its end: an answer split by a pause on the link is still
  // an answer, not keys typed into the reply.
  static constexpr Millis kAnswerTimeout{500};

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

  // How many "all shown" status reports (CSI 0 n, the terminal's answer to
  // CSI 5 n) arrived since the last call. They are no keys.
  int takeStatusReports() { return std::exchange(statusReports_, 0); }
  // The terminal layer has sent one CSI 5 n; or it expects no more answers
  // to those it sent.
  void expectStatusReport() { ++statusReportsDue_; }
  void giveUpStatusReports() { statusReportsDue_ = 0; }

  // The terminal layer has sent one CSI 6 n. While a request is unanswered
  // a CSI row ; column R is its answer; otherwise CSI 1 ; m R is a key (F3
  // with modifiers: CSI 1;2 R is Shift-F3), and any other position a report
  // that came late.
  void expectCursorReport() { ++cursorReportsDue_; }
  // No more answers are expected to the requests sent: the terminal does not
  // answer them.
  void giveUpCursorReports() { cursorReportsDue_ = 0; }
  // The oldest cursor report received and not yet taken.
  std::optional<CursorReport> takeCursorReport();

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,     // ESC seen
    kEscEsc,     // ESC ESC seen: Alt with Esc, or Alt with a sequence
    kCsi,        // ESC [ seen, collecting parameters and intermediates
    kConsoleFn,  // ESC [ [ seen: the Linux console's F1-F5
    kSs3,        // ESC O seen, collecting parameters
    kMouse,      // ESC [ M seen: three raw report bytes follow
    kUtf8,       // a UTF-8 lead byte seen, continuation bytes expected
    kStringIntroducer,  // ESC ] (OSC), ESC P (DCS), ESC _, ESC ^ or ESC X seen
    kString,     // inside such a string, up to BEL or ST
    kStringEsc,  // ESC inside a string: ST if a backslash follows
  };

  void decode(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void ground(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void altWith(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void collect(unsigned char byte);
  void finishSequence(char introducer, unsigned char final, std::vector<KeyStroke>& out);
  void finishUtf8(std::vector<KeyStroke>& out);
  void string(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  // Gives up a pending sequence: it is settled as far as it can be (a lone
  // ESC is the Esc key, ESC [ alone is Alt-[), or dropped when it is broken.
  void settle(std::vector<KeyStroke>& out);
  void reset();

  State state_ = State::kGround;
  // ESC came before the pending sequence or character: Alt is held.
  bool alt_ = false;
  bool inputIsTerminal_ = false;
  // Parameter and intermediate bytes of the pending CSI or SS3, up to a cap.
  std::string sequence_;
  std::size_t sequenceLength_ = 0;
  int mouseBytesLeft_ = 0;
  char stringIntroducer_ = 0;
  int stringLength_ = 0;
  pc::Utf8Decoder utf8_;
  // When the last byte of the pending sequence arrived.
  Millis lastArrival_{0};
  // When a CR was last decoded, so that the LF of a CR LF pair is dropped.
  std::optional<Millis> carriageReturnAt_;
  int statusReports_ = 0;
  int statusReportsDue_ = 0;
  int cursorReportsDue_ = 0;
  // Oldest first; rarely more than one, so a vector (which, unlike a deque,
  // allocates nothing until used) will do.
  std::vector<CursorReport> cursorReports_;
};

}  // namespace console::terminal
