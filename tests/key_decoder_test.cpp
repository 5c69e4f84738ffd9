#include "console/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace console::terminal {
namespace {

using Millis = KeyDecoder::Millis;
using Keys = std::vector<KeyStroke>;

constexpr KeyStroke ch(unsigned char c) { return KeyStroke{c, 0}; }
constexpr KeyStroke ext(std::uint8_t s) { return KeyStroke{0, s}; }

Keys decodeWhole(std::string_view bytes) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed(bytes, Millis{0}, out);
  decoder.finish(out);
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Plain keys and control codes.
      {"printable", "aZ 1~", {ch('a'), ch('Z'), ch(' '), ch('1'), ch('~')}},
      {"cr", "\r", {ch(13)}},
      {"lone lf", "\n", {ch(13)}},
      {"cr lf is one enter", "a\r\nb", {ch('a'), ch(13), ch('b')}},
      {"lf cr is two", "\n\r", {ch(13), ch(13)}},
      {"cr cr lf lf", "\r\r\n\n", {ch(13), ch(13), ch(13)}},
      {"del and bs are backspace", "\x7f\x08", {ch(8), ch(8)}},
      {"controls", "\x03\x1a\x1c\x09\x01", {ch(3), ch(26), ch(28), ch(9), ch(1)}},
      {"nul", std::string(1, '\0'), {ext(3)}},
      {"lone esc", "\x1b", {ch(27)}},
      {"esc esc", "\x1b\x1b", {ch(27), ch(27)}},
      {"esc esc then arrow", "\x1b\x1b[A", {ch(27), ext(scan::kUp)}},
      // Alt with a letter; with anything else it is Esc then the key.
      {"alt letters", "\x1bq\x1bP\x1b" "a\x1bL\x1bz\x1bM", {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
      {"alt digit", "\x1b" "1", {ch(27), ch('1')}},
      {"alt enter", "\x1b\r", {ch(27), ch(13)}},
      {"esc O alone is alt-O", "\x1bO", {ext(24)}},
      // Cursor and editing keys, CSI and SS3, xterm, rxvt, Linux console.
      {"arrows csi", "\x1b[A\x1b[B\x1b[C\x1b[D",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kRight), ext(scan::kLeft)}},
      {"arrows ss3", "\x1bOA\x1bOB\x1bOC\x1bOD",
       {ext(scan::kUp), ext(scan::kDown), ext(scan::kRight), ext(scan::kLeft)}},
      {"modified arrows", "\x1b[1;5D\x1b[1;2A\x1b[1;3C\x1bO5B",
       {ext(scan::kLeft), ext(scan::kUp), ext(scan::kRight), ext(scan::kDown)}},
      {"home end", "\x1b[H\x1b[F\x1bOH\x1bOF\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1b[1;5H",
       {ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome),
        ext(scan::kEnd), ext(scan::kHome), ext(scan::kEnd), ext(scan::kHome)}},
      {"ins del pgup pgdn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[3;5~",
       {ext(scan::kInsert), ext(scan::kDelete), ext(scan::kPageUp), ext(scan::kPageDown),
        ext(scan::kDelete)}},
      {"f1-f4 ss3 and csi", "\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[1;2P\x1b[1;5S",
       {ext(59), ext(60), ext(61), ext(62), ext(59), ext(62)}},
      {"f1-f12 tilde",
       "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"
       "\x1b[23~\x1b[24~\x1b[15;2~",
       {ext(59), ext(60), ext(61), ext(62), ext(63), ext(64), ext(65), ext(66), ext(67),
        ext(68), ext(scan::kF11), ext(scan::kF12), ext(63)}},
      {"linux console f1-f5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
       {ext(59), ext(60), ext(61), ext(62), ext(63)}},
      {"shift tab", "\x1b[Z", {ext(15)}},
      // Broken and unknown sequences are consumed to their final byte, dropped.
      {"unknown tilde", "\x1b[99~x", {ch('x')}},
      {"unknown final", "\x1b[5x\x1b[1;2;3;4q", {}},
      {"intermediate", "\x1b[1 Ax", {ch('x')}},
      {"cut by esc", "\x1b[1;\x1b[A", {ext(scan::kUp)}},
      {"cut by enter", "\x1b[12\r", {ch(13)}},
      {"cut by utf8", "\x1b[3\xc3\xa9", {ch(130)}},
      {"ss3 cut", "\x1bO5\r", {ch(13)}},
      {"too long", "\x1b[" + std::string(40, '1') + "~z", {ch('z')}},
      {"long but capped csi of known key", "\x1b[" + std::string(31, '0') + "3~", {}},
      {"x10 mouse", "\x1b[M !!q", {ch('q')}},
      {"x10 mouse raw high bytes", "\x1b[M\xff\x1b\rq", {ch('q')}},
      {"sgr mouse", "\x1b[<0;10;5M\x1b[<0;10;5mq", {ch('q')}},
      {"focus", "\x1b[I\x1b[O", {}},
      {"bracketed paste", "\x1b[200~hi\r\n\x1b[201~", {ch('h'), ch('i'), ch(13)}},
      {"incomplete csi at end", "a\x1b[1;5", {ch('a')}},
      // UTF-8.
      {"e acute", "\xc3\xa9", {ch(130)}},
      {"heart", "\xe2\x99\xa5", {ch(3)}},
      {"block and nbsp", "\xe2\x96\x88\xc2\xa0", {ch(219), ch(255)}},
      {"no cp437 code", "\xe4\xb8\xad\xf0\x9f\x98\x80", {ext(0), ext(0)}},
      {"stray continuation", "\x80\xbfx", {ch('x')}},
      {"invalid leads", "\xc0\xc1\xf5\xffx", {ch('x')}},
      {"overlong", "\xe0\x80\x80\xc0\xafx", {ch('x')}},
      {"surrogate", "\xed\xa0\x80x", {ch('x')}},
      {"past u+10ffff", "\xf4\x90\x80\x80x", {ch('x')}},
      {"truncated then ascii", "\xe2\x99x", {ch('x')}},
      {"truncated at end", "x\xf0\x9f\x98", {ch('x')}},
      {"esc then utf8", "\x1b\xc3\xa9", {ch(27), ch(130)}},
  };
  return all;
}

TEST(KeyDecoderTest, DecodesTable) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeWhole(c.bytes), c.keys);
  }
}

// Splits at every byte boundary, in one feed after another with gaps under
// the timeout, decode the same as the whole.
TEST(KeyDecoderTest, SplitsDecodeAsWhole) {
  for (const Case& c : cases()) {
    for (std::size_t at = 0; at <= c.bytes.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(at));
      KeyDecoder decoder;
      Keys out;
      decoder.feed(std::string_view(c.bytes).substr(0, at), Millis{0}, out);
      decoder.expire(Millis{49}, out);
      decoder.feed(std::string_view(c.bytes).substr(at), Millis{49}, out);
      decoder.finish(out);
      EXPECT_EQ(out, c.keys);
    }
    SCOPED_TRACE(std::string(c.name) + " byte by byte");
    KeyDecoder decoder;
    Keys out;
    Millis now{0};
    for (char b : c.bytes) {
      decoder.feed(std::string_view(&b, 1), now, out);
      now += Millis{49};
      decoder.expire(now, out);
    }
    decoder.finish(out);
    EXPECT_EQ(out, c.keys);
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

TEST(KeyDecoderTest, IncompleteUtf8ExpiresDropped) {
  KeyDecoder decoder;
  Keys out;
  decoder.feed("\xe2\x99", Millis{0}, out);
  ASSERT_EQ(decoder.deadline(), Millis{50});
  decoder.expire(Millis{50}, out);
  decoder.feed("\xa5z", Millis{50}, out);
  EXPECT_EQ(out, Keys{ch('z')});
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
