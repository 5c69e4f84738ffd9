// Code page 437: the glyph of every character code, both ways.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace console {

// The Unicode character showing `code`. Code 0 shows as a blank.
char32_t codePointOf(std::uint8_t code);

// The same glyph in UTF-8.
std::string_view glyphUtf8(std::uint8_t code);

// Code page 437 bytes as UTF-8, each code as the character it shows.
std::string utf8OfCodes(std::string_view codes);

// The code whose glyph is `codePoint`, if there is one. Code 0's blank is not
// typed back as 0.
std::optional<std::uint8_t> codeOfCodePoint(char32_t codePoint);

}  // namespace console
