// Code page 437 both ways: every code shows as one Unicode character, and
// that character types back as the code.
#include "console/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/pc_keys.h"

namespace {

using console::codeOfCodePoint;
using console::codePointOf;

TEST(CodePage437, EveryCodeGoesToItsCharacterAndBack) {
  std::set<char32_t> seen;
  std::string allCodes;
  std::u32string expected;
  for (int n = 0; n < 256; ++n) {
    const auto code = static_cast<std::uint8_t>(n);
    const char32_t shown = codePointOf(code);
    allCodes += static_cast<char>(code);
    expected += shown;
    // The glyph's UTF-8 is exactly that one character.
    EXPECT_EQ(console::pc::decodeUtf8(console::glyphUtf8(code)), std::u32string(1, shown)) << n;
    if (n == 0) {
      // Code 0 shows as a blank, which types back as the space, never as 0.
      EXPECT_EQ(shown, U' ');
      EXPECT_EQ(codeOfCodePoint(shown), std::optional<std::uint8_t>(32));
      continue;
    }
    EXPECT_TRUE(seen.insert(shown).second) << "code " << n << " shares its character";
    EXPECT_EQ(codeOfCodePoint(shown), std::optional<std::uint8_t>(code)) << n;
    if (n >= 32 && n <= 126) {
      EXPECT_EQ(shown, static_cast<char32_t>(n)) << "ASCII stays ASCII";
    }
  }
  EXPECT_EQ(console::pc::decodeUtf8(console::utf8OfCodes(allCodes)), expected);
}

TEST(CodePage437, TheCardsGlyphsAndTheEnds) {
  struct Case {
    std::uint8_t code;
    char32_t shown;
  };
  const Case cases[] = {
      {3, U'\u2665'},   {178, U'\u2593'}, {197, U'\u253C'}, {219, U'\u2588'},  // ♥ ▓ ┼ █
      {1, U'\u263A'},   {31, U'\u25BC'},  {127, U'\u2302'}, {128, U'\u00C7'},
      {158, U'\u20A7'}, {249, U'\u2219'}, {250, U'\u00B7'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) EXPECT_EQ(codePointOf(c.code), c.shown) << int(c.code);
}

TEST(CodePage437, CharactersOutsideItHaveNoCode) {
  for (const char32_t c : {U'\u20AC', U'\u4E2D', U'\U0001F600', U'\u00E3', U'\0'}) {
    EXPECT_EQ(codeOfCodePoint(c), std::nullopt) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
