// The PC keyboard's rules: which keystroke a key gives, alone and with
// Shift, Ctrl or Alt. Every platform maps its own input (a terminal's
// escape sequences, a browser's key events) onto these, and keeps no table
// of its own, so a key means the same wherever it was typed.
//
// A key the PC has no keystroke for is kNoPcKey, both codes 0: the line
// editor ignores it, and it ends the caption loop like any key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "console/keyboard.h"

namespace console::pc {

constexpr KeyStroke extended(std::uint8_t scanCode) { return KeyStroke{0, scanCode}; }
// A keystroke that types a character; plain keystrokes carry scan code 0,
// since only the character code matters for them.
constexpr KeyStroke character(std::uint8_t code) { return KeyStroke{code, 0}; }

inline constexpr KeyStroke kNoPcKey{0, 0};
inline constexpr KeyStroke kEnter = character(13);
inline constexpr KeyStroke kEsc = character(27);
inline constexpr KeyStroke kBackspace = character(8);
inline constexpr KeyStroke kTab = character(9);
inline constexpr KeyStroke kLeft = extended(scan::kLeft);
// Ctrl-@ (Ctrl-Space, Ctrl-2): the PC reports it as extended key 3.
inline constexpr KeyStroke kCtrlAt = extended(3);

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// What a key gives alone and with each modifier. Alt counts before Ctrl and
// Ctrl before Shift, as the PC's own tables rank them.
struct PcCodes {
  KeyStroke plain, shift, ctrl, alt;

  constexpr KeyStroke with(Modifiers held) const {
    if (held.alt) return alt;
    if (held.ctrl) return ctrl;
    if (held.shift) return shift;
    return plain;
  }
};

// The keys that are not a character of their own.
enum class Key : std::uint8_t {
  kEnter,
  kEscape,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kCentre,  // keypad 5 without Num Lock
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kKeypadEnter,
  kKeypadSlash,
  kKeypadStar,
  kKeypadMinus,
  kKeypadPlus,
};

const PcCodes& codesOf(Key key);
inline KeyStroke keyStroke(Key key, Modifiers held = {}) { return codesOf(key).with(held); }

// F1-F12 by number; none beyond, since F13 and up have no PC code.
std::optional<Key> functionKey(int number);

// A keypad key that types `c` (a digit, '.', ',' or '='): the character
// alone or with Shift, no PC code with Ctrl or Alt.
PcCodes keypadCharacter(char c);

// Alt with the key that types `c`, unshifted or shifted, on a US layout:
// letters by their scan codes, Alt-1 ... Alt-0 as 120-129, Alt-minus 130,
// Alt-equals 131, and so on. Alt-Space is extended too, so that no Alt
// combination ever types into a reply. Anything else is kNoPcKey: the PC
// has no Alt code for a character beyond ASCII.
KeyStroke altWith(char32_t c);

// What the key that types `c` types with Shift on a US layout (a letter's
// capital, ! for 1, ...); `c` itself when the key is not known.
char32_t shiftedOnUsLayout(char32_t c);

// Ctrl with the key that types `c`: a letter gives 1-26, [ \ ] ^ _ give
// 27-31 (also 6 and -, the keys of ^ and _), @, 2 and Space give Ctrl-@.
// None for the keys the PC gives no Ctrl code.
std::optional<KeyStroke> ctrlWith(char32_t c);

// A character typed on a keyboard: printable ASCII as itself, anything
// else through code page 437. A character whose code page 437 position is
// a control code (1-31, 127: ♪ is 13, ← 27, ◘ 8) is never that control
// code, or a typed ♪ would be Enter: like a character with no code page
// 437 form at all, it is kNoPcKey.
KeyStroke typedCharacter(char32_t c);

// A keystroke's name, for tests and diagnostics: "a", "Space", "Enter",
// "C-c", "A-x", "S-Tab", "C-Left", "A-F11", "KP-/", a code page 437
// character as its glyph ("é"), and "none" for kNoPcKey. Modifiers are
// named in the PC's order, one at most, since a keystroke holds one. Where
// keys share a keystroke the most common one names it: 13 is "Enter", not
// "C-m"; 10 is "C-j", which Ctrl-Enter gives too. A code nothing gives is
// named by its numbers ("#0/200").
std::string keyName(KeyStroke key);

// UTF-8, one byte at a time.
class Utf8Decoder {
 public:
  enum class Step : std::uint8_t {
    kMore,       // a character has begun; more bytes are due
    kCharacter,  // character() is complete
    kMalformed,  // the byte ends a sequence that is no character
    kCutShort,   // the pending character was cut short by this byte, which
                 // is not taken: feed it again
  };

  Step feed(unsigned char byte);
  char32_t character() const { return codePoint_; }
  bool pending() const { return left_ > 0; }
  void reset() { left_ = 0; }

 private:
  char32_t codePoint_ = 0;
  int length_ = 0;
  int left_ = 0;
};

// UTF-8 text as code points; what is malformed is skipped.
std::u32string decodeUtf8(std::string_view bytes);

}  // namespace console::pc
