// Keys as a person types them, with what a terminal sends for each and what
// a browser reports: both platforms must give the same PC keystroke. The
// terminal decoder's tests and the web key mapping's tests both run this
// table.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "case_printing.h"
#include "console/pc_keys.h"
#include "console/web/keys.h"

namespace testing_support {

struct PcKeyCase {
  std::string name;
  std::string terminalBytes;
  console::web::KeyEvent webEvent;
  console::KeyStroke stroke;
  // The page leaves the key to the browser (Tab moves the focus there), so
  // only a terminal gives its keystroke.
  bool browserKeeps = false;
};

inline void PrintTo(const PcKeyCase& c, std::ostream* os) {
  *os << c.name << ": terminal " << quoted(c.terminalBytes) << ", browser key " << quoted(c.webEvent.key)
      << " gives " << keyText(c.stroke);
}

inline const std::vector<PcKeyCase>& pcKeyCases() {
  using console::pc::character;
  using console::pc::extended;
  using console::pc::kNoPcKey;
  using Event = console::web::KeyEvent;
  constexpr bool kWith = true;
  constexpr bool no = false;
  static const std::vector<PcKeyCase> cases = {
      {"Letter", "a", Event{"a", "KeyA"}, character('a')},
      {"Enter", "\r", Event{"Enter", "Enter"}, console::pc::kEnter},
      {"Backspace", "\x7f", Event{"Backspace", "Backspace"}, console::pc::kBackspace},
      {"Esc", "\x1b", Event{"Escape", "Escape"}, console::pc::kEsc},
      {"Tab", "\t", Event{"Tab", "Tab"}, console::pc::kTab, true},
      {"ShiftTab", "\x1b[Z", Event{"Tab", "Tab", no, no, kWith}, extended(15), true},
      // A typed character in a control code's place is no control key.
      {"NoteIsNoEnter", "\xe2\x99\xaa", Event{"\xe2\x99\xaa", ""}, kNoPcKey},
      {"LeftArrowGlyphIsNoEsc", "\xe2\x86\x90", Event{"\xe2\x86\x90", ""}, kNoPcKey},
      {"InverseBulletIsNoBackspace", "\xe2\x97\x98", Event{"\xe2\x97\x98", ""}, kNoPcKey},
      {"HeartIsNoCtrlC", "\xe2\x99\xa5", Event{"\xe2\x99\xa5", ""}, kNoPcKey},
      {"EAcute", "\xc3\xa9", Event{"\xc3\xa9", "Digit2"}, character(130)},
      {"NoCodePage437Form", "\xe2\x82\xac", Event{"\xe2\x82\xac", "KeyE"}, kNoPcKey},
      {"Left", "\x1b[D", Event{"ArrowLeft", "ArrowLeft"}, console::pc::kLeft},
      {"AltLeft", "\x1b[1;3D", Event{"ArrowLeft", "ArrowLeft", no, kWith}, extended(155)},
      {"CtrlLeft", "\x1b[1;5D", Event{"ArrowLeft", "ArrowLeft", kWith}, extended(115)},
      {"ShiftLeft", "\x1b[1;2D", Event{"ArrowLeft", "ArrowLeft", no, no, kWith}, kNoPcKey},
      {"Delete", "\x1b[3~", Event{"Delete", "Delete"}, extended(83)},
      {"Alt1", "\x1b" "1", Event{"1", "Digit1", no, kWith}, extended(120)},
      {"AltX", "\x1bx", Event{"x", "KeyX", no, kWith}, extended(45)},
      {"AltEnter", "\x1b\r", Event{"Enter", "Enter", no, kWith}, extended(28)},
      {"AltBackspace", "\x1b\x7f", Event{"Backspace", "Backspace", no, kWith}, extended(14)},
      {"AltEsc", "\x1b\x1b", Event{"Escape", "Escape", no, kWith}, extended(1)},
      {"CtrlC", "\x03", Event{"c", "KeyC", kWith}, character(3)},
      {"CtrlBracketIsEsc", "\x1b", Event{"[", "BracketLeft", kWith}, console::pc::kEsc},
      {"CtrlSpace", std::string(1, '\0'), Event{" ", "Space", kWith}, console::pc::kCtrlAt},
      {"F1", "\x1bOP", Event{"F1", "F1"}, extended(59)},
      {"ShiftF1", "\x1b[1;2P", Event{"F1", "F1", no, no, kWith}, extended(84)},
      {"CtrlF12", "\x1b[24;5~", Event{"F12", "F12", kWith}, extended(138)},
      {"F13HasNoPcCode", "\x1b[25~", Event{"F13", "F13"}, kNoPcKey},
  };
  return cases;
}

}  // namespace testing_support
