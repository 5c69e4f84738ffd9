// The card sent as a link: the two replies in the page address's fragment,
// "to=NAME&from=NAME", percent-encoded UTF-8, so they never reach a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keyboard.h"

namespace console::web {

// The names a fragment carries (without its '#'), percent-decoded; either may
// be absent. A malformed escape stands for itself.
struct SharedNames {
  std::optional<std::string> to;
  std::optional<std::string> from;
};
SharedNames parseShareFragment(std::string_view fragment);

// A name typed for the reader, as keystrokes: only characters that have a
// code page 437 form and are no control key (a name cannot press Enter or
// Esc), at most as many as the line editor takes.
std::vector<KeyStroke> keyStrokesOfName(std::string_view utf8);

// The keys that answer both questions: to, Enter, from, Enter. With only
// `to`, the second question is left to the reader; with no `to`, nothing.
std::vector<KeyStroke> keyStrokesOfShare(const SharedNames& names);

// The fragment for two replies given in code page 437 bytes.
std::string shareFragment(std::string_view to, std::string_view from);

// Percent-encoding of UTF-8 text: every byte but the unreserved characters
// A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string percentEncode(std::string_view utf8);
std::string percentDecode(std::string_view text);

// Code page 437 bytes as UTF-8, each code as the character it shows.
std::string utf8OfCodes(std::string_view codes);

}  // namespace console::web
