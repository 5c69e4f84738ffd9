// Number texts and the data list that reads them in order.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>

#include "console/data_list.h"
#include "console/numbers.h"
#include "console/run_time_error.h"
#include "valgrind.h"

namespace {

using console::DataList;
using console::ErrorCode;
using console::RunTimeError;

// The code a parse raises, or 0 when it gives a value.
int errorOf(std::string_view text) {
  // Only RunTimeError is caught: an exception of another type leaves this function and fails the
  // calling test. The parsed value is dropped, since callers only ask whether the text was
  // accepted.
  try {
    console::parseNumberText(text);
  } catch (const RunTimeError& e) {
    return static_cast<int>(e.code);
  }
  return 0;
}

TEST(ParseNumberTextTest, ValidTexts) {
  SKIP_UNDER_VALGRIND("needs long double arithmetic with its 64-bit significand");
  struct Case { std::string_view text; double value; };
  // Reading stops at the first character that cannot continue the number, so "12 E3" is 12 and
  // "&178" is octal 17, which is 15. Radix texts give a signed 16-bit value: &H8000 is 32768 -
  // 65536 = -32768. Leading zeros in an exponent or after &H do no harm.
  const Case cases[] = {
      {"15", 15},
      {" 15", 15},
      {"\t\n  7", 7},
      {"219", 219},
      {"12X", 12},
      {"12 E3", 12},
      {"1.5E1", 15},
      {"1.2.3", 1.2},
      {".5", 0.5},
      {"5.", 5},
      {"-.5", -0.5},
      {"+0.25", 0.25},
      {"1D2", 100},
      {"1d2", 100},
      {"2e-3", 2e-3},
      {"2E+3", 2000},
      {"1.E5", 1e5},
      {"1E0000000000000005", 1e5},
      {"123456789012345678", 123456789012345678.0},
      {"000000000000000001", 1},
      {"1.23456789012345678", 1.23456789012345678},
      {".000000000000000001", 1e-18},
      {"1E306", 1e306},
      {"10E306", 1e307},
      {"0.1E307", 1e306},
      {"1E-306", 1e-306},
      {"0.000001E-300", 1e-306},
      {"123456789012345678E-306", 123456789012345678e-306},
      {"1E-5", 1e-5},
      {"3E38", 3e38},
      {"&H10", 16},
      {"&h1f", 31},
      {" &H10", 16},
      {"&HFFFF", -1},
      {"&hffff", -1},
      {"&H7FFF", 32767},
      {"&H8000", -32768},
      {"&H0000000010", 16},
      {"&H1G", 1},
      {"&17", 15},
      {"&O17", 15},
      {"&q17", 15},
      {"&177777", -1},
      {"&178", 15},
      {"&B101", 5},
      {"&b1012", 5},
  };
  for (const Case& c : cases) {
    // The parse result can be wider than a double, so it is narrowed here before the comparison.
    // Otherwise a text such as "2e-3", which has no exact binary form, could differ from the
    // double literal in its extra bits.
    double value = 0;
    ASSERT_NO_THROW(value = console::parseNumberText(c.text)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

// -0.0 == 0.0 holds, so EXPECT_EQ could not tell these results apart; only the sign bit shows that
// the minus was kept.
TEST(ParseNumberTextTest, SignOfZero) {
  EXPECT_TRUE(std::signbit(console::parseNumberText("-0")));
  EXPECT_TRUE(std::signbit(console::parseNumberText("-0.000E5")));
  EXPECT_FALSE(std::signbit(console::parseNumberText("0")));
  EXPECT_FALSE(std::signbit(console::parseNumberText("+0")));
}

TEST(ParseNumberTextTest, BrokenTextsAreSyntaxErrors) {
  // Digits are limited to 18, leading zeros included, so nineteen fail even when the value is 1.
  // The exponent less the number of fraction digits must lie within -306 to 306, whatever the
  // value: "0.1E307" comes to 306 and is valid, while "0.1E308" comes to 307 and is not. "10E-307"
  // fails although it equals the valid "1E-306". A radix value must fit 16 bits: &H10000 is 65536,
  // one too many.
  const std::string_view cases[] = {
      "", "   ", "\t\n", "X", ".", "+", "-", "- 5", "+-5", ".E5", "-.",
      "1234567890123456789", "0000000000000000001", "1.234567890123456789",
      "1E", "1e", "1E+", "1E-", "1EX", "1D", "1E 5",
      "1E307", "0.1E308", "1E-307", "10E-307", "1E324", "1E325", "1E-325",
      "1E99999999999999999999", "0.0000001E-300",
      "&", "&H", "&HG", "&O", "&Q8", "&B", "&B2", "&8", "& 1", "-&H10",
      "&H10000", "&200000", "&B10000000000000000", "&HFFFFFFFFFFFFFFFFFFFF",
  };
  for (std::string_view text : cases) {
    EXPECT_EQ(errorOf(text), static_cast<int>(ErrorCode::SyntaxError)) << '"' << text << '"';
  }
}

// Stored into a single-precision variable, a text is rounded once, from its
// 64-bit significand: through a double first, each of these would be moved
// onto a tie (or the overflow threshold) and come out wrong.
struct StoredCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and hold only
  // characters gtest allows there.
  const char* name;
  std::string_view text;
  float stored;
  bool overflow = false;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of StoredCase.
// The text is built in a stream of its own to keep the precision and hexfloat settings from
// sticking to gtest's stream.
void PrintTo(const StoredCase& c, std::ostream* os) {
  std::ostringstream stored;
  stored << std::setprecision(std::numeric_limits<float>::max_digits10) << c.stored << " (" << std::hexfloat
         << c.stored << ")";
  *os << c.name << ": " << c.text << " stores " << stored.str() << (c.overflow ? " with overflow" : "");
}

class StoredSingleTest : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredSingleTest, RoundsOnceToSingle) {
  SKIP_UNDER_VALGRIND("needs long double arithmetic with its 64-bit significand");
  const StoredCase& c = GetParam();
  console::NumericFaults faults;
  // The result goes straight into storeSingle, with no double in between. Near 2^24 doubles are
  // 2^-28 apart, about 3.7e-9, so a double would turn 16777217.000000001 into the tie 16777217,
  // which then rounds to 16777216 instead of 16777218.
  const float stored = console::storeSingle(console::parseNumberText(c.text), faults);
  // Exact equality is intended: a tolerance of even one unit in the last place would hide the
  // wrong rounding these cases look for.
  EXPECT_EQ(stored, c.stored) << std::hexfloat << stored << " want " << c.stored;
  // Overflow is recorded in the faults rather than thrown, and the infinity is stored all the
  // same. Underflow to zero records nothing.
  EXPECT_EQ(faults.pendingFault, c.overflow ? static_cast<int>(ErrorCode::Overflow) : 0);
}

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// From 2^24 on, floats are 2 apart, so 16777219 lies midway between 16777218 and 16777220 and goes
// to the latter, whose significand is even. The overflow threshold is likewise midway between
// FLT_MAX and 2^128.
INSTANTIATE_TEST_SUITE_P(
    TiesAndThresholds, StoredSingleTest,
    ::testing::Values(
        // 2^24 + 1 is a tie: exactly on it goes to even, a trace above goes up.
        StoredCase{"TieExactlyGoesToEven", "16777217", 16777216.0f},
        StoredCase{"TieExactlyGoesToEvenUp", "16777219", 16777220.0f},
        StoredCase{"JustAboveATie", "16777217.000000001", 16777218.0f},
        StoredCase{"JustBelowATie", "16777216.999999999", 16777216.0f},
        // 1 + 2^-24 = 1.000000059604644775390625.
        StoredCase{"JustAboveTheTieAfterOne", "1.00000005960464478", 1.00000012f},
        StoredCase{"JustBelowTheTieAfterOne", "1.00000005960464477", 1.0f},
        // 2^-150, half the smallest subnormal, is 7.00649232162408535e-46.
        StoredCase{"JustAboveHalfTheSmallestSubnormal", "7.00649232162408536E-46",
                   std::numeric_limits<float>::denorm_min()},
        StoredCase{"JustBelowHalfTheSmallestSubnormal", "7.0064923216240853E-46", 0.0f},
        StoredCase{"NegativeJustAboveTheTie", "-1.00000005960464478", -1.00000012f},
        // The overflow threshold 2^128 - 2^103 is 3.40282356779733661637E38.
        StoredCase{"JustBelowTheOverflowThreshold", "3.40282356779733661E38", FLT_MAX},
        StoredCase{"JustAboveTheOverflowThreshold", "3.40282356779733662E38", kInfinity, true},
        StoredCase{"NegativeJustBelowTheThreshold", "-3.40282356779733661E38", -FLT_MAX},
        StoredCase{"NegativeJustAbove", "-340282356779733662E21", -kInfinity, true},
        // Beyond even the double range: still a finite value until stored.
        StoredCase{"BeyondTheDoubleRange", "999999999999999999E306", kInfinity, true},
        StoredCase{"NegativeBeyondTheDoubleRange", "-999999999999999999E306", -kInfinity, true},
        StoredCase{"TinyUnderflowsToZero", "1E-306", 0.0f}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST(ParseNumberTextTest, LargeResultIsFiniteInEvaluationPrecision) {
  // The value is about 1E324, while DBL_MAX is about 1.8E308. Finiteness is checked separately
  // because infinity would also pass the comparison with DBL_MAX.
  EXPECT_TRUE(std::isfinite(console::parseNumberText("999999999999999999E306")));
  EXPECT_GT(console::parseNumberText("999999999999999999E306"), DBL_MAX);
  EXPECT_LT(console::parseNumberText("-999999999999999999E306"), -DBL_MAX);
}

TEST(ParseNumberTextTest, StopsAtTheEndOfTheText) {
  // The text is a view into a longer buffer: nothing past its length is read.
  const std::string buffer = "12345678";
  // Each view ends where the buffer still holds characters that would fit the form. Reading on
  // would give 12345678 here, 100000 for the exponent and 119 for the radix text.
  EXPECT_EQ(console::parseNumberText(std::string_view(buffer).substr(0, 2)), 12);
  const std::string exponent = "1E5";
  EXPECT_EQ(errorOf(std::string_view(exponent).substr(0, 2)), static_cast<int>(ErrorCode::SyntaxError));
  const std::string radix = "&H77";
  EXPECT_EQ(console::parseNumberText(std::string_view(radix).substr(0, 3)), 7);
}

TEST(ParseNumberTextTest, AnyBytesGiveAValueOrSyntaxError) {
  // A small deterministic fuzz over the characters the forms care about;
  // the sanitizer builds catch any read past the text.
  using namespace std::string_view_literals;
  // The sv suffix keeps the length of the literal; built from a plain pointer, the view would end
  // at the \0 and lose the \xFF too.
  const std::string_view alphabet = "0123456789.+-eEdD&hHoOqQbBfF \t\nX\0\xFF"sv;
  std::mt19937 rng(12345);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t length = rng() % 24;
    // The array is exactly as long as a non-empty text, so reading one character too far leaves
    // the allocation, where a sanitizer can notice it.
    std::unique_ptr<char[]> text(new char[length == 0 ? 1 : length]);
    for (std::size_t i = 0; i < length; ++i) text[i] = alphabet[rng() % alphabet.size()];
    const int error = errorOf(std::string_view(text.get(), length));
    EXPECT_TRUE(error == 0 || error == static_cast<int>(ErrorCode::SyntaxError));
  }
}

TEST(DataListTest, ReadsInOrderThenOutOfData) {
  const std::array<std::string_view, 3> entries = {"4", " 15", "219"};
  DataList data(entries);
  EXPECT_EQ(data.size(), 3u);
  EXPECT_EQ(data.readNumber(), 4);
  EXPECT_EQ(data.readNumber(), 15);
  EXPECT_EQ(data.readNumber(), 219);
  EXPECT_EQ(data.position(), 3u);
  // Two attempts show that the error repeats and that a failed read does not move the position
  // beyond the size.
  for (int i = 0; i < 2; ++i) {
    try {
      data.readNumber();
      ADD_FAILURE() << "read past the end";
    } catch (const RunTimeError& e) {
      EXPECT_EQ(e.code, ErrorCode::OutOfData);
    }
    EXPECT_EQ(data.position(), 3u);
  }
}

TEST(DataListTest, BrokenEntryIsUsedUp) {
  const std::array<std::string_view, 2> entries = {"1E", "7"};
  DataList data(entries);
  try {
    data.readNumber();
    ADD_FAILURE() << "1E parsed";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, ErrorCode::SyntaxError);
  }
  // The position moves on even though the parse failed; otherwise the next read would meet "1E"
  // again and never reach 7.
  EXPECT_EQ(data.position(), 1u);
  EXPECT_EQ(data.readNumber(), 7);
}

TEST(DataListTest, EmptyListIsOutOfDataAtOnce) {
  DataList data;
  EXPECT_THROW(data.readNumber(), RunTimeError);
  EXPECT_EQ(data.position(), 0u);
}

}  // namespace
