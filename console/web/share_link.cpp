/*
 * Turns a pair of names into a URL fragment and such a fragment back into keystrokes. Going out,
 * shareFragment converts screen codes to UTF-8 and percent-encodes them. Coming in,
 * parseShareFragment splits and decodes the text, and keyStrokesOfShare types each name followed
 * by Enter.
 */
#include "console/web/share_link.h"

#include "console/program.h"
#include "console/cp437.h"
#include "console/web/keys.h"

namespace console::web {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : utf8) {
    // Unsigned, so that bytes from 0x80 up give a table index of 0 to 15: 0xC3 becomes "%C3".
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands: "%41" gives 4 * 16 + 1 = 65,
    // 'A', while "%4" stays "%4".
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

SharedNames parseShareFragment(std::string_view fragment) {
  SharedNames names;
  while (!fragment.empty()) {
    const std::size_t end = fragment.find('&');
    const std::string_view pair = fragment.substr(0, end);
    fragment = end == std::string_view::npos ? std::string_view{} : fragment.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = pair.substr(0, equals);
    // Decoded only after the split, so an encoded '&' or '=' stays part of the name. An empty
    // value still counts as given.
    std::string value = percentDecode(pair.substr(equals + 1));
    // The first of each wins, as a reader of the address would take it.
    if (name == "to" && !names.to) names.to = std::move(value);
    if (name == "from" && !names.from) names.from = std::move(value);
  }
  return names;
}

std::vector<KeyStroke> keyStrokesOfName(std::string_view utf8) {
  std::vector<KeyStroke> keys;
  for (char32_t c : decodeUtf8(utf8)) {
    // The limit counts keystrokes kept, not characters read, so dropped characters take no room.
    if (keys.size() == static_cast<std::size_t>(ReplyBuffer::kCapacity)) break;
    std::optional<std::uint8_t> code;
    if (c >= 0x20 && c < 0x7F) {
      code = static_cast<std::uint8_t>(c);
    } else if (c >= 0x80) {
      code = codeOfCodePoint(c);
    }
    // Codes below 32 are keys (Enter, Esc, Backspace) however they are
    // reached; 127 too.
    if (!code || *code < 0x20 || *code == 0x7F) continue;
    keys.push_back({*code, 0});
  }
  return keys;
}

std::vector<KeyStroke> keyStrokesOfShare(const SharedNames& names) {
  std::vector<KeyStroke> keys;
  // Without a first name nothing is typed, even if `from` is present, since its text would
  // otherwise land in the first reply.
  if (!names.to) return keys;
  constexpr KeyStroke kEnter{13, 0};
  keys = keyStrokesOfName(*names.to);
  keys.push_back(kEnter);
  if (names.from) {
    const std::vector<KeyStroke> from = keyStrokesOfName(*names.from);
    keys.insert(keys.end(), from.begin(), from.end());
    keys.push_back(kEnter);
  }
  return keys;
}

std::string utf8OfCodes(std::string_view codes) {
  std::string out;
  for (char ch : codes) out += glyphUtf8(static_cast<std::uint8_t>(ch));
  return out;
}

std::string shareFragment(std::string_view to, std::string_view from) {
  // Encoding turns '&' into %26 and '=' into %3D, so a name cannot break the pairs apart.
  return "to=" + percentEncode(utf8OfCodes(to)) + "&from=" + percentEncode(utf8OfCodes(from));
}

}  // namespace console::web
