// Browser input as PC keystrokes, the same ones the terminal layer makes of
// a terminal's bytes: key events by their `key` and `code` names, and text
// (a paste, an on-screen keyboard) character by character.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"

namespace console::web {

// The parts of a KeyboardEvent that decide the keystroke.
struct KeyEvent {
  std::string_view key;   // "a", "Enter", "ArrowLeft", "F5", "Unidentified", ...
  std::string_view code;  // the physical key: "KeyA", "Digit1", ...
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool meta = false;
};

// The keystroke of a key event, or none when the browser should keep the
// event: modifier keys alone, dead keys and composition, anything with the
// system key (Meta), and Ctrl-V, which pastes.
std::optional<KeyStroke> keyStrokeOf(const KeyEvent& event);

// UTF-8 as code points; malformed bytes are skipped.
std::u32string decodeUtf8(std::string_view bytes);

// Typed or pasted text as keystrokes: CR, LF and CR LF are one Enter each,
// tab is 9, other control characters are dropped, and every character goes
// through code page 437; one with no form there is the keystroke (0, 0).
std::vector<KeyStroke> keyStrokesOfText(std::string_view utf8);

}  // namespace console::web
