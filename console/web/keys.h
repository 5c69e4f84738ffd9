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
// event: modifier keys alone, dead keys and composition, and the browser's
// own shortcuts. Those are anything with the system key (Meta), F5 and F11
// with any modifier, Tab and Shift-Tab (the focus moves on), and with Ctrl: the letters F G L N R T V W (find,
// the address bar, windows, reload, tabs, paste), plus, minus, 0-9 (zoom,
// tabs), Tab, PageUp and PageDown (tabs). Decided from the event alone, at
// once, so that the page knows whether to keep the key from the browser.
std::optional<KeyStroke> keyStrokeOf(const KeyEvent& event);

// Typed or pasted text as keystrokes: CR, LF and CR LF are one Enter each,
// tab is Tab, other control characters are dropped, and every character is
// typed as a keyboard types it.
std::vector<KeyStroke> keyStrokesOfText(std::string_view utf8);

}  // namespace console::web
