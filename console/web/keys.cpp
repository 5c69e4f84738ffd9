#include "console/web/keys.h"

#include <array>

#include "console/pc_keys.h"

namespace console::web {
namespace {

using pc::Key;

struct NamedKey {
  std::string_view name;
  Key key;
};

// Keys known by their DOM name. "Clear" is keypad 5 without Num Lock.
constexpr std::array<NamedKey, 15> kNamedKeys = {{
    {"Enter", Key::kEnter},
    {"Escape", Key::kEscape},
    {"Backspace", Key::kBackspace},
    {"Tab", Key::kTab},
    {"ArrowUp", Key::kUp},
    {"ArrowDown", Key::kDown},
    {"ArrowLeft", Key::kLeft},
    {"ArrowRight", Key::kRight},
    {"Home", Key::kHome},
    {"End", Key::kEnd},
    {"PageUp", Key::kPageUp},
    {"PageDown", Key::kPageDown},
    {"Insert", Key::kInsert},
    {"Delete", Key::kDelete},
    {"Clear", Key::kCentre},
}};

// The keypad's own keys, by their physical DOM code.
constexpr std::array<NamedKey, 5> kKeypadKeys = {{
    {"NumpadEnter", Key::kKeypadEnter},
    {"NumpadDivide", Key::kKeypadSlash},
    {"NumpadMultiply", Key::kKeypadStar},
    {"NumpadSubtract", Key::kKeypadMinus},
    {"NumpadAdd", Key::kKeypadPlus},
}};

// What the physical key types unshifted on a US layout, which is how the
// PC numbers Alt with it.
struct KeyCode {
  std::string_view code;
  char unshifted;
};
constexpr std::array<KeyCode, 12> kSymbolCodes = {{
    {"Minus", '-'},     {"Equal", '='},     {"BracketLeft", '['}, {"BracketRight", ']'},
    {"Semicolon", ';'}, {"Quote", '\''},    {"Backquote", '`'},   {"Backslash", '\\'},
    {"Comma", ','},     {"Period", '.'},    {"Slash", '/'},       {"Space", ' '},
}};

std::optional<char> usCharacterOf(std::string_view code) {
  if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z') {
    return static_cast<char>(code[3] - 'A' + 'a');
  }
  if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9') return code[5];
  for (const KeyCode& k : kSymbolCodes) {
    if (k.code == code) return k.unshifted;
  }
  return std::nullopt;
}

// F and a number: the key's number.
std::optional<int> functionNumber(std::string_view key) {
  if (key.size() < 2 || key.size() > 3 || key[0] != 'F') return std::nullopt;
  int number = 0;
  for (char c : key.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::optional<Key> namedKey(const KeyEvent& event) {
  for (const NamedKey& keypad : kKeypadKeys) {
    if (event.code == keypad.name) return keypad.key;
  }
  for (const NamedKey& named : kNamedKeys) {
    if (event.key == named.name) return named.key;
  }
  return std::nullopt;
}

// The one character a key types, if `key` is a single character.
std::optional<char32_t> singleCharacter(std::string_view key) {
  const std::u32string text = pc::decodeUtf8(key);
  if (text.size() != 1) return std::nullopt;
  return text[0];
}

bool isAsciiLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The letter a key with Ctrl stands for: the one the layout puts on the
// key, else the physical key's, so that Ctrl with a letter works on any
// layout.
std::optional<char32_t> ctrlLetter(const KeyEvent& event, std::optional<char32_t> c) {
  if (c && isAsciiLetter(*c)) return *c;
  if (auto us = usCharacterOf(event.code); us && isAsciiLetter(static_cast<char32_t>(*us))) {
    return static_cast<char32_t>(*us);
  }
  return std::nullopt;
}

// Ctrl with these letters, Shift or not, is the browser's: find and find
// next, the address bar, a new window, reload, a new tab, paste, closing the
// tab. Every other Ctrl letter is the program's.
constexpr std::string_view kBrowserCtrlLetters = "fglnrtvw";

bool browserCtrlKey(const KeyEvent& event, std::optional<char32_t> c) {
  if (auto letter = ctrlLetter(event, c)) {
    const char32_t lower = *letter | 0x20;
    return kBrowserCtrlLetters.find(static_cast<char>(lower)) != std::string_view::npos;
  }
  // Zoom (Ctrl with plus, minus or 0) and the tabs (Ctrl with 1-9, Tab,
  // PageUp or PageDown), by the key's place as well as by what it types.
  for (std::string_view code : {"Equal", "Minus", "NumpadAdd", "NumpadSubtract", "Tab", "PageUp", "PageDown"}) {
    if (event.code == code) return true;
  }
  if (event.key == "Tab" || event.key == "PageUp" || event.key == "PageDown") return true;
  if (c && (*c == '+' || *c == '-' || *c == '=' || *c == '_' || (*c >= '0' && *c <= '9'))) return true;
  return event.code.size() == 6 && event.code.starts_with("Digit");
}

// Keys the browser keeps whatever else is held: the system key's
// combinations, reload (F5) and full screen (F11); and Tab, Shift or not,
// which moves the focus, so that a keyboard alone can leave the program.
bool browserKey(const KeyEvent& event, const pc::Modifiers& held, std::optional<char32_t> c) {
  if (event.meta || event.key == "F5" || event.key == "F11") return true;
  if (event.key == "Tab" && !held.ctrl && !held.alt) return true;
  return held.ctrl && browserCtrlKey(event, c);
}

std::optional<KeyStroke> ctrlKey(const KeyEvent& event, std::optional<char32_t> c) {
  if (auto letter = ctrlLetter(event, c)) return pc::ctrlWith(*letter);
  if (!c) return std::nullopt;
  return pc::ctrlWith(*c);
}

KeyStroke altKey(const KeyEvent& event, std::optional<char32_t> c) {
  if (auto us = usCharacterOf(event.code)) return pc::altWith(static_cast<char32_t>(*us));
  return c ? pc::altWith(*c) : pc::kNoPcKey;
}

}  // namespace

std::optional<KeyStroke> keyStrokeOf(const KeyEvent& event) {
  // AltGr arrives as Ctrl and Alt together and types its character.
  const bool altGr = event.ctrl && event.alt;
  const pc::Modifiers held{.shift = event.shift, .ctrl = event.ctrl && !altGr, .alt = event.alt && !altGr};
  const std::optional<char32_t> c = singleCharacter(event.key);
  if (browserKey(event, held, c)) return std::nullopt;

  if (auto key = namedKey(event)) return pc::keyStroke(*key, held);
  if (auto number = functionNumber(event.key)) {
    const std::optional<Key> key = pc::functionKey(*number);
    return key ? pc::keyStroke(*key, held) : pc::kNoPcKey;
  }

  if (held.alt) return altKey(event, c);
  if (held.ctrl) return ctrlKey(event, c);
  // Modifier keys alone, dead keys, composition ("Process") and the rest of
  // the named keys have a name longer than one character.
  if (!c || *c < 0x20 || *c == 0x7F) return std::nullopt;
  return pc::typedCharacter(*c);
}

std::vector<KeyStroke> keyStrokesOfText(std::string_view utf8) {
  std::vector<KeyStroke> keys;
  bool afterReturn = false;
  for (char32_t c : pc::decodeUtf8(utf8)) {
    const bool lineFeedOfPair = c == '\n' && afterReturn;
    afterReturn = c == '\r';
    if (lineFeedOfPair) continue;
    if (c == '\r' || c == '\n') {
      keys.push_back(pc::kEnter);
    } else if (c == '\t') {
      keys.push_back(pc::kTab);
    } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
      keys.push_back(pc::typedCharacter(c));
    }
  }
  return keys;
}

}  // namespace console::web
