#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_printing.h"
#include "console/terminal/key_table.h"
#include "pc_key_cases.h"

namespace console::terminal {
namespace {

using Millis = KeyDecoder::Millis;
using Keys = std::vector<KeyStroke>;
// Keystrokes by name (pc::keyName), so that a row reads as the keys.
using Names = std::vector<std::string>;

Names names(const Keys& keys) {
  Names out;
  for (KeyStroke k : keys) out.push_back(pc::keyName(k));
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  Names keys;
  bool fromTerminal = false;  // setInputIsTerminal
  int cursorRequests = 0;     // cursor requests awaited before the bytes
  std::vector<CursorReport> reports = {};
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << ": " << testing_support::quoted(c.bytes) << " gives {";
  for (const std::string& k : c.keys) *os << ' ' << k;
  *os << " }";
  if (c.fromTerminal) *os << ", from a terminal";
  if (c.cursorRequests) *os << ", cursor requests: " << c.cursorRequests;
  for (const CursorReport& r : c.reports) *os << ", report " << r.row << "," << r.column;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Plain keys and control codes.
      {"Printable", "aZ 1~", {"a", "Z", "Space", "1", "~"}},
      {"Cr", "\r", {"Enter"}},
      {"LoneLfFromPipe", "\n", {"Enter"}},
      {"CrLfIsOneEnterFromPipe", "a\r\nb", {"a", "Enter", "b"}},
      {"LfCrIsTwo", "\n\r", {"Enter", "Enter"}},
      {"CrCrLfLf", "\r\r\n\n", {"Enter", "Enter", "Enter"}},
      {"DelAndBsAreBackspace", "\x7f\x08", {"Backspace", "Backspace"}},
      {"Controls", "\x03\x1a\x1c\x09\x01", {"C-c", "C-z", "C-\\", "Tab", "C-a"}},
      {"Nul", std::string(1, '\0'), {"C-@"}},
      // From a terminal byte 10 is Ctrl-J, never a line end.
      {"CtrlJFromTerminal", "\n", {"C-j"}, true},
      {"CrLfFromTerminalIsTwoKeys", "a\r\nb", {"a", "Enter", "C-j", "b"}, true},
      {"LoneEsc", "\x1b", {"Esc"}},
      // Alt with any key is one keystroke: the enhanced keyboard's Alt code
      // where the PC has one, the no-PC-key keystroke otherwise.
      {"AltLetters", "\x1bq\x1bP\x1b" "a\x1bL\x1bz\x1bM", {"A-q", "A-p", "A-a", "A-l", "A-z", "A-m"}},
      {"AltDigits", "\x1b" "1\x1b" "2\x1b" "3\x1b" "4\x1b" "5\x1b" "6\x1b" "7\x1b" "8\x1b" "9\x1b" "0",
       {"A-1", "A-2", "A-3", "A-4", "A-5", "A-6", "A-7", "A-8", "A-9", "A-0"}},
      {"AltMinusEquals", "\x1b-\x1b=", {"A--", "A-="}},
      {"AltShiftedSymbolsAreTheirKeys", "\x1b!\x1b)\x1b_\x1b+\x1b{\x1b?", {"A-1", "A-0", "A--", "A-=", "A-[", "A-/"}},
      {"AltPunctuation", "\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/",
       {"A-]", "A-;", "A-'", "A-`", "A-\\", "A-,", "A-.", "A-/"}},
      {"AltSpace", "\x1b ", {"A-Space"}},
      {"AltBackspace", "\x1b\x7f\x1b\x08", {"A-Backspace", "A-Backspace"}},
      {"AltEnter", "\x1b\r", {"A-Enter"}},
      {"AltEnterCrLfFromPipe", "\x1b\r\nx", {"A-Enter", "x"}},
      {"AltLfFromPipe", "\x1b\n", {"A-Enter"}},
      {"AltCtrlJFromTerminal", "\x1b\n", {"none"}, true},
      {"AltTab", "\x1b\t", {"A-Tab"}},
      {"AltCtrlLetterAndNul", std::string("\x1b\x01\x1b\0", 4), {"none", "none"}},
      {"AltEAcute", "\x1b\xc3\xa9", {"none"}},
      {"AltStrayHighByte", "\x1b\x80x", {"none", "x"}},
      {"AltWithCutUtf8", "\x1b\xe2\x99x", {"none", "x"}},
      {"AltWithUtf8AtEnd", "\x1b\xe2\x99", {"none"}},
      {"AltLeftBracketAlone", "\x1b[", {"A-["}},
      {"AltLeftBracketThenEnter", "\x1b[\r", {"A-[", "Enter"}},
      {"AltLeftBracketThenEsc", "\x1b[\x1b", {"A-[", "Esc"}},
      {"EscOAloneIsAltO", "\x1bO", {"A-o"}},
      {"LinuxPrefixAlone", "\x1b[[", {"A-[", "["}},
      {"AltEsc", "\x1b\x1b", {"A-Esc"}},
      {"AltEscThenEsc", "\x1b\x1b\x1b", {"A-Esc", "Esc"}},
      {"AltEscThenLetter", "\x1b\x1bq", {"A-Esc", "q"}},
      {"EscEscBeforeASequenceIsAlt", "\x1b\x1b[A\x1b\x1b[D\x1b\x1bOD\x1b\x1bOP\x1b\x1b[3~",
       {"A-Up", "A-Left", "A-Left", "A-F1", "A-Delete"}},
      {"EscEscLeftBracketAlone", "\x1b\x1b[", {"A-["}},
      // Cursor and editing keys, CSI and SS3, xterm, rxvt, Linux console.
      {"ArrowsCsi", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {"Up", "Down", "Right", "Left"}},
      {"ArrowsSs3", "\x1bOA\x1bOB\x1bOC\x1bOD",
       {"Up", "Down", "Right", "Left"}},
      {"HomeEnd", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {"Home", "End", "Home", "End", "Home", "End", "Home", "End"}},
      {"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {"Insert", "Delete", "PageUp", "PageDown"}},
      {"KeypadFive", "\x1b[E\x1bOE\x1b[G", {"Centre", "Centre", "Centre"}},
      // Modifiers keep their PC codes; only the plain Left arrow is (0, 75).
      {"CtrlEditingKeys", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~\x1b[1;5E",
       {"C-Left", "C-Right", "C-End", "C-PageDown", "C-Home", "C-PageUp", "C-Up", "C-Down", "C-Insert", "C-Delete", "C-Centre"}},
      {"AltEditingKeys", "\x1b[1;3D\x1b[1;3C\x1b[1;3A\x1b[1;3B\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~\x1b[1;3E",
       {"A-Left", "A-Right", "A-Up", "A-Down", "A-Home", "A-End", "A-PageUp", "A-PageDown", "A-Insert", "A-Delete", "none"}},
      {"ShiftEditingKeysHaveNoPcCode", "\x1b[1;2D\x1b[1;2C\x1b[1;2A\x1b[1;2H\x1b[5;2~\x1b[3;2~",
       {"none", "none", "none", "none", "none", "none"}},
      {"AltBeforeCtrlBeforeShift", "\x1b[1;6D\x1b[1;7D\x1b[1;4D\x1b[1;8D\x1b[1;9D",
       {"C-Left", "A-Left", "A-Left", "A-Left", "A-Left"}},
      {"ModifierAsOnlyParameter", "\x1b[5D\x1bO5D\x1bO2P\x1bO5B\x1b[1D", {"C-Left", "C-Left", "S-F1", "C-Down", "Left"}},
      {"Ss3WithLeadingOne", "\x1bO1;5D", {"C-Left"}},
      {"ModifierSubParameters", "\x1b[1;5:1D\x1b[3;3:2~", {"C-Left", "A-Delete"}},
      {"RxvtModifiedKeys", "\x1b[d\x1bOd\x1b[a\x1bOa\x1b[5^\x1b[11^\x1b[3$\x1b[2@\x1b[7$",
       {"none", "C-Left", "none", "C-Up", "C-PageUp", "C-F1", "none", "C-Insert", "none"}},
      // Function keys, plain and modified.
      {"F1ToF4Ss3AndCsi", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[P\x1b[S", {"F1", "F2", "F3", "F4", "F1", "F4"}},
      {"F1ToF12Tilde",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
       "\x1b[23~\x1b[24~",
       {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"}},
      {"ShiftFunctionKeys",
       "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S\x1b[15;2~\x1b[17;2~\x1b[18;2~\x1b[19;2~\x1b[20;2~\x1b[21;2~"
       "\x1b[23;2~\x1b[24;2~",
       {"S-F1", "S-F2", "S-F3", "S-F4", "S-F5", "S-F6", "S-F7", "S-F8", "S-F9", "S-F10", "S-F11", "S-F12"}},
      {"CtrlFunctionKeys",
       "\x1b[1;5P\x1b[1;5Q\x1b[1;5R\x1b[1;5S\x1b[15;5~\x1b[17;5~\x1b[18;5~\x1b[19;5~\x1b[20;5~\x1b[21;5~"
       "\x1b[23;5~\x1b[24;5~",
       {"C-F1", "C-F2", "C-F3", "C-F4", "C-F5", "C-F6", "C-F7", "C-F8", "C-F9", "C-F10", "C-F11", "C-F12"}},
      {"AltFunctionKeys",
       "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S\x1b[15;3~\x1b[17;3~\x1b[18;3~\x1b[19;3~\x1b[20;3~\x1b[21;3~"
       "\x1b[23;3~\x1b[24;3~",
       {"A-F1", "A-F2", "A-F3", "A-F4", "A-F5", "A-F6", "A-F7", "A-F8", "A-F9", "A-F10", "A-F11", "A-F12"}},
      {"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {"F1", "F2", "F3", "F4", "F5"}},
      {"ShiftTabAndModified", "\x1b[Z\x1b[1;5Z\x1b[1;3Z", {"S-Tab", "C-Tab", "A-Tab"}},
      // The keypad in application mode.
      {"KeypadApplication", "\x1bOM\x1bOk\x1bOp\x1bOy\x1bOn", {"Enter", "+", "0", "9", "."}},
      {"KeypadModified", "\x1bO5M\x1bO3M\x1bO5o\x1bO3j\x1bO5q", {"C-j", "A-KP-Enter", "C-KP-/", "A-KP-*", "none"}},
      // Complete sequences no table knows are one ignored extended key each.
      {"F13ToF20AndMenu", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
       {"none", "none", "none", "none", "none", "none"}},
      {"UnknownTilde", "\x1b[99~x", {"none", "x"}},
      {"UnknownFinal", "\x1b[5x\x1b[1;2;3;4q", {"none", "none"}},
      {"UnknownSs3AndLinux", "\x1bOz\x1b[[Z", {"none", "none"}},
      {"ModifyOtherKeys", "\x1b[27;5;13~", {"none"}},
      {"HugeParameter", "\x1b[99999999999~\x1b[1;99999999D", {"none", "none"}},
      {"TooLong", "\x1b[" + std::string(40, '1') + "~z", {"none", "z"}},
      {"LongButCappedCsiOfKnownKey", "\x1b[" + std::string(31, '0') + "3~", {"none"}},
      // Reports, controls and broken sequences are no keys.
      {"Intermediate", "\x1b[1 Ax", {"x"}},
      {"CutByEsc", "\x1b[1;\x1b[A", {"Up"}},
      {"CutByEnter", "\x1b[12\r", {"Enter"}},
      {"CutByUtf8", "\x1b[3\xc3\xa9", {"é"}},
      {"Ss3Cut", "\x1bO5\r", {"Enter"}},
      {"X10Mouse", "\x1b[M !!q", {"q"}},
      {"X10MouseRawHighBytes", "\x1b[M\xff\x1b\rq", {"q"}},
      {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5mq", {"q"}},
      {"DeviceAttributes", "\x1b[?62;22cq", {"q"}},
      {"Focus", "\x1b[I\x1b[O", {}},
      {"BracketedPaste", "\x1b[200~hi\r\n\x1b[201~", {"h", "i", "Enter"}},
      {"IncompleteCsiAtEnd", "a\x1b[1;5", {"a"}},
      // Cursor position reports are answers only while one is asked for.
      {"CursorReportExpected", "\x1b[12;40R", {}, false, 1, {{12, 40}}},
      {"CursorReportUnaskedIsShiftF3", "\x1b[1;2R", {"S-F3"}},
      {"SecondReportBeyondTheRequestIsAKey", "\x1b[3;4R\x1b[1;2R", {"S-F3"}, false, 1, {{3, 4}}},
      {"ReportsBetweenKeysInOrder", "a\x1b[3;4Rb\x1b[25;80R", {"a", "b"}, true, 2, {{3, 4}, {25, 80}}},
      {"NoReportWithoutBothNumbers", "\x1b[R\x1b[5R\x1b[0;5R", {"F3", "C-F3", "C-F3"}, false, 3},
      {"PrivateCursorReportIsNoKey", "\x1b[?3;4;1R", {}, false, 1},
      // Unasked, only F3's form is a key; any other position came late.
      {"LateReportIsNoKeyButF3Is", "\x1b[12;40R\x1b[1;5R", {"C-F3"}, false, 0, {{12, 40}}},
      // An answer right behind a lone ESC leaves the ESC the Esc key.
      {"EscRightBeforeAStatusAnswer", "\x1b\x1b[0n", {"Esc"}},
      {"EscRightBeforeACursorReport", "\x1b\x1b[5;9R", {"Esc"}, false, 1, {{5, 9}}},
      {"EscEscBeforeAnUnaskedReportIsAltShiftF3", "\x1b\x1b[1;2R", {"A-F3"}},
      // UTF-8: printable code page 437 characters are typed; a character in a
      // control code's position, or none at all, is no PC key.
      {"EAcute", "\xc3\xa9", {"é"}},
      {"BlockAndNbsp", "\xe2\x96\x88\xc2\xa0", {"█", " "}},
      {"ControlPositionGlyphs", "\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98\xe2\x99\xa5\xe2\x8c\x82",
       {"none", "none", "none", "none", "none"}},
      {"NoCp437Code", "\xe4\xb8\xad\xf0\x9f\x98\x80", {"none", "none"}},
      // A byte that starts no character is still a key pressed, one each.
      {"StrayContinuation", "\x80\xbfx", {"none", "none", "x"}},
      {"InvalidLeads", "\xc0\xc1\xf5\xffx", {"none", "none", "none", "none", "x"}},
      {"Latin1EAcute", "\xe9", {"none"}},
      {"Latin1EAcuteThenAscii", "\xe9t\xe9", {"none", "t", "none"}},
      {"Overlong", "\xe0\x80\x80\xc0\xafx", {"none", "none", "none", "x"}},
      {"Surrogate", "\xed\xa0\x80x", {"none", "x"}},
      {"PastU10FFFF", "\xf4\x90\x80\x80x", {"none", "x"}},
      {"TruncatedThenAscii", "\xe2\x99x", {"none", "x"}},
      {"TruncatedAtEnd", "x\xf0\x9f\x98", {"x", "none"}},
      // Strings the terminal sends are swallowed whole, never typed.
      {"OscColourReportWithSt", "a\x1b]11;rgb:0000/0000/0000\x1b\\b", {"a", "b"}},
      {"OscWithBel", "\x1b]10;rgb:ffff/ffff/ffff\x07z", {"z"}},
      {"DcsReply", "\x1bP1$r0m\x1b\\q", {"q"}},
      {"ApcPmSos", "\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXtext\x1b\\k", {"k"}},
      {"StringCancelled", "\x1b]11;rgb\x18x", {"x"}},
      {"EscInAStringStartsASequence", "\x1b]11;rgb\x1b[Dx", {"Left", "x"}},
      {"StringCutShortAtEnd", "\x1b]11;rgb:00", {}},
      {"TooLongAStringIsNoReply", "\x1b]" + std::string(4097, '1') + "x", {"x"}},
      {"IntroducerAloneIsAlt", "\x1b]", {"A-]"}},
      {"IntroducerThenAKeyOfItsOwn", "\x1bP\r", {"A-p", "Enter"}},
      // kitty's keyboard protocol: the keys it names, releases dropped.
      {"KittyEscEnterTabBackspace", "\x1b[27u\x1b[13u\x1b[9u\x1b[127u", {"Esc", "Enter", "Tab", "Backspace"}},
      {"KittyCtrlC", "\x1b[99;5u", {"C-c"}},
      {"KittyLettersAndShift", "\x1b[97u\x1b[97;2u\x1b[49;2u", {"a", "A", "!"}},
      {"KittyCapsLockIsNoModifier", "\x1b[97;65u\x1b[97;66u\x1b[13;129u", {"A", "a", "Enter"}},
      {"KittyShiftedAndTextFields", "\x1b[49:33;2u\x1b[97;1;65u", {"!", "A"}},
      {"KittyAltAndCtrlAsThePc", "\x1b[120;3u\x1b[13;3u\x1b[27;3u\x1b[13;5u\x1b[127;5u", {"A-x", "A-Enter", "A-Esc", "C-j", "C-Backspace"}},
      {"KittyNonAscii", "\x1b[233u\x1b[9835u", {"é", "none"}},
      {"KittyReleaseIsNoKey", "\x1b[97;1:3u\x1b[97;1:1u\x1b[97;1:2u\x1b[1;5:3D\x1b[3;1:3~", {"a", "a"}},
      {"KittyKeypad", "\x1b[57399u\x1b[57414u\x1b[57410;5u\x1b[57417u\x1b[57427u", {"0", "Enter", "C-KP-/", "Left", "Centre"}},
      {"KittyModifierKeysAndLocksAlone", "\x1b[57441;2u\x1b[57358u\x1b[57362u", {}},
      {"KittyKeysWithNoPcCode", "\x1b[57376u\x1b[57363u\x1b[57428u", {"none", "none", "none"}},
  };
  return all;
}

// A decoder with the answers it awaits, as the terminal layer wires them.
struct Fixture {
  AnswerProtocol protocol{true};
  KeyDecoder decoder;

  explicit Fixture(bool fromTerminal = false, int cursorRequests = 0) {
    decoder.setAwaitedAnswers(&protocol.awaited());
    decoder.setInputIsTerminal(fromTerminal);
    for (int i = 0; i < cursorRequests; ++i) protocol.asked(Request::kCursor, Millis{0});
  }
  Fixture(const Fixture&) = delete;

  std::vector<CursorReport> reports() {
    std::vector<CursorReport> all;
    while (auto report = decoder.takeCursorReport()) all.push_back(*report);
    return all;
  }
};

class KeyDecoderTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTableTest, DecodesWhole) {
  const Case& c = GetParam();
  Fixture f(c.fromTerminal, c.cursorRequests);
  Keys out;
  f.decoder.feed(c.bytes, Millis{0}, out);
  f.decoder.finish(out);
  EXPECT_EQ(names(out), c.keys);
  EXPECT_EQ(f.reports(), c.reports);
}

// Splits at every byte boundary, in one feed after another with gaps under
// the timeout, decode the same as the whole.
TEST_P(KeyDecoderTableTest, SplitsDecodeAsWhole) {
  const Case& c = GetParam();
  for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    Fixture f(c.fromTerminal, c.cursorRequests);
    Keys out;
    f.decoder.feed(std::string_view(c.bytes).substr(0, at), Millis{0}, out);
    f.decoder.expire(Millis{49}, out);
    f.decoder.feed(std::string_view(c.bytes).substr(at), Millis{49}, out);
    f.decoder.finish(out);
    EXPECT_EQ(names(out), c.keys);
    EXPECT_EQ(f.reports(), c.reports);
  }
  SCOPED_TRACE("byte by byte");
  Fixture f(c.fromTerminal, c.cursorRequests);
  Keys out;
  Millis now{0};
  for (char b : c.bytes) {
    f.decoder.feed(std::string_view(&b, 1), now, out);
    now += Millis{49};
    f.decoder.expire(now, out);
  }
  f.decoder.finish(out);
  EXPECT_EQ(names(out), c.keys);
  EXPECT_EQ(f.reports(), c.reports);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyDecoderTableTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Every key of the shared table gives what the browser gives for it.
class SameAsTheBrowserTest : public ::testing::TestWithParam<testing_support::PcKeyCase> {};

TEST_P(SameAsTheBrowserTest, GivesTheSharedKeystroke) {
  KeyDecoder decoder;
  decoder.setInputIsTerminal(true);
  Keys out;
  decoder.feed(GetParam().terminalBytes, Millis{0}, out);
  decoder.finish(out);
  EXPECT_EQ(out, Keys{GetParam().stroke});
}

INSTANTIATE_TEST_SUITE_P(PcKeys, SameAsTheBrowserTest, ::testing::ValuesIn(testing_support::pcKeyCases()),
                         [](const auto& info) { return info.param.name; });

// Every row of the key table is reached by its own spelling, alone and with
// Ctrl in its modifier slot: no row is hidden behind another that spells
// the same, and no template is misread.
TEST(KeyTableTest, EveryRowIsReachedByItsSpelling) {
  for (const KeyTemplate& row : keyTemplates()) {
    SCOPED_TRACE(testing_support::quoted(row.spelling));
    std::string plain(row.spelling);
    std::string withCtrl(row.spelling);
    if (const auto slot = plain.find("1;_"); slot != std::string::npos && row.form.final != '~') {
      plain.erase(slot, 3);
      withCtrl[slot + 2] = '5';
    } else if (const auto tilde = plain.find(";_"); tilde != std::string::npos) {
      plain.erase(tilde, 2);
      withCtrl[tilde + 1] = '5';
    }
    for (const auto& [bytes, held] : {std::pair{plain, 0}, std::pair{withCtrl, row.modifiable ? kCtrlBit : 0}}) {
      KeyDecoder decoder;
      Keys out;
      decoder.feed(bytes, Millis{0}, out);
      decoder.finish(out);
      EXPECT_EQ(names(out), Names{pc::keyName(row.codes().with(modifiersOf(row.held | held)))}) << testing_support::quoted(bytes);
    }
  }
}

TEST(KeyDecoderTest, EscFollowUpWithinTimeoutIsSequence) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b", Millis{1000}, out);
  EXPECT_EQ(decoder.deadline(), Millis{1050});
  decoder.expire(Millis{1049}, out);
  EXPECT_TRUE(out.empty());
  decoder.feed("[D", Millis{1049}, out);
  EXPECT_EQ(names(out), Names{"Left"});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, EscFollowUpAtTimeoutIsEscThenFreshBytes) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b", Millis{1000}, out);
  decoder.feed("[D", Millis{1050}, out);
  EXPECT_EQ(names(out), (Names{"Esc", "[", "D"}));

  // The same, with the caller noticing the timeout first.
  KeyDecoder polled;
  Keys keys;
  polled.feed("\x1b", Millis{0}, keys);
  polled.expire(Millis{50}, keys);
  EXPECT_EQ(names(keys), Names{"Esc"});
  EXPECT_EQ(polled.deadline(), std::nullopt);
  polled.feed("q", Millis{60}, keys);
  EXPECT_EQ(names(keys), (Names{"Esc", "q"}));
}

TEST(KeyDecoderTest, StatusReportsAreCountedNotTyped) {
  KeyDecoder decoder;
  Keys out;
  // Between keys and split anywhere, an answer to a status request (all
  // well, 0, or a malfunction, 3) is no key; a request itself is no answer.
  decoder.feed("a\x1b[", Millis{0}, out);
  decoder.feed("0nb\x1b[0n\x1b[3n\x1b[5n", Millis{1}, out);
  EXPECT_EQ(names(out), (Names{"a", "b"}));
  EXPECT_EQ(decoder.takeStatusReports(), 3);
  EXPECT_EQ(decoder.takeStatusReports(), 0);
}

// An answer split by a pause on the link, while one is due, is still an
// answer; with none due, the same pause gives the sequence up.
TEST(KeyDecoderTest, AnAnswerDueWaitsLongerForItsEnd) {
  for (const bool due : {true, false}) {
    SCOPED_TRACE(due ? "due" : "not due");
    Fixture f(true, due ? 1 : 0);
    Keys out;
    f.decoder.feed("\x1b[1;", Millis{0}, out);
    EXPECT_EQ(f.decoder.deadline(), due ? KeyDecoder::kAnswerTimeout : KeyDecoder::kEscapeTimeout);
    f.decoder.expire(Millis{200}, out);
    f.decoder.feed("2R", Millis{200}, out);
    EXPECT_EQ(names(out), due ? Names{} : (Names{"2", "R"}));
    const std::vector<CursorReport> reports = due ? std::vector<CursorReport>{{1, 2}} : std::vector<CursorReport>{};
    EXPECT_EQ(f.reports(), reports);
    // The answer taken, none is awaited any more.
    EXPECT_FALSE(f.protocol.awaited().any());
  }
  // A lone Esc is still the Esc key at once, and a status answer due counts.
  Fixture f;
  f.protocol.asked(Request::kStatus, Millis{0});
  Keys out;
  f.decoder.feed("\x1b", Millis{0}, out);
  EXPECT_EQ(f.decoder.deadline(), KeyDecoder::kEscapeTimeout);
  f.decoder.feed("[0", Millis{1}, out);
  EXPECT_EQ(f.decoder.deadline(), Millis{1} + KeyDecoder::kAnswerTimeout);
  f.decoder.feed("n", Millis{300}, out);
  EXPECT_EQ(f.decoder.takeStatusReports(), 1);
  EXPECT_FALSE(f.protocol.awaited().any());
  EXPECT_TRUE(out.empty());
}

// A cursor report owed is an answer however late it comes; its bytes are
// a key (Shift-F3) only once nothing is owed: after a stop (forget), or
// when an answer to a later request came first.
TEST(KeyDecoderTest, AnOwedReportIsAnAnswerHoweverLate) {
  const struct {
    const char* name;
    long at;
    bool stopped;
    const char* before;
    bool isKey;
  } cases[] = {
      {"at once", 10, false, "", false},
      {"10 s late", 10000, false, "", false},
      {"an hour late", 3600000, false, "", false},
      {"after a stop", 10000, true, "", true},
      {"after the answer to a later status request", 10, false, "\x1b[0n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(false, 1);
    f.protocol.asked(Request::kStatus, Millis{0});
    if (c.stopped) f.protocol.forget(Millis{5});
    Keys out;
    f.decoder.feed(std::string(c.before) + "\x1b[1;2R", Millis{c.at}, out);
    EXPECT_EQ(names(out), c.isKey ? Names{"S-F3"} : Names{});
    EXPECT_EQ(f.decoder.takeCursorReport().has_value(), !c.isKey);
  }
}

// The answers about the terminal's features, whole or split, in time or
// after what was asked after them (then they say nothing).
TEST(KeyDecoderTest, FeatureAnswersAreTakenOnlyInTheirTurn) {
  const struct {
    const char* name;
    std::string bytes;
    std::optional<int> flags;
    std::optional<int> sync;
  } cases[] = {
      {"kitty flags 0", "\x1b[?0u\x1b[?2026;2$y\x1b[1;2R", 0, 2},
      {"kitty flags 31", "\x1b[?31u\x1b[1;2R", 31, std::nullopt},
      {"no kitty, mode set", "\x1b[?2026;1$y\x1b[1;2R", std::nullopt, 1},
      {"mode unknown", "\x1b[?2026;0$y\x1b[1;2R", std::nullopt, 0},
      {"mode always reset", "\x1b[?2026;4$y\x1b[1;2R", std::nullopt, 4},
      {"neither", "\x1b[1;2R", std::nullopt, std::nullopt},
      {"the flags after the cursor report", "\x1b[1;2R\x1b[?1u\x1b[?2026;1$y", std::nullopt, std::nullopt},
      {"another mode's answer", "\x1b[?2027;1$y\x1b[1;2R", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      SCOPED_TRACE(std::string(c.name) + ", split at " + std::to_string(split));
      Fixture f(true);
      f.protocol.asked(Request::kKeyboardFlags, Millis{0});
      f.protocol.asked(Request::kSyncMode, Millis{0});
      f.protocol.asked(Request::kCursor, Millis{0});
      Keys out;
      // 10 s late, split across two reads.
      f.decoder.feed(c.bytes.substr(0, split), Millis{10000}, out);
      f.decoder.feed(c.bytes.substr(split), Millis{10010}, out);
      EXPECT_EQ(names(out), Names{});
      EXPECT_EQ(f.decoder.takeKeyboardFlags(), c.flags);
      EXPECT_EQ(f.decoder.takeSyncModeReport(), c.sync);
      EXPECT_EQ(f.reports(), (std::vector<CursorReport>{{1, 2}}));
      EXPECT_FALSE(f.protocol.awaited().any());
    }
  }
}

TEST(KeyDecoderTest, AltNeedsLetterWithinTimeout) {
  for (int gap : {49, 50}) {
    SCOPED_TRACE(gap);
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", Millis{0}, out);
    decoder.feed("x", Millis{gap}, out);
    EXPECT_EQ(names(out), gap < 50 ? Names{"A-x"} : (Names{"Esc", "x"}));
  }
}

// The timeout runs from the last byte that arrived, so a slow sequence with
// short gaps still decodes; an incomplete one whose time is up is dropped and
// what follows is decoded afresh.
TEST(KeyDecoderTest, IncompleteSequenceExpiresFromLastByte) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b", Millis{0}, out);
  decoder.feed("[", Millis{40}, out);
  decoder.feed("1", Millis{80}, out);
  EXPECT_EQ(decoder.deadline(), Millis{130});
  decoder.expire(Millis{129}, out);
  decoder.feed("5~", Millis{129}, out);
  EXPECT_EQ(names(out), Names{"F5"});

  out.clear();
  decoder.feed("\x1b[1;", Millis{200}, out);
  decoder.expire(Millis{250}, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed("5A", Millis{251}, out);
  EXPECT_EQ(names(out), (Names{"5", "A"}));
}

// A character cut short by the timeout was still a key pressed; its tail,
// arriving after, starts no character either.
TEST(KeyDecoderTest, IncompleteUtf8ExpiresAsAKey) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\xe2\x99", Millis{0}, out);
  ASSERT_EQ(decoder.deadline(), Millis{50});
  decoder.expire(Millis{50}, out);
  EXPECT_EQ(names(out), Names{"none"});
  decoder.feed("\xa5z", Millis{50}, out);
  EXPECT_EQ(names(out), (Names{"none", "none", "z"}));
}

// A string is a reply: a pause inside it shorter than its patience does not
// let its tail be typed; a longer one gives it up, and what comes after is
// typed. Its introducer, alone for the Esc timeout, is Alt with that key.
TEST(KeyDecoderTest, StringsWaitLongerThanKeysForTheirEnd) {
  for (int pause : {499, 500}) {
    SCOPED_TRACE(pause);
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b]11;rgb:00", Millis{0}, out);
    EXPECT_EQ(decoder.deadline(), Millis{500});
    decoder.expire(Millis{pause}, out);
    decoder.feed("ab\x07" "c", Millis{pause}, out);
    EXPECT_EQ(names(out), pause < 500 ? Names{"c"} : (Names{"a", "b", "C-g", "c"}));
  }
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b]", Millis{0}, out);
  decoder.expire(Millis{50}, out);
  decoder.feed("11", Millis{60}, out);
  EXPECT_EQ(names(out), (Names{"A-]", "1", "1"}));
}

TEST(KeyDecoderTest, CrLfMergesOnlyWithinTimeout) {
  for (int gap : {49, 50}) {
    SCOPED_TRACE(gap);
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\r", Millis{0}, out);
    decoder.feed("\n", Millis{gap}, out);
    EXPECT_EQ(out.size(), gap < 50 ? 1u : 2u);
  }
  // Anything between the two keeps the LF a key of its own, even a sequence
  // dropped as broken.
  for (std::string_view between : {"\x1b[1\n", "\x1b[[\n", "\x1b]1\x07\n"}) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\r", Millis{0}, out);
    decoder.feed(between, Millis{1}, out);
    EXPECT_EQ(names(out), (Names{"Enter", "Enter"})) << testing_support::quoted(between);
  }
}

TEST(KeyDecoderTest, FinishSettlesEverything) {
  for (std::string_view pending : {"\x1b", "\x1b[", "\x1b[1;5", "\x1bO", "\x1b[M!", "\xf0\x9f"}) {
    KeyDecoder decoder;
    Keys out;
    decoder.feed(pending, Millis{0}, out);
    EXPECT_TRUE(decoder.deadline().has_value());
    decoder.finish(out);
    EXPECT_EQ(decoder.deadline(), std::nullopt);
    decoder.feed("k", Millis{1}, out);
    EXPECT_EQ(names(out).back(), "k");
  }
}

}  // namespace
}  // namespace console::terminal
