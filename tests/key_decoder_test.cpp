#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_printing.h"
#include "pc_key_cases.h"

namespace console::terminal {
namespace {

using Millis = KeyDecoder::Millis;
using Keys = std::vector<KeyStroke>;

constexpr KeyStroke ch(unsigned char c) { return KeyStroke{c, 0}; }
constexpr KeyStroke ext(std::uint8_t s) { return KeyStroke{0, s}; }

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
  bool fromTerminal = false;  // setInputIsTerminal
  int cursorRequests = 0;     // expectCursorReport calls before the bytes
  std::vector<CursorReport> reports = {};
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name << ": " << testing_support::quoted(c.bytes) << " gives " << testing_support::keysText(c.keys);
  if (c.fromTerminal) *os << ", from a terminal";
  if (c.cursorRequests) *os << ", cursor requests: " << c.cursorRequests;
  for (const CursorReport& r : c.reports) *os << ", report " << r.row << "," << r.column;
}

constexpr KeyStroke kNone = kNoPcKey;

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Plain keys and control codes.
      {"Printable", "aZ 1~", {ch('a'), ch('Z'), ch(' '), ch('1'), ch('~')}},
      {"Cr", "\r", {ch(13)}},
      {"LoneLfFromPipe", "\n", {ch(13)}},
      {"CrLfIsOneEnterFromPipe", "a\r\nb", {ch('a'), ch(13), ch('b')}},
      {"LfCrIsTwo", "\n\r", {ch(13), ch(13)}},
      {"CrCrLfLf", "\r\r\n\n", {ch(13), ch(13), ch(13)}},
      {"DelAndBsAreBackspace", "\x7f\x08", {ch(8), ch(8)}},
      {"Controls", "\x03\x1a\x1c\x09\x01", {ch(3), ch(26), ch(28), ch(9), ch(1)}},
      {"Nul", std::string(1, '\0'), {ext(3)}},
      // From a terminal byte 10 is Ctrl-J, never a line end.
      {"CtrlJFromTerminal", "\n", {ch(10)}, true},
      {"CrLfFromTerminalIsTwoKeys", "a\r\nb", {ch('a'), ch(13), ch(10), ch('b')}, true},
      {"LoneEsc", "\x1b", {ch(27)}},
      // Alt with any key is one keystroke: the enhanced keyboard's Alt code
      // where the PC has one, the no-PC-key keystroke otherwise.
      {"AltLetters", "\x1bq\x1bP\x1b" "a\x1bL\x1bz\x1bM", {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
      {"AltDigits", "\x1b" "1\x1b" "2\x1b" "3\x1b" "4\x1b" "5\x1b" "6\x1b" "7\x1b" "8\x1b" "9\x1b" "0",
       {ext(120), ext(121), ext(122), ext(123), ext(124), ext(125), ext(126), ext(127), ext(128), ext(129)}},
      {"AltMinusEquals", "\x1b-\x1b=", {ext(130), ext(131)}},
      {"AltShiftedSymbolsAreTheirKeys", "\x1b!\x1b)\x1b_\x1b+\x1b{\x1b?", {ext(120), ext(129), ext(130), ext(131), ext(26), ext(53)}},
      {"AltPunctuation", "\x1b]\x1b;\x1b'\x1b`\x1b\\\x1b,\x1b.\x1b/",
       {ext(27), ext(39), ext(40), ext(41), ext(43), ext(51), ext(52), ext(53)}},
      {"AltSpace", "\x1b ", {ext(57)}},
      {"AltBackspace", "\x1b\x7f\x1b\x08", {ext(14), ext(14)}},
      {"AltEnter", "\x1b\r", {ext(28)}},
      {"AltEnterCrLfFromPipe", "\x1b\r\nx", {ext(28), ch('x')}},
      {"AltLfFromPipe", "\x1b\n", {ext(28)}},
      {"AltCtrlJFromTerminal", "\x1b\n", {kNone}, true},
      {"AltTab", "\x1b\t", {ext(165)}},
      {"AltCtrlLetterAndNul", std::string("\x1b\x01\x1b\0", 4), {kNone, kNone}},
      {"AltEAcute", "\x1b\xc3\xa9", {kNone}},
      {"AltStrayHighByte", "\x1b\x80x", {kNone, ch('x')}},
      {"AltWithCutUtf8", "\x1b\xe2\x99x", {kNone, ch('x')}},
      {"AltWithUtf8AtEnd", "\x1b\xe2\x99", {kNone}},
      {"AltLeftBracketAlone", "\x1b[", {ext(26)}},
      {"AltLeftBracketThenEnter", "\x1b[\r", {ext(26), ch(13)}},
      {"AltLeftBracketThenEsc", "\x1b[\x1b", {ext(26), ch(27)}},
      {"EscOAloneIsAltO", "\x1bO", {ext(24)}},
      {"LinuxPrefixAlone", "\x1b[[", {ext(26), ch('[')}},
      {"AltEsc", "\x1b\x1b", {ext(1)}},
      {"AltEscThenEsc", "\x1b\x1b\x1b", {ext(1), ch(27)}},
      {"AltEscThenLetter", "\x1b\x1bq", {ext(1), ch('q')}},
      {"EscEscBeforeASequenceIsAlt", "\x1b\x1b[A\x1b\x1b[D\x1b\x1bOD\x1b\x1bOP\x1b\x1b[3~",
       {ext(152), ext(155), ext(155), ext(104), ext(163)}},
      {"EscEscLeftBracketAlone", "\x1b\x1b[", {ext(26)}},
      // Cursor and editing keys, CSI and SS3, xterm, rxvt, Linux console.
      {"ArrowsCsi", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kRight), ext(scan::kLeft)}},
      {"ArrowsSs3", "\x1bOA\x1bOB\x1bOC\x1bOD",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kRight), ext(scan::kLeft)}},
      {"HomeEnd", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome),
        ext(scan::kEnd), ext(scan::kHome), ext(scan::kEnd)}},
      {"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {ext(scan::kInsert), ext(scan::kDelete), ext(scan::kPageUp), ext(scan::kPageDown)}},
      {"KeypadFive", "\x1b[E\x1bOE\x1b[G", {ext(76), ext(76), ext(76)}},
      // Modifiers keep their PC codes; only the plain Left arrow is (0, 75).
      {"CtrlEditingKeys", "\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~\x1b[1;5E",
       {ext(115), ext(116), ext(117), ext(118), ext(119), ext(132), ext(141), ext(145), ext(146), ext(147), ext(143)}},
      {"AltEditingKeys", "\x1b[1;3D\x1b[1;3C\x1b[1;3A\x1b[1;3B\x1b[1;3H\x1b[1;3F\x1b[5;3~\x1b[6;3~\x1b[2;3~\x1b[3;3~\x1b[1;3E",
       {ext(155), ext(157), ext(152), ext(160), ext(151), ext(159), ext(153), ext(161), ext(162), ext(163), kNone}},
      {"ShiftEditingKeysHaveNoPcCode", "\x1b[1;2D\x1b[1;2C\x1b[1;2A\x1b[1;2H\x1b[5;2~\x1b[3;2~",
       {kNone, kNone, kNone, kNone, kNone, kNone}},
      {"AltBeforeCtrlBeforeShift", "\x1b[1;6D\x1b[1;7D\x1b[1;4D\x1b[1;8D\x1b[1;9D",
       {ext(115), ext(155), ext(155), ext(155), ext(155)}},
      {"ModifierAsOnlyParameter", "\x1b[5D\x1bO5D\x1bO2P\x1bO5B\x1b[1D", {ext(115), ext(115), ext(84), ext(145), ext(75)}},
      {"Ss3WithLeadingOne", "\x1bO1;5D", {ext(115)}},
      {"ModifierSubParameters", "\x1b[1;5:1D\x1b[3;3:2~", {ext(115), ext(163)}},
      {"RxvtModifiedKeys", "\x1b[d\x1bOd\x1b[a\x1bOa\x1b[5^\x1b[11^\x1b[3$\x1b[2@\x1b[7$",
       {kNone, ext(115), kNone, ext(141), ext(132), ext(94), kNone, ext(146), kNone}},
      // Function keys, plain and modified.
      {"F1ToF4Ss3AndCsi", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[P\x1b[S", {ext(59), ext(60), ext(61), ext(62), ext(59), ext(62)}},
      {"F1ToF12Tilde",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
       "\x1b[23~\x1b[24~",
       {ext(59), ext(60), ext(61), ext(62), ext(63), ext(64), ext(65), ext(66), ext(67),
        ext(68), ext(scan::kF11), ext(scan::kF12)}},
      {"ShiftFunctionKeys",
       "\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S\x1b[15;2~\x1b[17;2~\x1b[18;2~\x1b[19;2~\x1b[20;2~\x1b[21;2~"
       "\x1b[23;2~\x1b[24;2~",
       {ext(84), ext(85), ext(86), ext(87), ext(88), ext(89), ext(90), ext(91), ext(92), ext(93),
        ext(135), ext(136)}},
      {"CtrlFunctionKeys",
       "\x1b[1;5P\x1b[1;5Q\x1b[1;5R\x1b[1;5S\x1b[15;5~\x1b[17;5~\x1b[18;5~\x1b[19;5~\x1b[20;5~\x1b[21;5~"
       "\x1b[23;5~\x1b[24;5~",
       {ext(94), ext(95), ext(96), ext(97), ext(98), ext(99), ext(100), ext(101), ext(102), ext(103),
        ext(137), ext(138)}},
      {"AltFunctionKeys",
       "\x1b[1;3P\x1b[1;3Q\x1b[1;3R\x1b[1;3S\x1b[15;3~\x1b[17;3~\x1b[18;3~\x1b[19;3~\x1b[20;3~\x1b[21;3~"
       "\x1b[23;3~\x1b[24;3~",
       {ext(104), ext(105), ext(106), ext(107), ext(108), ext(109), ext(110), ext(111), ext(112), ext(113),
        ext(139), ext(140)}},
      {"LinuxConsoleF1ToF5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {ext(59), ext(60), ext(61), ext(62), ext(63)}},
      {"ShiftTabAndModified", "\x1b[Z\x1b[1;5Z\x1b[1;3Z", {ext(15), ext(148), ext(165)}},
      // The keypad in application mode.
      {"KeypadApplication", "\x1bOM\x1bOk\x1bOp\x1bOy\x1bOn", {ch(13), ch('+'), ch('0'), ch('9'), ch('.')}},
      {"KeypadModified", "\x1bO5M\x1bO3M\x1bO5o\x1bO3j\x1bO5q", {ch(10), ext(166), ext(149), ext(55), kNone}},
      // Complete sequences no table knows are one ignored extended key each.
      {"F13ToF20AndMenu", "\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[34~",
       {kNone, kNone, kNone, kNone, kNone, kNone}},
      {"UnknownTilde", "\x1b[99~x", {kNone, ch('x')}},
      {"UnknownFinal", "\x1b[5x\x1b[1;2;3;4q", {kNone, kNone}},
      {"UnknownSs3AndLinux", "\x1bOz\x1b[[Z", {kNone, kNone}},
      {"ModifyOtherKeys", "\x1b[27;5;13~", {kNone}},
      {"HugeParameter", "\x1b[99999999999~\x1b[1;99999999D", {kNone, kNone}},
      {"TooLong", "\x1b[" + std::string(40, '1') + "~z", {kNone, ch('z')}},
      {"LongButCappedCsiOfKnownKey", "\x1b[" + std::string(31, '0') + "3~", {kNone}},
      // Reports, controls and broken sequences are no keys.
      {"Intermediate", "\x1b[1 Ax", {ch('x')}},
      {"CutByEsc", "\x1b[1;\x1b[A", {ext(scan::kUp)}},
      {"CutByEnter", "\x1b[12\r", {ch(13)}},
      {"CutByUtf8", "\x1b[3\xc3\xa9", {ch(130)}},
      {"Ss3Cut", "\x1bO5\r", {ch(13)}},
      {"X10Mouse", "\x1b[M !!q", {ch('q')}},
      {"X10MouseRawHighBytes", "\x1b[M\xff\x1b\rq", {ch('q')}},
      {"SgrMouse", "\x1b[<0;10;5M\x1b[<0;10;5mq", {ch('q')}},
      {"DeviceAttributes", "\x1b[?62;22cq", {ch('q')}},
      {"Focus", "\x1b[I\x1b[O", {}},
      {"BracketedPaste", "\x1b[200~hi\r\n\x1b[201~", {ch('h'), ch('i'), ch(13)}},
      {"IncompleteCsiAtEnd", "a\x1b[1;5", {ch('a')}},
      // Cursor position reports are answers only while one is asked for.
      {"CursorReportExpected", "\x1b[12;40R", {}, false, 1, {{12, 40}}},
      {"CursorReportUnaskedIsShiftF3", "\x1b[1;2R", {ext(86)}},
      {"SecondReportBeyondTheRequestIsAKey", "\x1b[3;4R\x1b[1;2R", {ext(86)}, false, 1, {{3, 4}}},
      {"ReportsBetweenKeysInOrder", "a\x1b[3;4Rb\x1b[25;80R", {ch('a'), ch('b')}, true, 2, {{3, 4}, {25, 80}}},
      {"NoReportWithoutBothNumbers", "\x1b[R\x1b[5R\x1b[0;5R", {ext(61), ext(96), ext(96)}, false, 3},
      {"PrivateCursorReportIsNoKey", "\x1b[?3;4;1R", {}, false, 1},
      // Unasked, only F3's form is a key; any other position came late.
      {"LateReportIsNoKeyButF3Is", "\x1b[12;40R\x1b[1;5R", {ext(96)}, false, 0, {{12, 40}}},
      // An answer right behind a lone ESC leaves the ESC the Esc key.
      {"EscRightBeforeAStatusAnswer", "\x1b\x1b[0n", {ch(27)}},
      {"EscRightBeforeACursorReport", "\x1b\x1b[5;9R", {ch(27)}, false, 1, {{5, 9}}},
      {"EscEscBeforeAnUnaskedReportIsAltShiftF3", "\x1b\x1b[1;2R", {ext(106)}},
      // UTF-8: printable code page 437 characters are typed; a character in a
      // control code's position, or none at all, is no PC key.
      {"EAcute", "\xc3\xa9", {ch(130)}},
      {"BlockAndNbsp", "\xe2\x96\x88\xc2\xa0", {ch(219), ch(255)}},
      {"ControlPositionGlyphs", "\xe2\x99\xaa\xe2\x86\x90\xe2\x97\x98\xe2\x99\xa5\xe2\x8c\x82",
       {kNone, kNone, kNone, kNone, kNone}},
      {"NoCp437Code", "\xe4\xb8\xad\xf0\x9f\x98\x80", {kNone, kNone}},
      // A byte that starts no character is still a key pressed, one each.
      {"StrayContinuation", "\x80\xbfx", {kNone, kNone, ch('x')}},
      {"InvalidLeads", "\xc0\xc1\xf5\xffx", {kNone, kNone, kNone, kNone, ch('x')}},
      {"Latin1EAcute", "\xe9", {kNone}},
      {"Latin1EAcuteThenAscii", "\xe9t\xe9", {kNone, ch('t'), kNone}},
      {"Overlong", "\xe0\x80\x80\xc0\xafx", {kNone, kNone, kNone, ch('x')}},
      {"Surrogate", "\xed\xa0\x80x", {kNone, ch('x')}},
      {"PastU10FFFF", "\xf4\x90\x80\x80x", {kNone, ch('x')}},
      {"TruncatedThenAscii", "\xe2\x99x", {kNone, ch('x')}},
      {"TruncatedAtEnd", "x\xf0\x9f\x98", {ch('x'), kNone}},
      // Strings the terminal sends are swallowed whole, never typed.
      {"OscColourReportWithSt", "a\x1b]11;rgb:0000/0000/0000\x1b\\b", {ch('a'), ch('b')}},
      {"OscWithBel", "\x1b]10;rgb:ffff/ffff/ffff\x07z", {ch('z')}},
      {"DcsReply", "\x1bP1$r0m\x1b\\q", {ch('q')}},
      {"ApcPmSos", "\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\\x1bXtext\x1b\\k", {ch('k')}},
      {"StringCancelled", "\x1b]11;rgb\x18x", {ch('x')}},
      {"EscInAStringStartsASequence", "\x1b]11;rgb\x1b[Dx", {ext(scan::kLeft), ch('x')}},
      {"StringCutShortAtEnd", "\x1b]11;rgb:00", {}},
      {"TooLongAStringIsNoReply", "\x1b]" + std::string(4097, '1') + "x", {ch('x')}},
      {"IntroducerAloneIsAlt", "\x1b]", {ext(27)}},
      {"IntroducerThenAKeyOfItsOwn", "\x1bP\r", {ext(25), ch(13)}},
      // kitty's keyboard protocol: the keys it names, releases dropped.
      {"KittyEscEnterTabBackspace", "\x1b[27u\x1b[13u\x1b[9u\x1b[127u", {ch(27), ch(13), ch(9), ch(8)}},
      {"KittyCtrlC", "\x1b[99;5u", {ch(3)}},
      {"KittyLettersAndShift", "\x1b[97u\x1b[97;2u\x1b[49;2u", {ch('a'), ch('A'), ch('!')}},
      {"KittyCapsLockIsNoModifier", "\x1b[97;65u\x1b[97;66u\x1b[13;129u", {ch('A'), ch('a'), ch(13)}},
      {"KittyShiftedAndTextFields", "\x1b[49:33;2u\x1b[97;1;65u", {ch('!'), ch('A')}},
      {"KittyAltAndCtrlAsThePc", "\x1b[120;3u\x1b[13;3u\x1b[27;3u\x1b[13;5u\x1b[127;5u", {ext(45), ext(28), ext(1), ch(10), ch(127)}},
      {"KittyNonAscii", "\x1b[233u\x1b[9835u", {ch(130), kNone}},
      {"KittyReleaseIsNoKey", "\x1b[97;1:3u\x1b[97;1:1u\x1b[97;1:2u\x1b[1;5:3D\x1b[3;1:3~", {ch('a'), ch('a')}},
      {"KittyKeypad", "\x1b[57399u\x1b[57414u\x1b[57410;5u\x1b[57417u\x1b[57427u", {ch('0'), ch(13), ext(149), ext(scan::kLeft), ext(76)}},
      {"KittyModifierKeysAndLocksAlone", "\x1b[57441;2u\x1b[57358u\x1b[57362u", {}},
      {"KittyKeysWithNoPcCode", "\x1b[57376u\x1b[57363u\x1b[57428u", {kNone, kNone, kNone}},
  };
  return all;
}

struct Decoded {
  Keys keys;
  std::vector<CursorReport> reports;
};

KeyDecoder decoderFor(const Case& c) {
  KeyDecoder decoder;
  decoder.setInputIsTerminal(c.fromTerminal);
  for (int i = 0; i < c.cursorRequests; ++i) decoder.expectCursorReport();
  return decoder;
}

std::vector<CursorReport> takeReports(KeyDecoder& decoder) {
  std::vector<CursorReport> reports;
  while (auto report = decoder.takeCursorReport()) reports.push_back(*report);
  return reports;
}

class KeyDecoderTableTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTableTest, DecodesWhole) {
  const Case& c = GetParam();
  KeyDecoder decoder = decoderFor(c);
  Keys out;
  decoder.feed(c.bytes, Millis{0}, out);
  decoder.finish(out);
  EXPECT_EQ(out, c.keys);
  EXPECT_EQ(takeReports(decoder), c.reports);
}

// Splits at every byte boundary, in one feed after another with gaps under
// the timeout, decode the same as the whole.
TEST_P(KeyDecoderTableTest, SplitsDecodeAsWhole) {
  const Case& c = GetParam();
  for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
    SCOPED_TRACE("split at " + std::to_string(at));
    KeyDecoder decoder = decoderFor(c);
    Keys out;
    decoder.feed(std::string_view(c.bytes).substr(0, at), Millis{0}, out);
    decoder.expire(Millis{49}, out);
    decoder.feed(std::string_view(c.bytes).substr(at), Millis{49}, out);
    decoder.finish(out);
    EXPECT_EQ(out, c.keys);
    EXPECT_EQ(takeReports(decoder), c.reports);
  }
  SCOPED_TRACE("byte by byte");
  KeyDecoder decoder = decoderFor(c);
  Keys out;
  Millis now{0};
  for (char b : c.bytes) {
    decoder.feed(std::string_view(&b, 1), now, out);
    now += Millis{49};
    decoder.expire(now, out);
  }
  decoder.finish(out);
  EXPECT_EQ(out, c.keys);
  EXPECT_EQ(takeReports(decoder), c.reports);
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

TEST(KeyDecoderTest, EscFollowUpWithinTimeoutIsSequence) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b", Millis{1000}, out);
  EXPECT_EQ(decoder.deadline(), Millis{1050});
  decoder.expire(Millis{1049}, out);
  EXPECT_TRUE(out.empty());
  decoder.feed("[D", Millis{1049}, out);
  EXPECT_EQ(out, Keys{ext(scan::kLeft)});
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

TEST(KeyDecoderTest, EscFollowUpAtTimeoutIsEscThenFreshBytes) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b", Millis{1000}, out);
  decoder.feed("[D", Millis{1050}, out);
  EXPECT_EQ(out, (Keys{ch(27), ch('['), ch('D')}));

  // The same, with the caller noticing the timeout first.
  KeyDecoder polled;
  Keys keys;
  polled.feed("\x1b", Millis{0}, keys);
  polled.expire(Millis{50}, keys);
  EXPECT_EQ(keys, Keys{ch(27)});
  EXPECT_EQ(polled.deadline(), std::nullopt);
  polled.feed("q", Millis{60}, keys);
  EXPECT_EQ(keys, (Keys{ch(27), ch('q')}));
}

TEST(KeyDecoderTest, StatusReportsAreCountedNotTyped) {
  KeyDecoder decoder;
  Keys out;
  // Between keys and split anywhere, an answer to a status request (all
  // well, 0, or a malfunction, 3) is no key; a request itself is no answer.
  decoder.feed("a\x1b[", Millis{0}, out);
  decoder.feed("0nb\x1b[0n\x1b[3n\x1b[5n", Millis{1}, out);
  EXPECT_EQ(out, (Keys{ch('a'), ch('b')}));
  EXPECT_EQ(decoder.takeStatusReports(), 3);
  EXPECT_EQ(decoder.takeStatusReports(), 0);
}

// An answer split by a pause on the link, while one is due, is still an
// answer; with none due, the same pause gives the sequence up.
TEST(KeyDecoderTest, AnAnswerDueWaitsLongerForItsEnd) {
  for (const bool due : {true, false}) {
    SCOPED_TRACE(due ? "due" : "not due");
    KeyDecoder decoder;
    decoder.setInputIsTerminal(true);
    if (due) decoder.expectCursorReport();
    Keys out;
    decoder.feed("\x1b[1;", Millis{0}, out);
    EXPECT_EQ(decoder.deadline(), due ? KeyDecoder::kAnswerTimeout : KeyDecoder::kEscapeTimeout);
    decoder.expire(Millis{200}, out);
    decoder.feed("2R", Millis{200}, out);
    EXPECT_EQ(out, due ? Keys{} : (Keys{ch('2'), ch('R')}));
    const std::vector<CursorReport> reports = due ? std::vector<CursorReport>{{1, 2}} : std::vector<CursorReport>{};
    EXPECT_EQ(takeReports(decoder), reports);
  }
  // A lone Esc is still the Esc key at once, and a status answer due counts.
  KeyDecoder decoder;
  decoder.expectStatusReport();
  Keys out;
  decoder.feed("\x1b", Millis{0}, out);
  EXPECT_EQ(decoder.deadline(), KeyDecoder::kEscapeTimeout);
  decoder.feed("[0", Millis{1}, out);
  EXPECT_EQ(decoder.deadline(), Millis{1} + KeyDecoder::kAnswerTimeout);
  decoder.feed("n", Millis{300}, out);
  EXPECT_EQ(decoder.takeStatusReports(), 1);
  EXPECT_TRUE(out.empty());
}

// Once the terminal layer gives a request up, its answer's bytes are a key.
TEST(KeyDecoderTest, ARequestGivenUpLeavesShiftF3AKey) {
  KeyDecoder decoder;
  decoder.expectCursorReport();
  decoder.giveUpCursorReports();
  Keys out;
  decoder.feed("\x1b[1;2R", Millis{0}, out);
  EXPECT_EQ(out, Keys{ext(86)});
  EXPECT_EQ(decoder.takeCursorReport(), std::nullopt);
}

TEST(KeyDecoderTest, AltNeedsLetterWithinTimeout) {
  for (int gap : {49, 50}) {
    SCOPED_TRACE(gap);
    KeyDecoder decoder;
    Keys out;
    decoder.feed("\x1b", Millis{0}, out);
    decoder.feed("x", Millis{gap}, out);
    EXPECT_EQ(out, gap < 50 ? Keys{ext(45)} : (Keys{ch(27), ch('x')}));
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
  EXPECT_EQ(out, Keys{ext(scan::kF1 + 4)});

  out.clear();
  decoder.feed("\x1b[1;", Millis{200}, out);
  decoder.expire(Millis{250}, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(decoder.deadline(), std::nullopt);
  decoder.feed("5A", Millis{251}, out);
  EXPECT_EQ(out, (Keys{ch('5'), ch('A')}));
}

// A character cut short by the timeout was still a key pressed; its tail,
// arriving after, starts no character either.
TEST(KeyDecoderTest, IncompleteUtf8ExpiresAsAKey) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\xe2\x99", Millis{0}, out);
  ASSERT_EQ(decoder.deadline(), Millis{50});
  decoder.expire(Millis{50}, out);
  EXPECT_EQ(out, Keys{kNone});
  decoder.feed("\xa5z", Millis{50}, out);
  EXPECT_EQ(out, (Keys{kNone, kNone, ch('z')}));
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
    EXPECT_EQ(out, pause < 500 ? Keys{ch('c')} : (Keys{ch('a'), ch('b'), ch(7), ch('c')}));
  }
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\x1b]", Millis{0}, out);
  decoder.expire(Millis{50}, out);
  decoder.feed("11", Millis{60}, out);
  EXPECT_EQ(out, (Keys{ext(27), ch('1'), ch('1')}));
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
    EXPECT_EQ(out.back(), ch('k'));
  }
}

}  // namespace
}  // namespace console::terminal
