/*
 * Translates between keys, characters and PC keystrokes in both directions, and decodes UTF-8. One
 * constant table indexed by Key holds each special key's four codes, and two smaller ones cover
 * letters and symbols; the forward lookups read them, and keyName searches the same tables
 * backwards, so a changed code changes its name lookup too. A failed lookup gives kNoPcKey or an
 * empty optional, not an error. Only Utf8Decoder keeps state: a partly read character lives in it
 * between calls to feed, while decodeUtf8 runs one over a whole text.
 */
#include "console/pc_keys.h"

#include <array>
#include <iterator>
#include <string_view>

#include "console/cp437.h"

namespace console::pc {
namespace {

// Shift gives the plain code here, so these keys act alike with and without it; only Ctrl and Alt
// differ.
constexpr PcCodes same(KeyStroke key, KeyStroke ctrl, KeyStroke alt) { return {key, key, ctrl, alt}; }

// Cursor and editing keys. Shift gives no code of its own: the PC reports
// them as the plain key, which would let Shift-Left erase.
constexpr PcCodes editing(std::uint8_t plain, std::uint8_t ctrl, std::uint8_t alt) {
  // An alt of 0 means no Alt code, as for the Centre row (76, 143, 0). Shift is kNoPcKey, which
  // the line editor ignores.
  return {extended(plain), kNoPcKey, extended(ctrl), alt == 0 ? kNoPcKey : extended(alt)};
}

// F1-F10 (n = 0-9): 59-68, Shift 84-93, Ctrl 94-103, Alt 104-113.
constexpr PcCodes function(int n) {
  // For F3, n is 2: plain 61, Shift 86, Ctrl 96, Alt 106.
  const auto at = [n](int first) { return extended(static_cast<std::uint8_t>(first + n)); };
  return {at(scan::kF1), at(84), at(94), at(104)};
}

// In the order of Key.
constexpr std::array<PcCodes, 32> kCodes = {{
    {kEnter, kEnter, character(10), extended(28)},
    same(kEsc, kEsc, extended(1)),
    {kBackspace, kBackspace, character(127), extended(14)},
    {kTab, extended(15), extended(148), extended(165)},
    editing(scan::kUp, 141, 152),
    editing(scan::kDown, 145, 160),
    editing(scan::kLeft, 115, 155),
    editing(scan::kRight, 116, 157),
    editing(scan::kHome, 119, 151),
    editing(scan::kEnd, 117, 159),
    editing(scan::kPageUp, 132, 153),
    editing(scan::kPageDown, 118, 161),
    editing(scan::kInsert, 146, 162),
    editing(scan::kDelete, 147, 163),
    editing(76, 143, 0),
    function(0), function(1), function(2), function(3), function(4),
    function(5), function(6), function(7), function(8), function(9),
    {extended(scan::kF11), extended(135), extended(137), extended(139)},
    {extended(scan::kF12), extended(136), extended(138), extended(140)},
    {kEnter, kEnter, character(10), extended(166)},
    same(character('/'), extended(149), extended(164)),
    same(character('*'), extended(150), extended(55)),
    same(character('-'), extended(142), extended(74)),
    same(character('+'), extended(144), extended(78)),
}};
// Fails to compile when Key gains or loses a member at its end. It can't notice two rows in the
// wrong order, so a new key needs its row at the same position as in the enum.
static_assert(kCodes.size() == static_cast<std::size_t>(Key::kKeypadPlus) + 1, "one entry per key");

// The letter keys' scan codes, for Alt with a letter; 'a' first.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// The other printable keys of the main block, by the character the key
// types unshifted and shifted: what their Alt gives.
struct AltSymbol {
  char unshifted, shifted;
  std::uint8_t scan;
};
// clang-format off
constexpr AltSymbol kAltSymbols[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122}, {'4', '$', 123}, {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127}, {'9', '(', 128}, {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'[', '{', 26},  {']', '}', 27},  {';', ':', 39},
    {'\'', '"', 40}, {'`', '~', 41},  {'\\', '|', 43}, {',', '<', 51},  {'.', '>', 52},
    {'/', '?', 53},
};
// clang-format on

// The Space key's scan code; the PC types a blank for Alt-Space.
constexpr KeyStroke kAltSpace = extended(57);

}  // namespace

// The index isn't checked, so the key must be a named member of Key. The reference is to a
// constant table and stays valid.
const PcCodes& codesOf(Key key) { return kCodes[static_cast<std::size_t>(key)]; }

// Relies on kF1 to kF12 being consecutive in Key: 11 gives kF1 + 10, which is kF11.
std::optional<Key> functionKey(int number) {
  if (number < 1 || number > 12) return std::nullopt;
  return static_cast<Key>(static_cast<int>(Key::kF1) + number - 1);
}

PcCodes keypadCharacter(char c) {
  return {character(static_cast<std::uint8_t>(c)), character(static_cast<std::uint8_t>(c)), kNoPcKey, kNoPcKey};
}

// A letter's case makes no difference: 'x' and 'X' both give scan code 45.
KeyStroke altWith(char32_t c) {
  if (c >= 'a' && c <= 'z') return extended(kLetterScan[c - 'a']);
  if (c >= 'A' && c <= 'Z') return extended(kLetterScan[c - 'A']);
  if (c == ' ') return kAltSpace;
  for (const AltSymbol& s : kAltSymbols) {
    // Either character names the key, so '1' and '!' both give 120.
    if (c == static_cast<char32_t>(s.unshifted) || c == static_cast<char32_t>(s.shifted)) return extended(s.scan);
  }
  return kNoPcKey;
}

// Only unshifted characters are looked up, so one that is already shifted, such as 'A' or '!',
// comes back unchanged.
char32_t shiftedOnUsLayout(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
  for (const AltSymbol& s : kAltSymbols) {
    if (c == static_cast<char32_t>(s.unshifted)) return static_cast<char32_t>(s.shifted);
  }
  return c;
}

// Ctrl-H comes out as 8 and Ctrl-M as 13, the same keystrokes as Backspace and Enter, and nothing
// later can tell them apart.
std::optional<KeyStroke> ctrlWith(char32_t c) {
  if (c >= 'a' && c <= 'z') return character(static_cast<std::uint8_t>(c - 'a' + 1));
  if (c >= 'A' && c <= 'Z') return character(static_cast<std::uint8_t>(c - 'A' + 1));
  switch (c) {
    case '@': case ' ': case '2': return kCtrlAt;
    case '[': return character(27);
    case '\\': return character(28);
    case ']': return character(29);
    case '^': case '6': return character(30);
    case '_': case '-': return character(31);
    default: return std::nullopt;
  }
}

KeyStroke typedCharacter(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return character(static_cast<std::uint8_t>(c));
  const std::optional<std::uint8_t> code = codeOfCodePoint(c);
  // The code is tested after the conversion, since only then does it show whether the character
  // landed on a control position.
  if (!code || *code < 32 || *code == 127) return kNoPcKey;
  return character(*code);
}

namespace {

// In the order of Key.
constexpr std::string_view kKeyNames[] = {
    "Enter", "Esc", "Backspace", "Tab", "Up", "Down", "Left", "Right", "Home", "End", "PageUp", "PageDown",
    "Insert", "Delete", "Centre", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12",
    "KP-Enter", "KP-/", "KP-*", "KP--", "KP-+",
};
static_assert(std::size(kKeyNames) == kCodes.size(), "one name per key");

std::string characterName(std::uint8_t c) {
  switch (c) {
    case 8: return "Backspace";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 32: return "Space";
    case 127: return "C-Backspace";
    default: break;
  }
  // 8, 9 and 13 were named above, so the other codes below 27 are letters: 3 gives "C-c". Code 0
  // would give a wrong letter, but keyName doesn't pass it.
  if (c < 27) return std::string("C-") + static_cast<char>('a' + c - 1);
  // 27 was named above, so the index runs from 0 for 28 to 3 for 31.
  if (c < 32) return std::string("C-") + "\\]^_"[c - 28];
  if (c < 127) return std::string(1, static_cast<char>(c));
  return std::string(glyphUtf8(c));
}

// An extended keystroke, looked up in the same rules that give it.
std::optional<std::string> extendedName(KeyStroke key) {
  if (key == kCtrlAt) return "C-@";
  // Many cells hold kNoPcKey, which would match the Up row's Shift and be named "S-Up"; keyName
  // returns "none" before it gets here. The first matching row wins.
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    const PcCodes& codes = kCodes[i];
    const std::string name(kKeyNames[i]);
    if (key == codes.plain) return name;
    if (key == codes.shift) return "S-" + name;
    if (key == codes.ctrl) return "C-" + name;
    if (key == codes.alt) return "A-" + name;
  }
  if (key == kAltSpace) return "A-Space";
  for (char c = 'a'; c <= 'z'; ++c) {
    if (key == altWith(static_cast<char32_t>(c))) return std::string("A-") + c;
  }
  for (const AltSymbol& s : kAltSymbols) {
    // Comparing the scan code alone is enough, because the caller has checked that the character
    // code is 0. The unshifted character names the key: 120 is "A-1".
    if (key.scan == s.scan) return std::string("A-") + s.unshifted;
  }
  return std::nullopt;
}

}  // namespace

std::string keyName(KeyStroke key) {
  if (key == kNoPcKey) return "none";
  std::optional<std::string> name;
  // A keystroke with both codes set matches neither this test nor the next and is named by its
  // numbers: 97 with 30 gives "#97/30".
  if (key.character != 0 && key.scan == 0) name = characterName(key.character);
  if (key.character == 0) name = extendedName(key);
  if (name) return *name;
  std::string numbers = "#";
  numbers += std::to_string(key.character);
  numbers += '/';
  numbers += std::to_string(key.scan);
  return numbers;
}

Utf8Decoder::Step Utf8Decoder::feed(unsigned char byte) {
  const bool continuation = (byte & 0xC0) == 0x80;
  if (left_ > 0) {
    // The pending character is dropped but this byte isn't used up. With left_ at 0, feeding it
    // again treats it as a first byte.
    if (!continuation) {
      left_ = 0;
      return Step::kCutShort;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3, then becomes 3 * 64 + 0x29 = 0xE9.
    codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
    if (--left_ > 0) return Step::kMore;
    // Overlong forms, surrogates and values past U+10FFFF are not text.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // Judged only at the last byte, so a bad sequence is consumed whole. E0 80 80 gives 0, below
    // the 0x800 that three bytes must reach.
    const bool valid = codePoint_ >= kMinimum[length_] && codePoint_ <= 0x10FFFF &&
                       !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
    return valid ? Step::kCharacter : Step::kMalformed;
  }
  if (byte < 0x80) {
    codePoint_ = byte;
    return Step::kCharacter;
  }
  // Each range of first bytes fixes the length and keeps its payload bits. C0 and C1 are left out
  // because they could only begin overlong forms.
  if (byte >= 0xC2 && byte <= 0xDF) {
    length_ = 2;
    codePoint_ = byte & 0x1F;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    length_ = 3;
    codePoint_ = byte & 0x0F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    length_ = 4;
    codePoint_ = byte & 0x07;
  } else {
    // A continuation byte with nothing before it, or a byte that never
    // starts UTF-8 (C0, C1, F5-FF).
    return Step::kMalformed;
  }
  left_ = length_ - 1;
  return Step::kMore;
}

std::u32string decodeUtf8(std::string_view bytes) {
  std::u32string out;
  Utf8Decoder decoder;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (decoder.feed(static_cast<unsigned char>(bytes[i]))) {
      case Utf8Decoder::Step::kCharacter: out.push_back(decoder.character()); break;
      // Stepping back feeds the same byte again. This can't loop, since the decoder has nothing
      // pending the second time, nor go below 0, since a character was pending from an earlier
      // byte.
      case Utf8Decoder::Step::kCutShort: --i; break;
      case Utf8Decoder::Step::kMore:
      case Utf8Decoder::Step::kMalformed: break;
    }
  }
  // A character still incomplete at the end of the text is dropped without a sign.
  return out;
}

}  // namespace console::pc
