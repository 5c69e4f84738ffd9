// Turns terminal input bytes into PC keystrokes. Time is an input: the
// caller says when bytes arrived and when it next looked, so the lone-Esc
// rule is decided without a clock.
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

namespace console::terminal {

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  // An Esc with nothing after it for this long is the Esc key itself.
  static constexpr Millis kEscapeTimeout{50};

  // Decodes `bytes` that arrived at `now`, appending complete keystrokes.
  void feed(std::string_view bytes, Millis now, std::vector<KeyStroke>& out);
  // Nothing more has arrived by `now`: a pending sequence whose time is up is
  // settled (a lone Esc becomes the Esc key).
  void expire(Millis now, std::vector<KeyStroke>& out);
  // When expire should be called, if anything is pending.
  std::optional<Millis> deadline() const;
  // Input ended: whatever is pending is settled now.
  void finish(std::vector<KeyStroke>& out);

  // How many "all shown" status reports (CSI 0 n, the terminal's answer to
  // CSI 5 n) arrived since the last call. They are no keys.
  int takeStatusReports() { return std::exchange(statusReports_, 0); }

 private:
  enum class State : std::uint8_t {
    kGround,
    kEscape,     // ESC seen
    kCsi,        // ESC [ seen, collecting parameters and intermediates
    kConsoleFn,  // ESC [ [ seen: the Linux console's F1-F5
    kSs3,        // ESC O seen, collecting parameters
    kMouse,      // ESC [ M seen: three raw report bytes follow
    kUtf8,       // a UTF-8 lead byte seen, continuation bytes expected
  };

  void decode(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void ground(unsigned char byte, Millis now, std::vector<KeyStroke>& out);
  void collect(unsigned char byte);
  void finishSequence(char introducer, unsigned char final, std::vector<KeyStroke>& out);
  void settle(std::vector<KeyStroke>& out);
  void reset();

  State state_ = State::kGround;
  // Parameter and intermediate bytes of the pending CSI or SS3, up to a cap.
  std::string sequence_;
  std::size_t sequenceLength_ = 0;
  int mouseBytesLeft_ = 0;
  char32_t codePoint_ = 0;
  int utf8Left_ = 0;
  int utf8Length_ = 0;
  // When the last byte of the pending sequence arrived.
  Millis lastArrival_{0};
  // When a CR was last decoded, so that the LF of a CR LF pair is dropped.
  std::optional<Millis> carriageReturnAt_;
  int statusReports_ = 0;
};

}  // namespace console::terminal
