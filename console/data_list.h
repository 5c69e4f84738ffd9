// The ordered list of the program's numeric literal texts, read front to
// back by readNumber.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace console {

// Parses one literal text: decimal or radix form, leading blanks, tabs and
// line feeds skipped, trailing text ignored. SyntaxError when the text
// breaks its form. The value has a 64-bit significand, so that storing it
// (storeSingle) rounds it once, straight to single precision: through a
// double it would be rounded twice, and texts near a single-precision tie
// or the overflow threshold would come out wrong.
long double parseNumberText(std::string_view text);

class DataList {
 public:
  // The entries refer to texts that live as long as the program.
  explicit DataList(std::span<const std::string_view> entries = {}) : entries_(entries) {}

  // The next entry's value; OutOfData past the end.
  long double readNumber();

  std::size_t position() const { return position_; }
  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const std::string_view> entries_;
  std::size_t position_ = 0;
};

}  // namespace console
