/*
 * Exercises the cutting of raw terminal bytes into KeyTokens, one level below named keys. Each
 * table row is fed a byte at a time through cut(), settle() then flushes what is still pending,
 * and text() renders the tokens as short strings to compare with the row. A separate test stops
 * with bytes still pending and checks which deadline the tokenizer reports, with and without an
 * answer being due.
 */
#include "console/terminal/key_tokenizer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "case_printing.h"

namespace console::terminal {
namespace {

using Kind = KeyToken::Kind;
using Millis = KeyTokenizer::Millis;
using Tokens = std::vector<KeyToken>;

// Each byte's tokens, one after another.
void cut(KeyTokenizer& tokenizer, std::string_view bytes, Millis now, Tokens& out) {
  KeyTokens batch;
  for (char b : bytes) {
    // Emptied for each byte, so that what is copied to out belongs to this byte alone.
    batch.clear();
    // Plain char may be signed, which would make \xff negative; the cast gives 255.
    tokenizer.feed(static_cast<unsigned char>(b), now, batch);
    out.insert(out.end(), batch.begin(), batch.end());
  }
}

// Ends the input: a lone ESC still pending comes out as "esc", a half-received string as
// "dropped". The tokens are appended, so they stay behind those from cut().
void settle(KeyTokenizer& tokenizer, Tokens& out) {
  KeyTokens batch;
  tokenizer.settle(batch);
  out.insert(out.end(), batch.begin(), batch.end());
}

// A token as text: its kind, "+" when escaped, and what it holds.
std::string text(const KeyToken& t) {
  // Indexed by the enumerator's value, so the order here must match KeyToken::Kind; a kind
  // inserted in the middle would shift the names, and one without an entry would read past the
  // end.
  static constexpr const char* kKinds[] = {"byte", "char", "nochar", "esc", "csi", "ss3", "console", "mouse", "string", "dropped"};
  std::string out = kKinds[static_cast<int>(t.kind)];
  if (t.escaped) out += '+';
  if (t.kind == Kind::kByte || t.kind == Kind::kCsi || t.kind == Kind::kSs3 || t.kind == Kind::kConsoleFunction) {
    out += ' ';
    // The parameters run straight into the quoted value, so ESC [ 1;5D reads as csi 1;5"D".
    out += t.parameters;
    out += testing_support::quoted(std::string(1, static_cast<char>(t.value)));
  }
  // The code point is printed in decimal, not the usual hex: \xc3\xa9 is 3 * 64 + 41, so U+233.
  if (t.kind == Kind::kCharacter) out += " U+" + std::to_string(static_cast<unsigned long>(t.value));
  if (t.tooLong) out += " too long";
  return out;
}

std::vector<std::string> texts(const Tokens& tokens) {
  std::vector<std::string> out;
  for (const KeyToken& t : tokens) out.push_back(text(t));
  return out;
}

struct Case {
  // Becomes part of the googletest test name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  std::string bytes;
  std::vector<std::string> tokens;  // after the bytes and a settle
};

// Found by googletest through argument-dependent lookup when it prints a failing row.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ": " << testing_support::quoted(c.bytes); }

const std::vector<Case>& cases() {
  // What cuts a sequence short is read afresh as a token of its own. "\x1b[12\r" has parameters to
  // lose, so it gives "dropped" and then the CR; "\x1b[\r" has only the introducer, which becomes
  // the escaped byte "[" before the CR.
  static const std::vector<Case> all = {
      {"LoneBytes", "a\r\x7f", {"byte \"a\"", "byte \"\\x0D\"", "byte \"\\x7F\""}},
      {"EscAndAByteIsOneToken", "\x1bx\x1b\r", {"byte+ \"x\"", "byte+ \"\\x0D\""}},
      {"LoneEscAtTheEnd", "\x1b", {"esc"}},
      {"EscEsc", "\x1b\x1b", {"esc+"}},
      {"EscEscThenAByteOfItsOwn", "\x1b\x1bq", {"esc+", "byte \"q\""}},
      {"Csi", "\x1b[1;5D", {"csi 1;5\"D\""}},
      {"CsiAfterEscEsc", "\x1b\x1b[A", {"csi+ \"A\""}},
      {"Ss3", "\x1bOP", {"ss3 \"P\""}},
      {"RxvtDollar", "\x1b[3$", {"csi 3\"$\""}},
      {"ConsoleFunction", "\x1b[[A", {"console \"A\""}},
      {"ConsolePrefixAtTheEnd", "\x1b[[", {"byte+ \"[\"", "byte \"[\""}},
      {"ConsolePrefixCut", "\x1b[[\r", {"dropped", "byte \"\\x0D\""}},
      {"IntroducersAloneAtTheEnd", "\x1b[", {"byte+ \"[\""}},
      {"Ss3IntroducerAlone", "\x1bO", {"byte+ \"O\""}},
      {"CutShortIsDroppedThenAfresh", "\x1b[12\rx", {"dropped", "byte \"\\x0D\"", "byte \"x\""}},
      {"IntroducerCutIsEscapedByte", "\x1b[\r", {"byte+ \"[\"", "byte \"\\x0D\""}},
      {"Mouse", "\x1b[M\xff\x1b\rq", {"mouse", "byte \"q\""}},
      {"MouseCutByTheEnd", "\x1b[M!", {"dropped"}},
      {"Utf8", "\xc3\xa9", {"char U+233"}},
      {"EscapedUtf8", "\x1b\xc3\xa9", {"char+ U+233"}},
      {"Utf8CutShortThenAfresh", "\xe2\x99x", {"nochar", "byte \"x\""}},
      {"ByteThatStartsNone", "\x80\xff", {"nochar", "nochar"}},
      {"StringToSt", "\x1b]11;rgb:0/0/0\x1b\\z", {"string", "byte \"z\""}},
      {"StringToBel", "\x1bP1$r\x07", {"string"}},
      {"StringCancelled", "\x1b_x\x18", {"string"}},
      {"EscInAStringStartsASequence", "\x1b]1\x1b[D", {"string", "csi \"D\""}},
      {"StringCutByTheEnd", "\x1b]11;rgb", {"dropped"}},
      {"StringTooLong", "\x1b]" + std::string(4097, '1') + "x", {"dropped", "byte \"x\""}},
      {"IntroducerBeforeAControl", "\x1bP\r", {"byte+ \"P\"", "byte \"\\x0D\""}},
      {"ParametersKeptUpToTheCap", "\x1b[" + std::string(31, '1') + "~",
       {"csi " + std::string(KeyTokenizer::kMaxParameters, '1') + "\"~\" too long"}},
  };
  return all;
}

class KeyTokenizerTableTest : public ::testing::TestWithParam<Case> {};

// Each case, and then settled: nothing is left pending.
TEST_P(KeyTokenizerTableTest, Cuts) {
  const Case& c = GetParam();
  KeyTokenizer tokenizer;
  Tokens out;
  // All bytes share time 0, so the bytes alone decide the cuts and no timeout plays a part.
  cut(tokenizer, c.bytes, Millis{0}, out);
  settle(tokenizer, out);
  EXPECT_EQ(texts(out), c.tokens);
  EXPECT_EQ(tokenizer.deadline(false), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Table, KeyTokenizerTableTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The deadline runs from the last byte: the Esc timeout for keys, longer
// for a string, and for a control sequence only while an answer is due.
TEST(KeyTokenizerTest, DeadlineByWhatIsPending) {
  struct Row {
    const char* bytes;
    Millis due, dueWithAnswer;
  };
  // Only the unfinished "\x1b[1;" differs between the columns. "\x1b]" keeps the short timeout
  // because it may still be Alt with that key; one more byte makes it a string, and an ESC inside
  // that string may be the start of its terminator.
  const Row rows[] = {
      {"\x1b", KeyTokenizer::kEscapeTimeout, KeyTokenizer::kEscapeTimeout},
      {"\x1b[1;", KeyTokenizer::kEscapeTimeout, KeyTokenizer::kAnswerTimeout},
      {"\x1bO", KeyTokenizer::kEscapeTimeout, KeyTokenizer::kEscapeTimeout},
      {"\xe2\x99", KeyTokenizer::kEscapeTimeout, KeyTokenizer::kEscapeTimeout},
      {"\x1b]", KeyTokenizer::kEscapeTimeout, KeyTokenizer::kEscapeTimeout},
      {"\x1b]1", KeyTokenizer::kStringPatience, KeyTokenizer::kStringPatience},
      {"\x1b]1\x1b", KeyTokenizer::kStringPatience, KeyTokenizer::kStringPatience},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing_support::quoted(row.bytes));
    KeyTokenizer tokenizer;
    Tokens out;
    // The first byte comes 30 ms before the rest, so a deadline counted from the first byte would
    // fail. The gap has to stay under the Esc timeout for the bytes to count as one sequence.
    cut(tokenizer, std::string_view(row.bytes).substr(0, 1), Millis{100}, out);
    cut(tokenizer, std::string_view(row.bytes).substr(1), Millis{130}, out);
    EXPECT_TRUE(out.empty());
    // For a one-byte row the second cut() gets an empty view and feeds nothing, so the last byte
    // is the one at 100.
    const Millis last = std::string_view(row.bytes).size() > 1 ? Millis{130} : Millis{100};
    EXPECT_EQ(tokenizer.deadline(false), last + row.due);
    EXPECT_EQ(tokenizer.deadline(true), last + row.dueWithAnswer);
  }
  // With nothing pending there is no deadline, even while an answer is due.
  KeyTokenizer idle;
  EXPECT_EQ(idle.deadline(true), std::nullopt);
}

}  // namespace
}  // namespace console::terminal
