// Strings and the one region that holds them.
//
// A StringValue is a handle on bytes in the StringSpace. Fresh results are
// returned as values and released when the handle dies, so an operation that
// takes `const StringValue&` consumes a fresh operand just as the run time
// does, while a variable keeps its content. Literal texts are never released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace console {

class StringSpace;

class StringValue {
 public:
  StringValue() = default;  // the empty string; occupies nothing
  StringValue(StringValue&& other) noexcept;
  StringValue& operator=(StringValue&& other) noexcept;
  StringValue(const StringValue&) = delete;
  StringValue& operator=(const StringValue&) = delete;
  ~StringValue();

  std::string_view bytes() const { return {data_, length_}; }
  std::size_t length() const { return length_; }
  bool isLiteral() const { return literal_; }

 private:
  friend class StringSpace;
  void release();
  void takeFrom(StringValue& other) noexcept;

  StringSpace* space_ = nullptr;
  const char* data_ = nullptr;
  std::size_t length_ = 0;
  std::size_t offset_ = 0;  // start of the run, header included
  bool literal_ = false;
};

class StringSpace {
 public:
  static constexpr std::size_t kRegionSize = 65536;
  static constexpr std::size_t kMaxLength = 32767;
  // What every stored value costs beyond its bytes.
  static constexpr std::size_t kValueOverhead = 8;
  // The region's own header at its start, which no value can use.
  static constexpr std::size_t kBookkeeping = 12;

  explicit StringSpace(std::size_t size = kRegionSize);
  StringSpace(const StringSpace&) = delete;
  StringSpace& operator=(const StringSpace&) = delete;

  // A program literal, placed once at start and never released.
  // OutOfStringSpace when it does not fit.
  StringValue literal(std::string_view text);
  // A fresh value holding `bytes`; OutOfStringSpace when no free run fits.
  StringValue make(std::string_view bytes);
  // Whether a value of `length` bytes would fit now; nothing is taken.
  bool fits(std::size_t length) const;

  // Bytes not taken by values or the region's own header.
  std::size_t freeBytes() const;
  // The whole region, header included.
  std::size_t size() const;

 private:
  friend class StringValue;
  friend StringValue concatText(StringSpace&, const StringValue&, const StringValue&);

  // A maximal stretch of unused bytes; no two are adjacent.
  struct FreeRun {
    std::size_t offset;
    std::size_t length;
  };

  // Places `first` followed by `second` in the first free run that holds
  // them plus the header.
  StringValue place(std::string_view first, std::string_view second, bool literal);
  // The index of the first free run that holds `need` bytes; the number of
  // runs when none does.
  std::size_t firstFit(std::size_t need) const;
  void release(std::size_t offset);

  std::size_t size_;
  std::unique_ptr<char[]> region_;
  // Sorted by offset. Reserved for the most runs the region can hold, so that
  // releasing (from a destructor) never allocates.
  std::vector<FreeRun> freeRuns_;
};

StringValue charString(StringSpace& space, std::int16_t code);
StringValue concatText(StringSpace& space, const StringValue& left, const StringValue& right);
std::int16_t textLength(const StringValue& value);
// Negative, zero or positive, as a is less than, equal to or greater than b.
int compareText(const StringValue& a, const StringValue& b);

}  // namespace console
