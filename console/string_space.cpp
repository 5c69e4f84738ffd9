#include "console/string_space.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "console/run_time_error.h"

namespace console {

// The region starts with its own 12-byte header: its size, where its values
// begin, and a tag. Every value in it starts with an 8-byte header: the
// run's length (header included) and a tag saying what the run holds. Free
// runs carry no header; they are listed in freeRuns_ instead.
namespace {

constexpr std::uint32_t kTagRegion = 0x47524E53u;

constexpr std::uint32_t kTagValue = 0x56524E53u;
constexpr std::uint32_t kTagLiteral = 0x4C524E53u;
constexpr std::uint32_t kTagReleased = 0x46524E53u;

void writeHeader(char* at, std::uint32_t runLength, std::uint32_t tag) {
  std::memcpy(at, &runLength, sizeof runLength);
  std::memcpy(at + sizeof runLength, &tag, sizeof tag);
}

std::uint32_t headerRunLength(const char* at) {
  std::uint32_t runLength;
  std::memcpy(&runLength, at, sizeof runLength);
  return runLength;
}

std::uint32_t headerTag(const char* at) {
  std::uint32_t tag;
  std::memcpy(&tag, at + sizeof(std::uint32_t), sizeof tag);
  return tag;
}

static_assert(StringSpace::kValueOverhead == 2 * sizeof(std::uint32_t));

}  // namespace

// ---- StringValue ----

StringValue::StringValue(StringValue&& other) noexcept { takeFrom(other); }

StringValue& StringValue::operator=(StringValue&& other) noexcept {
  if (this != &other) {
    release();
    takeFrom(other);
  }
  return *this;
}

void StringValue::takeFrom(StringValue& other) noexcept {
  space_ = std::exchange(other.space_, nullptr);
  data_ = std::exchange(other.data_, nullptr);
  length_ = std::exchange(other.length_, 0);
  offset_ = std::exchange(other.offset_, 0);
  literal_ = std::exchange(other.literal_, false);
}

StringValue::~StringValue() { release(); }

void StringValue::release() {
  // Literals stay where start-up placed them for the whole run.
  if (space_ != nullptr && !literal_) space_->release(offset_);
  space_ = nullptr;
  data_ = nullptr;
  length_ = 0;
  offset_ = 0;
  literal_ = false;
}

// ---- StringSpace ----

StringSpace::StringSpace(std::size_t size)
    : size_(size), region_(std::make_unique<char[]>(size)) {
  // Free runs are separated by values of at least 1 + 8 bytes, which bounds
  // how many there can ever be.
  freeRuns_.reserve(size / (1 + kValueOverhead) + 2);
  if (size < kBookkeeping) return;  // too small for its own header: holds nothing
  const std::uint32_t words[3] = {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(kBookkeeping),
                                  kTagRegion};
  static_assert(sizeof words == kBookkeeping);
  std::memcpy(region_.get(), words, sizeof words);
  if (size > kBookkeeping) freeRuns_.push_back({kBookkeeping, size - kBookkeeping});
}

std::size_t StringSpace::firstFit(std::size_t need) const {
  const auto run =
      std::find_if(freeRuns_.begin(), freeRuns_.end(), [need](const FreeRun& r) { return r.length >= need; });
  return static_cast<std::size_t>(run - freeRuns_.begin());
}

StringValue StringSpace::place(std::string_view first, std::string_view second, bool literal) {
  const std::size_t length = first.size() + second.size();
  if (length > kMaxLength) throw RunTimeError(ErrorCode::StringTooLong);
  const std::size_t need = length + kValueOverhead;
  // Placement is first fit from the start of the region: cheap, and it keeps
  // the long-lived values (literals, the card's names) together at the front.
  const std::size_t fit = firstFit(need);
  if (fit == freeRuns_.size()) throw RunTimeError(ErrorCode::OutOfStringSpace);
  const auto run = freeRuns_.begin() + static_cast<std::ptrdiff_t>(fit);

  const std::size_t offset = run->offset;
  if (run->length == need) {
    freeRuns_.erase(run);
  } else {
    run->offset += need;
    run->length -= need;
  }
  char* header = region_.get() + offset;
  writeHeader(header, static_cast<std::uint32_t>(need), literal ? kTagLiteral : kTagValue);
  char* bytes = header + kValueOverhead;
  // The sources may lie in this region too, but never in the run just taken.
  if (!first.empty()) std::memcpy(bytes, first.data(), first.size());
  if (!second.empty()) std::memcpy(bytes + first.size(), second.data(), second.size());

  StringValue value;
  value.space_ = this;
  value.data_ = bytes;
  value.length_ = length;
  value.offset_ = offset;
  value.literal_ = literal;
  return value;
}

void StringSpace::release(std::size_t offset) {
  char* header = region_.get() + offset;
  if (headerTag(header) != kTagValue) return;  // never a literal, never twice
  const std::size_t runLength = headerRunLength(header);
  writeHeader(header, static_cast<std::uint32_t>(runLength), kTagReleased);

  // Insert in offset order and merge with the neighbours it touches.
  auto next = std::lower_bound(freeRuns_.begin(), freeRuns_.end(), offset,
                               [](const FreeRun& r, std::size_t at) { return r.offset < at; });
  const bool joinsNext = next != freeRuns_.end() && offset + runLength == next->offset;
  const bool joinsPrevious =
      next != freeRuns_.begin() && std::prev(next)->offset + std::prev(next)->length == offset;
  if (joinsPrevious && joinsNext) {
    std::prev(next)->length += runLength + next->length;
    freeRuns_.erase(next);
  } else if (joinsPrevious) {
    std::prev(next)->length += runLength;
  } else if (joinsNext) {
    next->offset = offset;
    next->length += runLength;
  } else {
    freeRuns_.insert(next, FreeRun{offset, runLength});  // within the reserved capacity
  }
}

StringValue StringSpace::literal(std::string_view text) {
  // Every literal is placed, even the empty one, so each costs its length + 8.
  return place(text, {}, true);
}

StringValue StringSpace::make(std::string_view bytes) {
  if (bytes.empty()) return StringValue{};
  return place(bytes, {}, false);
}

bool StringSpace::fits(std::size_t length) const {
  if (length == 0) return true;
  if (length > kMaxLength) return false;
  return firstFit(length + kValueOverhead) != freeRuns_.size();
}

std::size_t StringSpace::freeBytes() const {
  std::size_t total = 0;
  for (const FreeRun& run : freeRuns_) total += run.length;
  return total;
}
std::size_t StringSpace::size() const { return size_; }

// ---- Operations on strings ----

StringValue charString(StringSpace& space, std::int16_t code) {
  if (code < 0 || code > 255) throw RunTimeError(ErrorCode::IllegalFunctionCall);
  const char byte = static_cast<char>(static_cast<unsigned char>(code));
  return space.make(std::string_view(&byte, 1));
}

StringValue concatText(StringSpace& space, const StringValue& left, const StringValue& right) {
  const std::size_t total = left.length() + right.length();
  if (total > StringSpace::kMaxLength) throw RunTimeError(ErrorCode::StringTooLong);
  if (total == 0) return StringValue{};
  return space.place(left.bytes(), right.bytes(), false);
}

std::int16_t textLength(const StringValue& value) {
  return static_cast<std::int16_t>(value.length());
}

int compareText(const StringValue& a, const StringValue& b) {
  const std::size_t common = std::min(a.length(), b.length());
  if (common > 0) {
    // memcmp compares bytes as unsigned values.
    const int order = std::memcmp(a.bytes().data(), b.bytes().data(), common);
    if (order != 0) return order;
  }
  if (a.length() < b.length()) return -1;
  if (a.length() > b.length()) return 1;
  return 0;
}

}  // namespace console
