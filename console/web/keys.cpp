#include "console/web/keys.h"

#include <array>
#include <cstdint>

#include "console/cp437.h"

namespace console::web {
namespace {

constexpr KeyStroke extended(std::uint8_t scanCode) { return KeyStroke{0, scanCode}; }

struct NamedKey {
  std::string_view name;
  KeyStroke key;
};

// Keys known by name. Plain keys carry scan code 0, as from the terminal.
constexpr std::array<NamedKey, 14> kNamedKeys = {{
    {"Enter", {13, 0}},
    {"Backspace", {8, 0}},
    {"Escape", {27, 0}},
    {"ArrowLeft", extended(scan::kLeft)},
    {"ArrowRight", extended(scan::kRight)},
    {"ArrowUp", extended(scan::kUp)},
    {"ArrowDown", extended(scan::kDown)},
    {"Home", extended(scan::kHome)},
    {"End", extended(scan::kEnd)},
    {"PageUp", extended(scan::kPageUp)},
    {"PageDown", extended(scan::kPageDown)},
    {"Insert", extended(scan::kInsert)},
    {"Delete", extended(scan::kDelete)},
    {"Tab", {9, 0}},
}};

// PC scan codes of the letter keys, for Alt with a letter; 'A' first.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// The letter of a physical key ("KeyQ" is Q wherever the layout puts it).
std::optional<char> letterOfCode(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') return code[3];
  return std::nullopt;
}

std::optional<char> digitOfCode(std::string_view code) {
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
  return std::nullopt;
}

std::optional<KeyStroke> functionKey(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number >= 1 && number <= 10) return extended(static_cast<std::uint8_t>(scan::kF1 + number - 1));
  if (number == 11) return extended(scan::kF11);
  if (number == 12) return extended(scan::kF12);
  return std::nullopt;
}

// The one character a key types, if `key` is a single character.
std::optional<char32_t> singleCharacter(std::string_view key) {
  const std::u32string text = decodeUtf8(key);
  if (text.size() != 1) return std::nullopt;
  return text[0];
}

KeyStroke characterKey(char32_t c) {
  if (c < 0x80) return {static_cast<std::uint8_t>(c), 0};
  if (auto code = codeOfCodePoint(c)) return {*code, 0};
  return {0, 0};
}

std::optional<KeyStroke> ctrlKey(const KeyEvent& event, std::optional<char32_t> c) {
  std::optional<char> letter = letterOfCode(event.code);
  if (c && *c < 0x80 && ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z'))) {
    letter = static_cast<char>(*c & ~0x20);
  }
  if (letter) {
    if (*letter == 'V') return std::nullopt;  // the browser pastes
    return KeyStroke{static_cast<std::uint8_t>(*letter - 'A' + 1), 0};
  }
  if (!c) return std::nullopt;
  switch (*c) {
    case '[': return KeyStroke{27, 0};
    case '\\': return KeyStroke{28, 0};
    case ']': return KeyStroke{29, 0};
    case '^': case '6': return KeyStroke{30, 0};
    case '_': case '-': return KeyStroke{31, 0};
    case ' ': case '@': case '2': return extended(3);  // Ctrl-@, as the PC reports it
    default: return std::nullopt;
  }
}

std::optional<KeyStroke> altKey(const KeyEvent& event) {
  if (auto letter = letterOfCode(event.code)) return extended(kLetterScan[static_cast<std::size_t>(*letter - 'A')]);
  if (auto digit = digitOfCode(event.code)) {
    // Alt-1 to Alt-9 and Alt-0 are the PC's extended 120-129.
    const int index = *digit == '0' ? 9 : *digit - '1';
    return extended(static_cast<std::uint8_t>(120 + index));
  }
  if (event.code == "Minus") return extended(130);
  if (event.code == "Equal") return extended(131);
  return std::nullopt;
}

}  // namespace

std::u32string decodeUtf8(std::string_view bytes) {
  std::u32string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
               : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (length == 0) {
      ++i;
      continue;
    }
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    int taken = 1;
    for (; taken < length && i + static_cast<std::size_t>(taken) < bytes.size(); ++taken) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(taken)]);
      if ((next & 0xC0) != 0x80) break;
      c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(taken);
    if (taken != length) continue;
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMinimum[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
    out.push_back(c);
  }
  return out;
}

std::optional<KeyStroke> keyStrokeOf(const KeyEvent& event) {
  if (event.meta) return std::nullopt;
  for (const NamedKey& named : kNamedKeys) {
    if (event.key != named.name) continue;
    if (named.name == "Tab" && event.shift) return extended(15);
    return named.key;
  }
  if (auto f = functionKey(event.key)) return f;

  const std::optional<char32_t> c = singleCharacter(event.key);
  // AltGr arrives as Ctrl and Alt together and types its character.
  const bool altGr = event.ctrl && event.alt;
  if (event.alt && !altGr) return altKey(event);
  if (event.ctrl && !altGr) return ctrlKey(event, c);
  // Modifier keys alone, dead keys, composition ("Process") and the rest of
  // the named keys have a name longer than one character.
  if (!c || *c < 0x20 || *c == 0x7F) return std::nullopt;
  return characterKey(*c);
}

std::vector<KeyStroke> keyStrokesOfText(std::string_view utf8) {
  std::vector<KeyStroke> keys;
  bool afterReturn = false;
  for (char32_t c : decodeUtf8(utf8)) {
    const bool lineFeedOfPair = c == '\n' && afterReturn;
    afterReturn = c == '\r';
    if (lineFeedOfPair) continue;
    if (c == '\r' || c == '\n') {
      keys.push_back({13, 0});
    } else if (c == '\t') {
      keys.push_back({9, 0});
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      keys.push_back(characterKey(c));
    }
  }
  return keys;
}

}  // namespace console::web
