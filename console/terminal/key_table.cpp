#include "console/terminal/key_table.h"

#include <iterator>

namespace console::terminal {
namespace {

using pc::Key;

// Reads a template (see KeyTemplate); one that does not parse stops the
// build, since the table is made at compile time.
constexpr KeyTemplate row(std::string_view spelling, Key key, int held = 0, char keypad = 0) {
  if (spelling.size() < 3 || spelling[0] != '\x1b' || (spelling[1] != '[' && spelling[1] != 'O')) {
    throw "a key template starts with ESC [ or ESC O";
  }
  char introducer = spelling[1];
  std::size_t at = 2;
  if (introducer == '[' && spelling[2] == '[') {
    introducer = 'L';
    at = 3;
  }
  int number = 0;
  for (; at < spelling.size() && spelling[at] >= '0' && spelling[at] <= '9'; ++at) {
    number = number * 10 + (spelling[at] - '0');
  }
  const bool modifiable = spelling.substr(at, 2) == ";_";
  if (modifiable) at += 2;
  if (at + 1 != spelling.size()) throw "a key template ends in one final byte";
  const auto final = static_cast<unsigned char>(spelling[at]);
  if (final != '~') {
    // CSI 1 ; m A: the leading 1 only carries the modifier.
    if (number != (modifiable ? 1 : 0)) throw "a letter's template is CSI 1;_ X";
    number = 0;
  }
  if (modifiable == (introducer == 'L')) throw "the console's keys alone have no modifier slot";
  return {spelling, {introducer, number, final}, modifiable, key, held, keypad};
}

// The application keypad's keys that type a character.
constexpr KeyTemplate typing(std::string_view spelling, char c) { return row(spelling, Key::kEnter, 0, c); }

// clang-format off
constexpr KeyTemplate kKeys[] = {
  // Cursor keys, normal (CSI) and application (SS3) mode; xterm, tmux, Linux.
  row("\x1b[1;_A", Key::kUp),    row("\x1bO1;_A", Key::kUp),
  row("\x1b[1;_B", Key::kDown),  row("\x1bO1;_B", Key::kDown),
  row("\x1b[1;_C", Key::kRight), row("\x1bO1;_C", Key::kRight),
  row("\x1b[1;_D", Key::kLeft),  row("\x1bO1;_D", Key::kLeft),
  row("\x1b[1;_H", Key::kHome),  row("\x1bO1;_H", Key::kHome),
  row("\x1b[1;_F", Key::kEnd),   row("\x1bO1;_F", Key::kEnd),
  // Keypad 5: xterm (CSI E, SS3 E) and the Linux console (CSI G).
  row("\x1b[1;_E", Key::kCentre), row("\x1bO1;_E", Key::kCentre), row("\x1b[1;_G", Key::kCentre),
  // rxvt sends shifted cursor keys as CSI a-d and control ones as SS3 a-d.
  row("\x1b[1;_a", Key::kUp, kShiftBit),    row("\x1bO1;_a", Key::kUp, kCtrlBit),
  row("\x1b[1;_b", Key::kDown, kShiftBit),  row("\x1bO1;_b", Key::kDown, kCtrlBit),
  row("\x1b[1;_c", Key::kRight, kShiftBit), row("\x1bO1;_c", Key::kRight, kCtrlBit),
  row("\x1b[1;_d", Key::kLeft, kShiftBit),  row("\x1bO1;_d", Key::kLeft, kCtrlBit),
  // Editing keys, VT220 style.
  row("\x1b[1;_~", Key::kHome),   row("\x1b[7;_~", Key::kHome),
  row("\x1b[2;_~", Key::kInsert), row("\x1b[3;_~", Key::kDelete),
  row("\x1b[4;_~", Key::kEnd),    row("\x1b[8;_~", Key::kEnd),
  row("\x1b[5;_~", Key::kPageUp), row("\x1b[6;_~", Key::kPageDown),
  // Function keys: SS3 P-S and CSI P-S (xterm with modifiers) for F1-F4,
  // CSI 11~-24~ for F1-F12, the Linux console's ESC [ [ A-E for F1-F5.
  row("\x1bO1;_P", Key::kF1), row("\x1b[1;_P", Key::kF1),
  row("\x1bO1;_Q", Key::kF2), row("\x1b[1;_Q", Key::kF2),
  row("\x1bO1;_R", Key::kF3), row("\x1b[1;_R", Key::kF3),
  row("\x1bO1;_S", Key::kF4), row("\x1b[1;_S", Key::kF4),
  row("\x1b[11;_~", Key::kF1),  row("\x1b[12;_~", Key::kF2),
  row("\x1b[13;_~", Key::kF3),  row("\x1b[14;_~", Key::kF4),
  row("\x1b[15;_~", Key::kF5),  row("\x1b[17;_~", Key::kF6),
  row("\x1b[18;_~", Key::kF7),  row("\x1b[19;_~", Key::kF8),
  row("\x1b[20;_~", Key::kF9),  row("\x1b[21;_~", Key::kF10),
  row("\x1b[23;_~", Key::kF11), row("\x1b[24;_~", Key::kF12),
  row("\x1b[[A", Key::kF1), row("\x1b[[B", Key::kF2),
  row("\x1b[[C", Key::kF3), row("\x1b[[D", Key::kF4),
  row("\x1b[[E", Key::kF5),
  // Back-tab is Shift-Tab.
  row("\x1b[1;_Z", Key::kTab, kShiftBit),
  // The keypad in application mode.
  row("\x1bO1;_M", Key::kKeypadEnter),
  row("\x1bO1;_o", Key::kKeypadSlash), row("\x1bO1;_j", Key::kKeypadStar),
  row("\x1bO1;_m", Key::kKeypadMinus), row("\x1bO1;_k", Key::kKeypadPlus),
  typing("\x1bO1;_X", '='), typing("\x1bO1;_l", ','), typing("\x1bO1;_n", '.'),
  typing("\x1bO1;_p", '0'), typing("\x1bO1;_q", '1'), typing("\x1bO1;_r", '2'),
  typing("\x1bO1;_s", '3'), typing("\x1bO1;_t", '4'), typing("\x1bO1;_u", '5'),
  typing("\x1bO1;_v", '6'), typing("\x1bO1;_w", '7'), typing("\x1bO1;_x", '8'),
  typing("\x1bO1;_y", '9'),
};
// clang-format on

// kitty's codes for the keys that have no character, from `first` to
// `last`: a PC key, a keypad key that types a character, or no keystroke.
struct KittyKey {
  int first, last;
  Key key = Key::kEnter;
  char keypad = 0;
  bool none = false;
};

constexpr KittyKey none(int first, int last) { return {first, last, Key::kEnter, 0, true}; }
constexpr KittyKey key(int code, Key k) { return {code, code, k}; }
constexpr KittyKey pad(int code, char c) { return {code, code, Key::kEnter, c}; }

// clang-format off
constexpr KittyKey kKittyKeys[] = {
  // Caps, Scroll and Num Lock, Pause, and the modifier keys alone.
  none(57358, 57360), none(57362, 57362), none(57441, 57454),
  pad(57399, '0'), pad(57400, '1'), pad(57401, '2'), pad(57402, '3'), pad(57403, '4'),
  pad(57404, '5'), pad(57405, '6'), pad(57406, '7'), pad(57407, '8'), pad(57408, '9'),
  pad(57409, '.'),
  key(57410, Key::kKeypadSlash), key(57411, Key::kKeypadStar), key(57412, Key::kKeypadMinus),
  key(57413, Key::kKeypadPlus), key(57414, Key::kKeypadEnter),
  pad(57415, '='), pad(57416, ','),
  key(57417, Key::kLeft), key(57418, Key::kRight), key(57419, Key::kUp), key(57420, Key::kDown),
  key(57421, Key::kPageUp), key(57422, Key::kPageDown), key(57423, Key::kHome), key(57424, Key::kEnd),
  key(57425, Key::kInsert), key(57426, Key::kDelete), key(57427, Key::kCentre),
};
// clang-format on

}  // namespace

std::span<const KeyTemplate> keyTemplates() { return kKeys; }

KeyStroke keyOfSequence(KeyForm form, int bits, bool modifierGiven) {
  for (const KeyTemplate& entry : kKeys) {
    if (entry.form == form) {
      if (modifierGiven && !entry.modifiable) return pc::kNoPcKey;
      return entry.codes().with(modifiersOf(bits | entry.held));
    }
  }
  return pc::kNoPcKey;
}

std::optional<KeyStroke> kittyFunctionalKey(int code, pc::Modifiers held) {
  for (const KittyKey& k : kKittyKeys) {
    if (code < k.first || code > k.last) continue;
    if (k.none) return std::nullopt;
    return (k.keypad != 0 ? pc::keypadCharacter(k.keypad) : pc::codesOf(k.key)).with(held);
  }
  // Print Screen, Menu, F13 and up, the media keys: no PC code.
  return pc::kNoPcKey;
}

}  // namespace console::terminal
