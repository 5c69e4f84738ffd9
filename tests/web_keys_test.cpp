#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_printing.h"
#include "console/web/keys.h"

namespace {

using console::KeyStroke;
using console::web::KeyEvent;
using console::web::keyStrokeOf;
using console::web::keyStrokesOfText;

struct KeyCase {
  std::string name;
  KeyEvent event;
  std::optional<KeyStroke> stroke;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name << ": key " << testing_support::quoted(c.event.key) << " code "
      << testing_support::quoted(c.event.code);
  if (c.event.ctrl) *os << " +ctrl";
  if (c.event.alt) *os << " +alt";
  if (c.event.shift) *os << " +shift";
  if (c.event.meta) *os << " +meta";
  *os << " gives " << (c.stroke ? testing_support::keyText(*c.stroke) : "nothing");
}

class KeyEventTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyEventTest, BecomesThePcKeystroke) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(keyStrokeOf(c.event), c.stroke);
}

constexpr KeyStroke ext(std::uint8_t scan) { return {0, scan}; }

// The same keystrokes the terminal's decoder gives for the same keys.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyEventTest,
    ::testing::Values(
        KeyCase{"Letter", {"a", "KeyA"}, KeyStroke{'a', 0}},
        KeyCase{"ShiftedLetter", {"R", "KeyR", false, false, true}, KeyStroke{'R', 0}},
        KeyCase{"Space", {" ", "Space"}, KeyStroke{' ', 0}},
        KeyCase{"Digit", {"7", "Digit7"}, KeyStroke{'7', 0}},
        KeyCase{"Enter", {"Enter", "Enter"}, KeyStroke{13, 0}},
        KeyCase{"KeypadEnter", {"Enter", "NumpadEnter"}, KeyStroke{13, 0}},
        KeyCase{"Backspace", {"Backspace", "Backspace"}, KeyStroke{8, 0}},
        KeyCase{"Escape", {"Escape", "Escape"}, KeyStroke{27, 0}},
        KeyCase{"Tab", {"Tab", "Tab"}, KeyStroke{9, 0}},
        KeyCase{"ShiftTab", {"Tab", "Tab", false, false, true}, ext(15)},
        KeyCase{"Left", {"ArrowLeft", "ArrowLeft"}, ext(75)},
        KeyCase{"Right", {"ArrowRight", "ArrowRight"}, ext(77)},
        KeyCase{"Up", {"ArrowUp", "ArrowUp"}, ext(72)},
        KeyCase{"Down", {"ArrowDown", "ArrowDown"}, ext(80)},
        KeyCase{"Home", {"Home", "Home"}, ext(71)},
        KeyCase{"Delete", {"Delete", "Delete"}, ext(83)},
        KeyCase{"F1", {"F1", "F1"}, ext(59)},
        KeyCase{"F10", {"F10", "F10"}, ext(68)},
        KeyCase{"F11", {"F11", "F11"}, ext(133)},
        KeyCase{"F12", {"F12", "F12"}, ext(134)},
        KeyCase{"F13IsNoPcKey", {"F13", "F13"}, std::nullopt},
        KeyCase{"CtrlC", {"c", "KeyC", true}, KeyStroke{3, 0}},
        KeyCase{"CtrlShiftZ", {"Z", "KeyZ", true, false, true}, KeyStroke{26, 0}},
        KeyCase{"CtrlBracketIsEsc", {"[", "BracketLeft", true}, KeyStroke{27, 0}},
        KeyCase{"CtrlSpace", {" ", "Space", true}, ext(3)},
        KeyCase{"CtrlVPastes", {"v", "KeyV", true}, std::nullopt},
        KeyCase{"AltX", {"x", "KeyX", false, true}, ext(45)},
        KeyCase{"AltLetterByPosition", {"å", "KeyA", false, true}, ext(30)},
        KeyCase{"Alt1", {"1", "Digit1", false, true}, ext(120)},
        KeyCase{"Alt0", {"0", "Digit0", false, true}, ext(129)},
        KeyCase{"AltGrTypesItsCharacter", {"@", "KeyQ", true, true}, KeyStroke{'@', 0}},
        KeyCase{"AccentedThroughCodePage437", {"é", "Digit2"}, KeyStroke{130, 0}},
        KeyCase{"NoCodePage437FormIsBothZero", {"€", "KeyE", true, true}, KeyStroke{0, 0}},
        KeyCase{"ShiftAlone", {"Shift", "ShiftLeft", false, false, true}, std::nullopt},
        KeyCase{"DeadKey", {"Dead", "Quote"}, std::nullopt},
        KeyCase{"Composition", {"Process", "KeyA"}, std::nullopt},
        KeyCase{"SystemKeyCombination", {"c", "KeyC", false, false, false, true}, std::nullopt}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

struct TextCase {
  std::string name;
  std::string text;
  std::vector<KeyStroke> keys;
};

void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name << ": " << testing_support::quoted(c.text) << " gives " << testing_support::keysText(c.keys);
}

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, TypesItsCharacters) { EXPECT_EQ(keyStrokesOfText(GetParam().text), GetParam().keys); }

INSTANTIATE_TEST_SUITE_P(
    Paste, TextTest,
    ::testing::Values(
        TextCase{"PlainText", "AB c", {{'A', 0}, {'B', 0}, {' ', 0}, {'c', 0}}},
        TextCase{"LineEndsAreOneEnterEach", "A\r\nB\nC\rD",
                 {{'A', 0}, {13, 0}, {'B', 0}, {13, 0}, {'C', 0}, {13, 0}, {'D', 0}}},
        TextCase{"TwoLineFeedsAreTwoEnters", "\n\n", {{13, 0}, {13, 0}}},
        TextCase{"TabAndOtherControls", "\tA\x01\x7f", {{9, 0}, {'A', 0}}},
        TextCase{"CodePage437Glyphs", "\xe2\x99\xa5\xe2\x96\x93", {{3, 0}, {178, 0}}},
        TextCase{"NoFormIsBothZero", "\xe2\x82\xac", {{0, 0}}},
        TextCase{"MalformedBytesSkipped", "A\xff\xc3" "B", {{'A', 0}, {'B', 0}}}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
