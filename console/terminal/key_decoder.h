// Turns terminal input bytes into PC keystrokes. Time is an input: the
// caller says when bytes arrived and when it next looked, so the lone-Esc
// rule is decided without a clock.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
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

 private:
  // ... see key_decoder.cpp
};

}  // namespace console::terminal
