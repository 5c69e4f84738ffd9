/*
 * Checks the text keyName gives for a PC keystroke, first against a table of expected names and
 * then for uniqueness over the strokes that character() and extended() build from the codes 0 to
 * 255.
 */
#include "console/pc_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace console::pc {
namespace {

TEST(KeyNameTest, NamesReadAsTheKeys) {
  struct Row {
    KeyStroke key;
    const char* name;
  };
  // Alt names the key and not the character, so 'x' and 'X' both read A-x and '!' reads A-1. A
  // stroke with no name of its own falls back to its two numbers, as in #0/200.
  const Row rows[] = {
      {character('a'), "a"},          {character(' '), "Space"},       {kEnter, "Enter"},
      {kEsc, "Esc"},                  {kBackspace, "Backspace"},       {kTab, "Tab"},
      {character(3), "C-c"},          {character(10), "C-j"},          {character(28), "C-\\"},
      {character(127), "C-Backspace"}, {kCtrlAt, "C-@"},               {character(130), "\xc3\xa9"},
      {kNoPcKey, "none"},             {keyStroke(Key::kLeft), "Left"},
      {keyStroke(Key::kLeft, {.ctrl = true}), "C-Left"},
      {keyStroke(Key::kTab, {.shift = true}), "S-Tab"},
      {keyStroke(Key::kF11, {.alt = true}), "A-F11"},
      {keyStroke(Key::kKeypadSlash, {.ctrl = true}), "C-KP-/"},
      {altWith('x'), "A-x"},          {altWith('X'), "A-x"},           {altWith('!'), "A-1"},
      {altWith(' '), "A-Space"},      {KeyStroke{0, 200}, "#0/200"},   {KeyStroke{'a', 30}, "#97/30"},
  };
  for (const Row& row : rows) EXPECT_EQ(keyName(row.key), row.name) << row.name;
}

// Tests compare keys by name: two keystrokes must never share one.
TEST(KeyNameTest, NoTwoKeystrokesShareAName) {
  std::set<std::string> seen;
  for (int code = 0; code < 256; ++code) {
    for (const KeyStroke key : {character(static_cast<std::uint8_t>(code)), extended(static_cast<std::uint8_t>(code))}) {
      if (key == kNoPcKey && code == 0 && key == extended(0)) continue;  // the same keystroke twice
      // insert reports false when the name is already in the set, so a clash fails here and prints
      // the shared name.
      EXPECT_TRUE(seen.insert(keyName(key)).second) << keyName(key);
    }
  }
}

}  // namespace
}  // namespace console::pc
