// Text for the cases of parameterised tests: their names, and the values
// gtest prints for them. gtest's own printing would show a struct as bytes
// (padding included, which memory checkers rightly call uninitialised), and
// a string with UTF-8 in it over two lines, which breaks test discovery.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"

namespace testing_support {

// A number as part of a test's name: letters and digits only.
inline std::string nameNumber(long n) {
  if (n >= 0) return std::to_string(n);
  std::string name = "Minus";
  return name += std::to_string(-n);
}

// Bytes on one line, in quotes: printable ASCII as itself, the rest as \xNN.
inline std::string quoted(std::string_view bytes) {
  std::string out = "\"";
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out + '"';
}

// A keystroke: a printable character as 'a', another code as #13, an
// extended key by its scan code.
inline std::string keyText(console::KeyStroke key) {
  std::string out;
  if (key.character == 0) return out.append("scan").append(std::to_string(key.scan));
  if (key.character >= 0x20 && key.character < 0x7f && key.scan == 0) return std::string{'\'', char(key.character), '\''};
  out.append("#").append(std::to_string(key.character));
  if (key.scan != 0) out.append("/scan").append(std::to_string(key.scan));
  return out;
}

inline std::string keysText(const std::vector<console::KeyStroke>& keys) {
  std::string out = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i != 0) out += ' ';
    out += keyText(keys[i]);
  }
  return out += '}';
}

}  // namespace testing_support
