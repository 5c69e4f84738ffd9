// Browser input as PC keystrokes, by the same rules the terminal layer
// uses (console/pc_keys.h): key events by their `key` and `code` names, and
// text (a paste, an on-screen keyboard) character by character.
#pragma once

#include <optional>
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

// Typed or pasted text as keystrokes: CR, LF and CR LF are one Enter each,
// tab is Tab, other control characters are dropped, and every character is
// typed as a keyboard types it.
std::vector<KeyStroke> keyStrokesOfText(std::string_view utf8);

}  // namespace console::web
