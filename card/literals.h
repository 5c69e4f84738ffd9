// The card's literal texts. They are placed in the string space at start in
// this order, so an enumerator indexes `Console::literals`.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace card {

enum Literal : std::size_t {
  kTitle,
  kPressEnter,
  kFirstPrompt,
  kSecondPrompt,
  kTooLong,
  kCaptionTail,
  kCaptionHead,
  kEmpty,
  kLiteralCount,
};

inline constexpr std::array<std::string_view, kLiteralCount> kLiteralTexts = {
    " COMPUTER VALENTINE'S CARD ",
    "PRESS <ENTER> AFTER REPLY.",
    "WHO IS THE CARD TO",
    "WHO IS CARD FROM",
    "TOO LONG! TRY AGAIN.",
    ",WILL YOU BE MY VALENTINE?",
    "LOVE, ",
    "",
};

}  // namespace card
