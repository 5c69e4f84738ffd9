// How terminals spell the PC's keys, as data: each row is a sequence as a
// terminal sends it, with `_` where the modifier parameter goes, and the
// PC key it is. Which keystroke a key gives with which modifiers is the
// PC's rule (console/pc_keys.h), applied the same way to every row.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "console/keyboard.h"
#include "console/pc_keys.h"

namespace console::terminal {

// Modifier bits as xterm and kitty count them: a key's modifier parameter
// is 1 + the bits.
inline constexpr int kShiftBit = 1;
inline constexpr int kAltBit = 2;
inline constexpr int kCtrlBit = 4;
inline constexpr int kMetaBit = 8;
inline constexpr int kCapsLockBit = 64;
inline constexpr int kNumLockBit = 128;

// The bits of a modifier parameter: absent, 0 and 1 are none. Num Lock is
// no modifier and is dropped; Caps Lock is kept for the keys it shifts.
constexpr int modifierBits(int parameter) { return parameter > 1 ? (parameter - 1) & ~kNumLockBit : 0; }

// The one rule from bits to the PC's modifiers: Meta is Alt.
constexpr pc::Modifiers modifiersOf(int bits) {
  return {.shift = (bits & kShiftBit) != 0, .ctrl = (bits & kCtrlBit) != 0, .alt = (bits & (kAltBit | kMetaBit)) != 0};
}

// A key sequence with its modifier taken out, as the table looks it up.
struct KeyForm {
  char introducer;      // '[' CSI, 'O' SS3, 'L' the Linux console's ESC [ [
  int number;           // CSI n ~: the key's number; 0 for the other finals
  unsigned char final;  // rxvt's ^ @ $ are folded into ~ before the look-up
  friend constexpr bool operator==(KeyForm, KeyForm) = default;
};

// A row of the table. A template reads as the sequence itself:
// - "\x1b[3;_~": CSI 3 ~, and with a modifier CSI 3 ; m ~;
// - "\x1b[1;_A": CSI A, and with a modifier CSI 1 ; m A or CSI m A (older
//   xterm); the same for SS3, "\x1bO1;_P";
// - "\x1b[[A": exactly that, no modifier.
struct KeyTemplate {
  std::string_view spelling;
  KeyForm form;
  bool modifiable;  // the template has a slot for a modifier
  pc::Key key;
  int held = 0;      // modifier bits the sequence holds itself (rxvt's shifted arrows)
  char keypad = 0;   // a keypad key that types this character, instead of `key`

  pc::PcCodes codes() const { return keypad != 0 ? pc::keypadCharacter(keypad) : pc::codesOf(key); }
};

std::span<const KeyTemplate> keyTemplates();

// The keystroke of `form` with the modifier `bits` held; kNoPcKey when no
// row spells it, or when a modifier came with a template that has no slot
// for one.
KeyStroke keyOfSequence(KeyForm form, int bits, bool modifierGiven);

// A key of kitty's keyboard protocol that has no character (its code is in
// Unicode's private use area), with `held`: none for the lock and modifier
// keys alone, which give no keystroke on the PC either.
std::optional<KeyStroke> kittyFunctionalKey(int code, pc::Modifiers held);

}  // namespace console::terminal
