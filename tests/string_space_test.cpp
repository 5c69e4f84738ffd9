// The string region and the operations on strings, seen through their costs.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "card/card.h"
#include "console/program.h"
#include "console/run_time_error.h"
#include "console/string_space.h"

namespace {

using console::ErrorCode;
using console::RunTimeError;
using console::StringSpace;
using console::StringValue;

// What a value costs beyond its text. With the 16-byte slots used below it comes to 8, the figure
// in the worked sums here.
constexpr std::size_t kOverhead = StringSpace::kValueOverhead;

// Runs the action and returns the code of the RunTimeError it throws; other exceptions pass
// through. If nothing is thrown, ADD_FAILURE has already failed the test, and the code returned
// after it only satisfies the return type.
template <typename F>
ErrorCode raised(F&& action) {
  try {
    action();
  } catch (const RunTimeError& e) {
    return e.code;
  }
  ADD_FAILURE() << "nothing raised";
  return ErrorCode::SyntaxError;
}

std::string bytes(std::size_t n, char c = 'x') { return std::string(n, c); }

// A region of four 16-byte slots after its own header: each 8-byte value
// fills one exactly.
class SmallSpaceTest : public ::testing::Test {
 protected:
  static constexpr std::size_t kSize = 64;  // what values can use
  // The header is added on top so that exactly kSize bytes are left for values. Values local to a
  // test are destroyed before this member, so they are released into a region that still exists.
  StringSpace space{StringSpace::kBookkeeping + kSize};
  StringValue slot(char c) { return space.make(bytes(8, c)); }
};

TEST(StringSpaceTest, DefaultRegionAndCosts) {
  StringSpace space;
  constexpr std::size_t kFree = 65536 - StringSpace::kBookkeeping;
  EXPECT_EQ(space.size(), 65536u);
  EXPECT_EQ(space.freeBytes(), kFree);
  {
    StringValue abc = space.make("abc");
    EXPECT_EQ(abc.bytes(), "abc");
    EXPECT_FALSE(abc.isLiteral());
    // Costs are exact, without rounding: three letters and the overhead make 11 bytes.
    EXPECT_EQ(space.freeBytes(), kFree - 3 - kOverhead);
    StringValue longest = space.make(bytes(StringSpace::kMaxLength));
    EXPECT_EQ(longest.length(), StringSpace::kMaxLength);
    EXPECT_EQ(space.freeBytes(), kFree - 3 - StringSpace::kMaxLength - 2 * kOverhead);
  }
  EXPECT_EQ(space.freeBytes(), kFree);
  // Both checks run with the region empty again, so it is the length limit that refuses the value
  // and not a lack of room.
  EXPECT_EQ(raised([&] { space.make(bytes(StringSpace::kMaxLength + 1)); }), ErrorCode::StringTooLong);
  EXPECT_FALSE(space.fits(StringSpace::kMaxLength + 1));
}

// An empty result does not even pay the overhead, so the 16 usable bytes stay free. An empty
// literal is different and does pay it, as the literals test shows.
TEST(StringSpaceTest, EmptyResultsOccupyNothing) {
  StringSpace space(StringSpace::kBookkeeping + 16);
  StringValue empty = space.make("");
  EXPECT_EQ(empty.length(), 0u);
  StringValue copied = space.make(empty.bytes());
  EXPECT_EQ(copied.length(), 0u);
  EXPECT_EQ(space.freeBytes(), 16u);
  EXPECT_TRUE(space.fits(0));
}

TEST(StringSpaceTest, ARegionSmallerThanItsHeaderHoldsNothing) {
  // No room at all, one byte short of the header, and exactly the header. In the first two a plain
  // unsigned subtraction of the header would wrap round to a huge free count; the expected answer
  // is 0.
  for (std::size_t size : {std::size_t{0}, StringSpace::kBookkeeping - 1, StringSpace::kBookkeeping}) {
    StringSpace space(size);
    EXPECT_EQ(space.freeBytes(), 0u) << size;
    EXPECT_FALSE(space.fits(1)) << size;
    EXPECT_EQ(raised([&] { space.make("x"); }), ErrorCode::OutOfStringSpace) << size;
  }
}

// The card's literals and the region's header take 215 bytes, so of two
// long values the second no longer fits where it would with 12 more free.
TEST(StringSpaceTest, CardStartUpLeaves65321Bytes) {
  const std::unique_ptr<console::Console> console = console::makeConsole(card::program());
  ASSERT_NE(console, nullptr);
  StringSpace& space = console->strings;
  // This is 65536 less the 215 bytes, so it changes whenever a literal is added to the card's
  // program or removed from it.
  EXPECT_EQ(space.freeBytes(), 65321u);
  StringValue longest = space.make(bytes(StringSpace::kMaxLength));
  EXPECT_EQ(space.freeBytes(), 65321u - StringSpace::kMaxLength - kOverhead);
  // The second value needs its own overhead as well, so the longest that fits is 65321 -
  // kMaxLength - 2 * kOverhead, which is 12 less than the 32550 asked for.
  EXPECT_FALSE(space.fits(32550));
  EXPECT_EQ(raised([&] { space.make(bytes(32550)); }), ErrorCode::OutOfStringSpace);
  StringValue rest = space.make(bytes(65321 - StringSpace::kMaxLength - 2 * kOverhead));  // exactly what is left
  EXPECT_EQ(space.freeBytes(), 0u);
}

TEST_F(SmallSpaceTest, ExhaustionAndReuseAfterRelease) {
  StringValue whole = space.make(bytes(kSize - kOverhead));  // exactly the region
  EXPECT_EQ(space.freeBytes(), 0u);
  EXPECT_FALSE(space.fits(1));
  EXPECT_TRUE(space.fits(0));
  EXPECT_EQ(raised([&] { space.make("y"); }), ErrorCode::OutOfStringSpace);
  // Code 65 is in range, so the error comes from the one-byte string that charString has to
  // allocate.
  EXPECT_EQ(raised([&] { console::charString(space, 65); }), ErrorCode::OutOfStringSpace);
  // Taken before the release and only compared afterwards, never read through.
  const char* where = whole.bytes().data();
  whole = StringValue{};  // releasing by assignment
  EXPECT_EQ(space.freeBytes(), kSize);
  StringValue again = space.make("y");
  EXPECT_EQ(again.bytes().data(), where);  // first fit: the same place
}

// Releasing a and c leaves two separate runs of 16 bytes. A value of 8 needs 16 and fits in one; a
// value of 9 needs 17 and is refused although 32 bytes are free, so live values are not moved to
// close the gap.
TEST_F(SmallSpaceTest, FragmentedSpaceRefusesWhatTheFreeBytesWouldHold) {
  StringValue a = slot('a'), b = slot('b'), c = slot('c'), d = slot('d');
  EXPECT_EQ(space.freeBytes(), 0u);
  a = StringValue{};
  c = StringValue{};
  EXPECT_EQ(space.freeBytes(), 32u);
  EXPECT_TRUE(space.fits(8));
  EXPECT_FALSE(space.fits(9));
  EXPECT_EQ(raised([&] { space.make(bytes(9)); }), ErrorCode::OutOfStringSpace);
  EXPECT_EQ(b.bytes(), bytes(8, 'b'));  // untouched neighbours
  EXPECT_EQ(d.bytes(), bytes(8, 'd'));
}

// The order of release matters: b goes last of the three, so it has to merge with a free run
// before it and another after it. The 48 bytes then hold a value of 40, and once d has joined them
// the full 64 hold one of 56.
TEST_F(SmallSpaceTest, ReleasedNeighboursMerge) {
  StringValue a = slot('a'), b = slot('b'), c = slot('c'), d = slot('d');
  a = StringValue{};
  c = StringValue{};
  b = StringValue{};  // joins the runs on both sides: 48 bytes in one
  EXPECT_TRUE(space.fits(48 - kOverhead));
  StringValue big = space.make(bytes(48 - kOverhead, 'B'));
  EXPECT_EQ(space.freeBytes(), 0u);
  big = StringValue{};
  d = StringValue{};  // and with the run before it
  StringValue whole = space.make(bytes(kSize - kOverhead));
  EXPECT_EQ(whole.length(), kSize - kOverhead);
}

TEST_F(SmallSpaceTest, LiteralsCostTheirLengthAndAreNeverReleased) {
  {
    StringValue hello = space.literal("HELLO");
    EXPECT_TRUE(hello.isLiteral());
    EXPECT_EQ(hello.bytes(), "HELLO");
    StringValue empty = space.literal("");
    // Two literals cost 5 + 8 and 0 + 8, which leaves 43 of the 64 bytes. The copy below takes
    // another 13 and leaves 30; after the block it is 43 again, although the literals' own
    // StringValues are gone too.
    EXPECT_EQ(space.freeBytes(), kSize - 5 - 2 * kOverhead);

    StringValue copied = space.make(hello.bytes());  // a variable gets its own bytes
    EXPECT_FALSE(copied.isLiteral());
    EXPECT_EQ(copied.bytes(), "HELLO");
    EXPECT_NE(copied.bytes().data(), hello.bytes().data());
    EXPECT_EQ(space.freeBytes(), kSize - 10 - 3 * kOverhead);
  }
  EXPECT_EQ(space.freeBytes(), kSize - 5 - 2 * kOverhead);  // only the copy came back
  EXPECT_EQ(raised([&] { space.literal(bytes(kSize)); }), ErrorCode::OutOfStringSpace);
}

TEST_F(SmallSpaceTest, MovingHandsOverOwnership) {
  StringValue a = space.make("abc");
  StringValue b = std::move(a);
  // A moved-from value is empty and owns nothing, so the bytes are given back once, by whichever
  // value holds them last.
  EXPECT_EQ(a.length(), 0u);
  EXPECT_EQ(b.bytes(), "abc");
  StringValue c = space.make("defg");
  b = std::move(c);  // "abc" is released
  EXPECT_EQ(b.bytes(), "defg");
  // Only "defg" still counts, at 4 + 8 bytes, which leaves 52 of 64.
  EXPECT_EQ(space.freeBytes(), kSize - 4 - kOverhead);
}

TEST(CharStringTest, CodesInAndOutOfRange) {
  StringSpace space;
  EXPECT_EQ(raised([&] { console::charString(space, 256); }), ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(raised([&] { console::charString(space, -1); }), ErrorCode::IllegalFunctionCall);
  // The length is given explicitly because a plain literal would end at its zero byte and compare
  // as an empty string.
  EXPECT_EQ(console::charString(space, 0).bytes(), std::string_view("\0", 1));
  EXPECT_EQ(console::charString(space, 255).bytes(), "\xFF");
  EXPECT_EQ(console::charString(space, 219).length(), 1u);
  // Each result above was a temporary, released at the end of its own statement, so nothing is in
  // use any more.
  EXPECT_EQ(space.freeBytes(), space.size() - StringSpace::kBookkeeping);
}

TEST(ConcatTextTest, JoinsAndChecksLengthFirst) {
  StringSpace space;
  StringValue left = space.make("LOVE, ");
  StringValue right = space.make("ANN");
  StringValue joined = console::concatText(space, left, right);
  EXPECT_EQ(joined.bytes(), "LOVE, ANN");
  EXPECT_EQ(console::textLength(joined), 9);

  // A default-constructed StringValue belongs to no region and serves as empty text on either
  // side.
  StringValue none = console::concatText(space, StringValue{}, StringValue{});
  EXPECT_EQ(none.length(), 0u);
  EXPECT_EQ(console::concatText(space, left, StringValue{}).bytes(), "LOVE, ");

  // Two values of 20,000 fit, but their sum is too long before it is too big.
  StringValue a = space.make(bytes(20000)), b = space.make(bytes(20000));
  EXPECT_FALSE(space.fits(40000));
  EXPECT_EQ(raised([&] { console::concatText(space, a, b); }), ErrorCode::StringTooLong);
  StringValue c = space.make(bytes(12000));
  EXPECT_EQ(console::concatText(space, c, StringValue{}).length(), 12000u);
  // The sum of 32,000 is within the length limit, but the values held by now leave fewer than
  // 13,500 bytes free, so this time it is the room that runs out.
  EXPECT_EQ(raised([&] { console::concatText(space, a, c); }), ErrorCode::OutOfStringSpace);
}

// Byte C8 would be negative as a signed char and sort before "A"; it has to sort after it. The sv
// suffix keeps the zero byte and the B behind it, which a plain literal would lose.
TEST(CompareTextTest, UnsignedBytesAndShorterIsLess) {
  using namespace std::string_view_literals;
  StringSpace space;
  struct Case { std::string_view a, b; int sign; };
  const Case cases[] = {
      {"", "", 0},      {"A", "AB", -1},   {"B", "AB", 1}, {"\xC8", "A", 1},
      {"AB", "AB", 0},  {"", "A", -1},     {"A\0B"sv, "A", 1}, {"ABC", "ABD", -1},
  };
  for (const Case& c : cases) {
    StringValue a = space.make(c.a), b = space.make(c.b);
    const int order = console::compareText(a, b);
    // Reduces the result to -1, 0 or 1, so the test fixes only the sign of compareText and not its
    // size: an order of 2 gives 1 - 0 = 1.
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(console::textLength(StringValue{}), 0);
}

}  // namespace
