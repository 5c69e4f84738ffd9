/*
 * Checks how browser key events and pasted text become PC keystrokes. Key events run through
 * keyStrokeOf twice: against a table shared with other key tests, and against a local table of
 * browser-specific cases. Pasted text goes through keyStrokesOfText, which returns a sequence
 * instead of a single optional stroke. In the event tests an empty optional means the program gets
 * no key, while a stroke of two zeros is a key that has no usable code; the two must not be
 * confused. The tests share no state, so each row stands alone.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_printing.h"
#include "console/web/keys.h"
#include "pc_key_cases.h"

namespace {

using console::KeyStroke;
using console::web::KeyEvent;
using console::web::keyStrokeOf;
using console::web::keyStrokesOfText;

// One event and the stroke expected from it. Rows are filled by position, so the order of the
// fields here and in KeyEvent matters: after key and code come ctrl, alt, shift and meta, and
// flags left out are false. In CtrlShiftZ, true, false, true means Ctrl and Shift without Alt.
struct KeyCase {
  // Becomes the suffix of the test's name, so it must be unique within its table and hold only
  // ASCII letters, digits and underscores.
  std::string name;
  KeyEvent event;
  // Empty when the event must not reach the program, as for F5 or a lone Shift.
  std::optional<KeyStroke> stroke;
};

// GoogleTest finds this by argument-dependent lookup when it describes a parameter, so it has to
// stay in the namespace of KeyCase.
void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name << ": key " << testing_support::quoted(c.event.key) << " code "
      << testing_support::quoted(c.event.code);
  if (c.event.ctrl) *os << " +ctrl";
  if (c.event.alt) *os << " +alt";
  if (c.event.shift) *os << " +shift";
  if (c.event.meta) *os << " +meta";
  *os << " gives " << (c.stroke ? testing_support::keyText(*c.stroke) : "nothing");
}

// Every key of the shared table gives what the terminal gives for it, but
// those the browser keeps.
class SameAsTheTerminalTest : public ::testing::TestWithParam<testing_support::PcKeyCase> {};

TEST_P(SameAsTheTerminalTest, GivesTheSharedKeystroke) {
  // The explicit optional gives both branches a common type; nullopt and a bare KeyStroke have
  // none, and the conditional would not compile.
  const std::optional<KeyStroke> want =
      GetParam().browserKeeps ? std::nullopt : std::optional<KeyStroke>(GetParam().stroke);
  EXPECT_EQ(keyStrokeOf(GetParam().webEvent), want);
}

INSTANTIATE_TEST_SUITE_P(PcKeys, SameAsTheTerminalTest, ::testing::ValuesIn(testing_support::pcKeyCases()),
                         [](const auto& info) { return info.param.name; });

class KeyEventTest : public ::testing::TestWithParam<KeyCase> {};

// For Ctrl with a letter, the rows pin which field decides. Key "a" on code KeyQ gives 1, from the
// layout's letter; a Cyrillic key on KeyA also gives 1, from the position, as it has no Latin
// letter to offer.
TEST_P(KeyEventTest, BecomesThePcKeystroke) {
  const KeyCase& c = GetParam();
  // Comparing optionals keeps the cases apart: an empty result equals only an empty expectation,
  // never a stroke of 0, 0.
  EXPECT_EQ(keyStrokeOf(c.event), c.stroke);
}

// A key without a character has 0 first and its code second: ext(72) is {0, 72}, the Up arrow,
// whereas a typed R is {'R', 0}. A scan of 0 would be the same as the stroke for a character with
// no code page 437 form.
constexpr KeyStroke ext(std::uint8_t scan) { return {0, scan}; }

// What the browser reports beyond the shared table: the layout's
// letters, the keypad, and the keys left to the browser.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEventTest,
    ::testing::Values(
        KeyCase{"ShiftedLetter", {"R", "KeyR", false, false, true}, KeyStroke{'R', 0}},
        KeyCase{"Space", {" ", "Space"}, KeyStroke{' ', 0}},
        KeyCase{"Digit", {"7", "Digit7"}, KeyStroke{'7', 0}},
        KeyCase{"KeypadEnter", {"Enter", "NumpadEnter"}, KeyStroke{13, 0}},
        KeyCase{"CtrlKeypadEnter", {"Enter", "NumpadEnter", true}, KeyStroke{10, 0}},
        KeyCase{"AltKeypadSlash", {"/", "NumpadDivide", false, true}, ext(164)},
        KeyCase{"KeypadFiveWithoutNumLock", {"Clear", "Numpad5"}, ext(76)},
        KeyCase{"Right", {"ArrowRight", "ArrowRight"}, ext(77)},
        KeyCase{"Up", {"ArrowUp", "ArrowUp"}, ext(72)},
        KeyCase{"Down", {"ArrowDown", "ArrowDown"}, ext(80)},
        KeyCase{"Home", {"Home", "Home"}, ext(71)},
        KeyCase{"F10", {"F10", "F10"}, ext(68)},
        KeyCase{"ShiftF11", {"F11", "F11", false, false, true}, std::nullopt},
        KeyCase{"F12", {"F12", "F12"}, ext(134)},
        KeyCase{"CtrlLetterOfTheLayout", {"a", "KeyQ", true}, KeyStroke{1, 0}},
        KeyCase{"CtrlLetterOfTheKeyOnOtherScripts", {"\xd1\x84", "KeyA", true}, KeyStroke{1, 0}},
        KeyCase{"CtrlShiftZ", {"Z", "KeyZ", true, false, true}, KeyStroke{26, 0}},
        // The browser's own shortcuts stay the browser's: paste, reload,
        // find, zoom, tabs, full screen; the other Ctrl letters are keys.
        KeyCase{"CtrlVPastes", {"v", "KeyV", true}, std::nullopt},
        KeyCase{"CtrlRReloads", {"r", "KeyR", true}, std::nullopt},
        KeyCase{"CtrlShiftRReloads", {"R", "KeyR", true, false, true}, std::nullopt},
        KeyCase{"CtrlFFindsOnAnyLayout", {"\xd0\xb0", "KeyF", true}, std::nullopt},
        KeyCase{"CtrlTOpensATab", {"t", "KeyT", true}, std::nullopt},
        KeyCase{"CtrlPlusZooms", {"+", "Equal", true, false, true}, std::nullopt},
        KeyCase{"CtrlEqualsZooms", {"=", "Equal", true}, std::nullopt},
        KeyCase{"CtrlMinusZooms", {"-", "Minus", true}, std::nullopt},
        KeyCase{"CtrlKeypadMinusZooms", {"-", "NumpadSubtract", true}, std::nullopt},
        KeyCase{"Ctrl0ResetsTheZoom", {"0", "Digit0", true}, std::nullopt},
        KeyCase{"Ctrl6ChoosesATab", {"6", "Digit6", true}, std::nullopt},
        KeyCase{"CtrlTabChoosesATab", {"Tab", "Tab", true}, std::nullopt},
        // Tab moves the focus on, as on any page, so that the card never
        // traps a keyboard; with Alt it is the card's.
        KeyCase{"TabMovesTheFocus", {"Tab", "Tab"}, std::nullopt},
        KeyCase{"ShiftTabMovesTheFocusBack", {"Tab", "Tab", false, false, true}, std::nullopt},
        KeyCase{"AltTabIsTheProgramsKey", {"Tab", "Tab", false, true}, ext(165)},
        KeyCase{"CtrlPageDownChoosesATab", {"PageDown", "PageDown", true}, std::nullopt},
        KeyCase{"F5Reloads", {"F5", "F5"}, std::nullopt},
        KeyCase{"CtrlF5Reloads", {"F5", "F5", true}, std::nullopt},
        KeyCase{"F11IsFullScreen", {"F11", "F11"}, std::nullopt},
        KeyCase{"CtrlAIsTheProgramsKey", {"a", "KeyA", true}, KeyStroke{1, 0}},
        KeyCase{"CtrlHIsBackspace", {"h", "KeyH", true}, KeyStroke{8, 0}},
        KeyCase{"CtrlMIsEnter", {"m", "KeyM", true}, KeyStroke{13, 0}},
        KeyCase{"AltRIsTheProgramsKey", {"r", "KeyR", false, true}, ext(19)},
        KeyCase{"AltGrWithRTypes", {"\xc2\xae", "KeyR", true, true}, KeyStroke{0, 0}},
        KeyCase{"F6IsTheProgramsKey", {"F6", "F6"}, ext(64)},
        KeyCase{"AltLetterByPosition", {"å", "KeyA", false, true}, ext(30)},
        KeyCase{"Alt0", {"0", "Digit0", false, true}, ext(129)},
        KeyCase{"AltBracketByPosition", {"\xc3\xa8", "BracketLeft", false, true}, ext(26)},
        KeyCase{"AltGrTypesItsCharacter", {"@", "KeyQ", true, true}, KeyStroke{'@', 0}},
        KeyCase{"NoCodePage437FormIsBothZero", {"€", "KeyE", true, true}, KeyStroke{0, 0}},
        KeyCase{"ShiftAlone", {"Shift", "ShiftLeft", false, false, true}, std::nullopt},
        KeyCase{"DeadKey", {"Dead", "Quote"}, std::nullopt},
        KeyCase{"Composition", {"Process", "KeyA"}, std::nullopt},
        KeyCase{"SystemKeyCombination", {"c", "KeyC", false, false, false, true}, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

// A text and all the strokes it gives, in order. Dropped characters leave no entry in keys, so
// there is no optional here.
struct TextCase {
  std::string name;
  std::string text;
  std::vector<KeyStroke> keys;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name << ": " << testing_support::quoted(c.text) << " gives " << testing_support::keysText(c.keys);
}

class TextTest : public ::testing::TestWithParam<TextCase> {};

// The whole vectors are compared, so a missing, extra or reordered stroke fails. "A\r\nB" must
// give 65, 13, 66: the pair counts as one Enter, yet "\n\n" gives two.
TEST_P(TextTest, TypesItsCharacters) { EXPECT_EQ(keyStrokesOfText(GetParam().text), GetParam().keys); }

// A character without a usable code still takes a place as 0, 0, but malformed bytes and controls
// such as 1 and 127 take none. The musical note is 13 in code page 437 and would otherwise act as
// Enter. In the last row the literal is split because B is a hex digit and would be read as part
// of the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Paste, TextTest,
    ::testing::Values(
        TextCase{"PlainText", "AB c", {{'A', 0}, {'B', 0}, {' ', 0}, {'c', 0}}},
        TextCase{"LineEndsAreOneEnterEach", "A\r\nB\nC\rD",
                 {{'A', 0}, {13, 0}, {'B', 0}, {13, 0}, {'C', 0}, {13, 0}, {'D', 0}}},
        TextCase{"TwoLineFeedsAreTwoEnters", "\n\n", {{13, 0}, {13, 0}}},
        TextCase{"TabAndOtherControls", "\tA\x01\x7f", {{9, 0}, {'A', 0}}},
        TextCase{"CodePage437Glyphs", "\xe2\x96\x93\xc3\xa9", {{178, 0}, {130, 0}}},
        // Pasted, as typed, a glyph in a control code's place is no key.
        TextCase{"GlyphsOfControlCodesAreNoKeys", "\xe2\x99\xaa\xe2\x99\xa5", {{0, 0}, {0, 0}}},
        TextCase{"NoFormIsBothZero", "\xe2\x82\xac", {{0, 0}}},
        TextCase{"MalformedBytesSkipped", "A\xff\xc3" "B", {{'A', 0}, {'B', 0}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
