// The card's share link: the names a link carries, typed as keystrokes.
#include "card/share_link.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "card/typed_replies.h"
#include "case_printing.h"
#include "console/pc_keys.h"

namespace {

using console::KeyStroke;

struct NameCase {
  std::string name;
  std::string text;
  // One byte per keystroke, so a letter that takes two bytes in `text` takes one here: the UTF-8
  // pair c3 bc is expected as the single code 81.
  std::string typed;  // the keystrokes' codes
};

// Long texts by their start and length, to keep the listed names short.
std::string shortened(const std::string& bytes) {
  // Only the capped case is long enough to be cut: its 300 letters print as the first eight, three
  // dots and "(300 bytes)".
  if (bytes.size() <= 40) return testing_support::quoted(bytes);
  return testing_support::quoted(bytes.substr(0, 8)) + "... (" + std::to_string(bytes.size()) + " bytes)";
}

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the same
// namespace as NameCase.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name << ": " << shortened(c.text) << " types " << shortened(c.typed);
}

class LinkNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(LinkNameTest, IsTypedAsKeystrokes) {
  std::string codes;
  for (KeyStroke key : card::keyStrokesOfName(GetParam().text)) {
    // A scan code of 0 marks a key that stands for a character, so the character codes collected
    // below lose nothing.
    EXPECT_EQ(key.scan, 0);
    codes += static_cast<char>(key.character);
  }
  EXPECT_EQ(codes, GetParam().typed);
}

// Two texts are written as adjacent literals because a hex escape takes in every hex digit that
// follows it: without the break, the B after \xaa and the 5 after \xac would become part of the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Names, LinkNameTest,
    ::testing::Values(NameCase{"Plain", "ROMEO", "ROMEO"},
                      NameCase{"ControlCharactersAreNoKeys", "RO\r\x1b\bMEO\x7f", "ROMEO"},
                      // The note's glyph is code 13: typed, it would be Enter.
                      NameCase{"GlyphsOfControlCodesAreNoKeys", "A\xe2\x99\xaa" "B", "AB"},
                      NameCase{"CodePage437Letters", "J\xc3\xbcLIET", "J\x81LIET"},
                      NameCase{"NoCodePage437FormDropped", "\xe2\x82\xac" "5", "5"},
                      NameCase{"CappedAtTheEditorsLength", std::string(300, 'x'), std::string(255, 'x')},
                      NameCase{"HtmlIsJustText", "<b>&amp;</b>", "<b>&amp;</b>"}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

TEST(ShareFragment, ParsesPercentEncodedUtf8) {
  // The escapes are decoded after the text is split at & and =, so %26 and %3D end up inside the
  // name instead of ending it. The second "to" shows that the first field of a name wins.
  const auto names = card::parseShareFragment("to=J%C3%BCLIET%20%26%3D&from=R%2BO&to=IGNORED");
  ASSERT_TRUE(names.to && names.from);
  EXPECT_EQ(*names.to, "J\xc3\xbcLIET &=");
  EXPECT_EQ(*names.from, "R+O");
}

// Read as URLSearchParams reads it, so that a link typed by hand means
// what the browser's own parser says it means.
TEST(ShareFragment, ReadsAsAFormsFields) {
  // A bare plus becomes a space before the escapes are decoded; the other way round, the plus from
  // %2B would turn into a space too. The space at the end of the name is kept.
  const auto plus = card::parseShareFragment("to=ANN+LEE&from=A%2BB+");
  EXPECT_EQ(plus.to, "ANN LEE");
  EXPECT_EQ(plus.from, "A+B ");
  // Empty pieces between ampersands are skipped, and a field without "=" counts as given but
  // empty. That empty value still wins over a later field of the same name, so neither X nor Y is
  // taken.
  const auto bare = card::parseShareFragment("&&to&t%6F=X&from=&from=Y");
  EXPECT_EQ(bare.to, "");
  EXPECT_EQ(bare.from, "");
  const auto encodedName = card::parseShareFragment("t%6F=EVE&fr%6Fm=ADAM");
  EXPECT_EQ(encodedName.to, "EVE");
  EXPECT_EQ(encodedName.from, "ADAM");
  // Field names are case-sensitive. A name that is absent is nullopt, which is different from the
  // empty string above.
  const auto neither = card::parseShareFragment("x=1&To=Y");
  EXPECT_FALSE(neither.to || neither.from);
}

TEST(ShareFragment, MalformedEscapesStandForThemselves) {
  // Three ways to be malformed: a percent sign at the very end, one followed by letters that are
  // not hex digits, and one with a single digit after it.
  const auto names = card::parseShareFragment("to=100%&from=%zz%4");
  EXPECT_EQ(names.to, "100%");
  EXPECT_EQ(names.from, "%zz%4");
}

// Empties the queue as it reads. Asking keyWaiting first means readKey is called only when there
// is a key to take.
std::string drained(console::Keyboard& keyboard) {
  std::string codes;
  while (keyboard.keyWaiting()) codes += static_cast<char>(keyboard.readKey().character);
  return codes;
}

TEST(TypedReplies, EachNameIsTypedOnceWhenItsQuestionIsAsked) {
  card::TypedReplies replies("AB", "CD");
  console::Keyboard keyboard;
  replies.asking(card::Question::kTo, keyboard);
  // The Enter that ends the reply is typed along with the name.
  EXPECT_EQ(drained(keyboard), "AB\r");
  replies.asking(card::Question::kTo, keyboard);
  EXPECT_EQ(drained(keyboard), "");
  replies.asking(card::Question::kFrom, keyboard);
  EXPECT_EQ(drained(keyboard), "CD\r");
}

TEST(TypedReplies, TypingStopsAtTheFirstRefusal) {
  card::TypedReplies replies("A VERY LONG NAME", "CD");
  console::Keyboard keyboard;
  replies.asking(card::Question::kTo, keyboard);
  // The result is dropped on purpose: this clears the first reply, so that the last check sees
  // only what is typed after the refusal.
  drained(keyboard);
  replies.refused(card::Question::kTo);
  replies.asking(card::Question::kTo, keyboard);
  // Refusing the first name silences the second as well, although "CD" was never tried.
  replies.asking(card::Question::kFrom, keyboard);
  EXPECT_EQ(drained(keyboard), "");
}

TEST(TypedReplies, ANameNotGivenIsLeftToThePerson) {
  card::TypedReplies replies(std::nullopt, "CD");
  console::Keyboard keyboard;
  replies.asking(card::Question::kTo, keyboard);
  EXPECT_EQ(drained(keyboard), "");
  replies.asking(card::Question::kFrom, keyboard);
  EXPECT_EQ(drained(keyboard), "CD\r");
}

struct FileCase {
  std::string recipient;
  std::string stem;
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << testing_support::quoted(c.recipient) << " -> " << c.stem; }

class SavedFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(SavedFileTest, IsNamedAfterTheRecipient) {
  EXPECT_EQ(card::savedFileStem(GetParam().recipient), GetParam().stem);
}

// Letters and hyphens stay, while an underscore in the input counts as part of a run. "C:\CON."
// gives C, one underscore for the colon and backslash, then CON, and the final dot is dropped. The
// two UTF-8 bytes of the accented letter are one run, hence J_LIET.
INSTANTIATE_TEST_SUITE_P(
    Names, SavedFileTest,
    ::testing::Values(FileCase{"ROMEO", "card-for-ROMEO"},
                      // A run of anything else is one underscore, none at the ends.
                      FileCase{"SMITH, JOHN", "card-for-SMITH_JOHN"},
                      FileCase{" \"ANN\" ", "card-for-ANN"},
                      FileCase{"__A__B__", "card-for-A_B"},
                      FileCase{"MARY-JO O'NEIL", "card-for-MARY-JO_O_NEIL"},
                      // Nothing that could name a folder or climb out of one.
                      FileCase{"../../etc/passwd", "card-for-etc_passwd"},
                      FileCase{"C:\\CON.", "card-for-C_CON"},
                      FileCase{"J\xc3\xbcLIET", "card-for-J_LIET"},
                      // Nothing left: the plain name.
                      FileCase{"", "card"},
                      FileCase{"?!. ,", "card"}));

TEST(ShareFragment, RoundTripsEveryPrintableReply) {
  std::string all;
  // Codes 32 to 126 include the space, %, &, + and =, which have a meaning of their own in a
  // fragment and come back intact only if shareFragment escapes them.
  for (int c = 32; c < 127; ++c) all += static_cast<char>(c);
  const auto names = card::parseShareFragment(card::shareFragment(all, "x&y=z"));
  EXPECT_EQ(names.to, all);
  EXPECT_EQ(names.from, "x&y=z");
}

}  // namespace
