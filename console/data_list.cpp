#include "console/data_list.h"

#include <cstdint>
#include <limits>

#include "console/run_time_error.h"

namespace console {

// Decimal texts are scaled with a 64-bit significand.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "decimal conversion needs an extended long double");

namespace {

constexpr int kMaxDigits = 18;
constexpr int kMaxExponentRead = 324;
constexpr int kMaxScale = 306;

[[noreturn]] void syntaxError() { throw RunTimeError(ErrorCode::SyntaxError); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Walks one text; never looks at a byte past its end.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}
  bool atEnd() const { return pos_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[pos_]; }
  void skip() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// 10^n for 0 <= n <= 27: each is exact in a 64-bit significand (5^27 < 2^63).
long double exactPowerOfTen(int n) {
  long double p = 1.0L;
  for (int i = 0; i < n; ++i) p *= 10.0L;
  return p;
}

// 10^n for 0 <= n <= 306. Beyond the exact range the power is built from
// chunks of 10^27, each product rounded once in extended precision; the few
// low-order bits this can lose lie far below double precision.
long double powerOfTen(int n) {
  constexpr int kExactLimit = 27;
  long double p = 1.0L;
  while (n > kExactLimit) {
    p *= exactPowerOfTen(kExactLimit);
    n -= kExactLimit;
  }
  return p * exactPowerOfTen(n);
}

// Every decimal text's value, up to 999999999999999999E306, lies well
// inside the extended range: no result is infinite or flushed to zero.
static_assert(std::numeric_limits<long double>::max_exponent10 > 324 + 18);
static_assert(std::numeric_limits<long double>::min_exponent10 < -306 - 18);

long double parseDecimal(Cursor& in) {
  bool negative = false;
  if (in.peek() == '+' || in.peek() == '-') {
    negative = in.peek() == '-';
    in.skip();
  }

  std::uint64_t significand = 0;
  int digits = 0;
  int fractionDigits = 0;
  bool seenPoint = false;
  while (!in.atEnd()) {
    const char c = in.peek();
    if (isDigit(c)) {
      if (++digits > kMaxDigits) syntaxError();
      significand = significand * 10 + static_cast<std::uint64_t>(c - '0');
      if (seenPoint) ++fractionDigits;
    } else if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else {
      break;  // a second point or any other character ends the digits
    }
    in.skip();
  }
  if (digits == 0) syntaxError();

  int exponent = 0;
  const char marker = in.peek();
  if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
    in.skip();
    bool exponentNegative = false;
    if (in.peek() == '+' || in.peek() == '-') {
      exponentNegative = in.peek() == '-';
      in.skip();
    }
    int exponentDigits = 0;
    while (isDigit(in.peek())) {
      exponent = exponent * 10 + (in.peek() - '0');
      if (exponent > kMaxExponentRead) syntaxError();
      ++exponentDigits;
      in.skip();
    }
    if (exponentDigits == 0) syntaxError();
    if (exponentNegative) exponent = -exponent;
  }

  const int scale = exponent - fractionDigits;
  if (scale < -kMaxScale || scale > kMaxScale) syntaxError();

  long double value = static_cast<long double>(significand);
  if (scale >= 0) {
    value *= powerOfTen(scale);
  } else {
    value /= powerOfTen(-scale);
  }
  if (negative) value = -value;  // "-0" gives negative zero
  return value;
}

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

long double parseRadix(Cursor& in) {
  in.skip();  // '&'
  int radix = 8;  // a bare ampersand takes octal digits
  switch (in.peek()) {
    case 'H': case 'h': radix = 16; in.skip(); break;
    case 'O': case 'o': case 'Q': case 'q': radix = 8; in.skip(); break;
    case 'B': case 'b': radix = 2; in.skip(); break;
    default: break;
  }
  std::uint32_t value = 0;
  int digits = 0;
  while (!in.atEnd()) {
    const int d = digitValue(in.peek());
    if (d >= radix) break;
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
    if (value > 0xFFFFu) syntaxError();
    ++digits;
    in.skip();
  }
  if (digits == 0) syntaxError();
  // The 16 bits read as a signed integer.
  return static_cast<long double>(value >= 0x8000u ? static_cast<int>(value) - 0x10000
                                                   : static_cast<int>(value));
}

}  // namespace

long double parseNumberText(std::string_view text) {
  Cursor in(text);
  while (in.peek() == ' ' || in.peek() == '\t' || in.peek() == '\n') in.skip();
  if (in.atEnd()) syntaxError();
  if (in.peek() == '&') return parseRadix(in);
  return parseDecimal(in);
}

long double DataList::readNumber() {
  if (position_ >= entries_.size()) throw RunTimeError(ErrorCode::OutOfData);
  // The position moves on first: a text that fails to parse is still used up.
  const std::string_view text = entries_[position_++];
  return parseNumberText(text);
}

}  // namespace console
